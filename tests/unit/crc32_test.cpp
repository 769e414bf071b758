// SPDX-License-Identifier: MIT
// The fast CRC-32 against the byte-wise reference table.
#include "support/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace twinfold {
namespace {

// Fixed expected values come first, so the two versions cannot pass merely by sharing one mistake.
TEST(Crc32Test, KnownValuesAndBothVersionsAgree) {
    EXPECT_EQ(TableCrc32(0, "abc", 3), 0x352441C2u);
    EXPECT_EQ(FastCrc32(0, "abc", 3), 0x352441C2u);
    EXPECT_EQ(TableCrc32(0, "", 0), 0u);
    EXPECT_EQ(FastCrc32(0, "", 0), 0u);
    BuildCrcTable();
    EXPECT_EQ(CrcTable[1], 0x77073096u);
    EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);

    // The fixed seed makes a failure repeatable, and the odd length leaves a tail after blocks of
    // any even size.
    std::mt19937 random(7);
    std::string data(1000003, '\0');
    for (char& c : data) c = char(random());
    const uint32_t whole = TableCrc32(0, data.data(), data.size());
    EXPECT_EQ(FastCrc32(0, data.data(), data.size()), whole);
    // Chained over uneven pieces, as the comparison feeds it chunk by chunk.
    uint32_t chained = 0;
    // Five pieces of 200000 bytes, then one of 3; each call starts from the CRC so far.
    for (size_t pos = 0; pos < data.size(); pos += 200000) {
        chained =
            FastCrc32(chained, data.data() + pos, std::min<size_t>(200000, data.size() - pos));
    }
    EXPECT_EQ(chained, whole);
}

TEST(Crc32Test, PiecesCombineToTheWhole) {
    std::mt19937 random(8);
    std::string data(300007, '\0');
    for (char& c : data) c = char(random());
    const uint32_t whole = FastCrc32(0, data.data(), data.size());
    // The first and last splits leave one side empty, so combining must also hold for a zero
    // length.
    for (size_t split : {size_t(0), size_t(1), size_t(4096), size_t(131072), data.size()}) {
        const uint32_t a = FastCrc32(0, data.data(), split);
        const uint32_t b = FastCrc32(0, data.data() + split, data.size() - split);
        // Both CRCs start from 0, so joining them needs the second piece's length: 168935 for the
        // split at 131072.
        EXPECT_EQ(CombineCrc32(a, b, data.size() - split), whole) << split;
    }
}

}  // namespace
}  // namespace twinfold
