// SPDX-License-Identifier: MIT
// CRC-32: the reference table and the isa-l version used on file content.
#include "support/crc32.h"

#include <isa-l/crc.h>

#include <mutex>

namespace twinfold {

uint32_t CrcTable[256];

void BuildCrcTable() {
    // Filled once: every search thread asks for it, and refilling could race with a reader.
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            CrcTable[i] = c;
        }
    });
}

uint32_t TableCrc32(uint32_t crc, const void* data, size_t length) {
    BuildCrcTable();
    const auto* bytes = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (size_t p = 0; p < length; ++p) crc = CrcTable[(crc ^ bytes[p]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t FastCrc32(uint32_t crc, const void* data, size_t length) {
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
}

}  // namespace twinfold
