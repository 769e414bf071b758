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

namespace {

// Polynomials over GF(2) modulo the CRC's, in its reflected form: the top bit is x^0.
uint32_t MultiplyModCrc(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;  // b times x
    }
    return product;
}

// x to the power n, modulo the CRC's polynomial.
uint32_t PowerOfXModCrc(uint64_t n) {
    uint32_t result = 1u << 31;                          // x^0
    for (uint32_t square = 1u << 30; n != 0; n >>= 1) {  // x^1, x^2, x^4 ...
        if (n & 1) result = MultiplyModCrc(square, result);
        square = MultiplyModCrc(square, square);
    }
    return result;
}

}  // namespace

// Appending B shifts A's remainder by 8 bits per byte of B; the initial and final complements
// of both cancel.
uint32_t CombineCrc32(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    return MultiplyModCrc(PowerOfXModCrc(8 * lengthB), crcA) ^ crcB;
}

}  // namespace twinfold
