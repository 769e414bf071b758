// SPDX-License-Identifier: MIT
// CRC-32 of file content (reflected, polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement): the byte-wise reference table and a fast version with the same results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twinfold {

// The reference lookup table; filled by BuildCrcTable.
extern uint32_t CrcTable[256];
void BuildCrcTable();

// Byte-wise CRC-32 through CrcTable; crc is the result for the content before data
// (0 at the start), so calls chain.
uint32_t TableCrc32(uint32_t crc, const void* data, size_t length);

// The same value as TableCrc32, computed at memory speed.
uint32_t FastCrc32(uint32_t crc, const void* data, size_t length);

}  // namespace twinfold
