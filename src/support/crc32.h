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

// The CRC-32 of A followed by B from the CRC of each and B's length, so that the pieces of
// one content can be summed up on several threads.
uint32_t CombineCrc32(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

}  // namespace twinfold
