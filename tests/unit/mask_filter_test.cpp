// SPDX-License-Identifier: MIT
// Parsing of mask texts and the matcher, with its deliberate quirks.
#include "engine/mask_filter.h"

#include <gtest/gtest.h>

namespace twinfold {
namespace {

TFileMask Parse(const std::string& text) {
    TFileMask list;
    ParseFileMask(text, list);
    return list;
}

// For mask texts that hold exactly one element. A wrong count is reported with the mask but does
// not end the test, so an empty list yields a default item here instead of calling front() on
// nothing.
TPartFilterItem Element(const std::string& mask) {
    TFileMask list = Parse(mask);
    EXPECT_EQ(list.size(), 1u) << mask;
    return list.empty() ? TPartFilterItem{} : list.front();
}

TEST(MaskFilterTest, ParsesElementsInOrder) {
    TFileMask presets = Parse("*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx");
    // ASSERT, not EXPECT, because the indexing below needs all nine elements to be there.
    ASSERT_EQ(presets.size(), 9u);
    EXPECT_EQ(presets[0].LowerMask, "*.gif");
    EXPECT_EQ(presets[8].UpperMask, "*.PCX");

    TFileMask two = Parse("*.txt; *.doc");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].UpperMask, "*.TXT");
    EXPECT_EQ(two[0].LowerMask, "*.txt");
    EXPECT_EQ(two[1].UpperMask, "*.DOC");
    EXPECT_EQ(two[1].LowerMask, "*.doc");
    // Five characters, "*.doc": the blank after the semicolon is not part of the element.
    EXPECT_EQ(two[1].MaskLength, 5);

    EXPECT_EQ(Element(" my file*.doc\t").LowerMask, "my file*.doc");
    // Separators and blanks alone make no element, and an empty list matches a name when the last
    // argument is true.
    for (const char* empty : {"", ";", " ; ;\t;", ";;"}) {
        EXPECT_TRUE(Parse(empty).empty()) << empty;
        EXPECT_TRUE(MatchesFileMask("anything", Parse(empty), true));
    }
}

TEST(MaskFilterTest, CountsCharactersAndMapsCaseAsUnicode) {
    TPartFilterItem item = Element("grüße?.txt");
    // Characters, not bytes: ü and ß take two bytes each, so the mask is 12 bytes long but counts
    // 10.
    EXPECT_EQ(item.MaskLength, 10);
    EXPECT_EQ(item.UpperMask, "GRÜßE?.TXT");  // ß has no single upper-case letter
    EXPECT_TRUE(MatchMaskItem("GRÜßE1.TXT", item));
    EXPECT_TRUE(MatchMaskItem("grüßeé.txt", item));  // "?" takes the two bytes of é
    // "?" must take one character: here it takes the dot, and the mask's own dot then meets "t".
    EXPECT_FALSE(MatchMaskItem("grüße.txt", item));
    // An invalid byte is one character and fits only itself or "?".
    EXPECT_TRUE(MatchMaskItem("a\xff.txt", Element("a?.txt")));
    EXPECT_TRUE(MatchMaskItem("a\xff.txt", Element("a\xff.txt")));
    EXPECT_FALSE(MatchMaskItem("a\xfe.txt", Element("a\xff.txt")));
    // The name holds only the first of the two bytes of é, and half a character does not match the
    // whole one.
    EXPECT_FALSE(MatchMaskItem("a\xc3.txt", Element("a\xc3\xa9.txt")));
}

TEST(MaskFilterTest, MatcherTable) {
    // Among the rows, "*." fits names with or without a dot, yet "a." does not fit "a". In "a*c"
    // against "abcbc" the star must reach past the first "c", since the mask has to use up the
    // whole name.
    struct Case {
        const char* mask;
        const char* name;
        bool expected;
    } cases[] = {
        {"*.txt", "a.txt", true},
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.TxT", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "txt", false},
        {"*", "any name", true},
        {"*.*", "README", true},
        {"*.", "README", true},
        {"*.", "a.b", true},
        {"a?c", "abc", true},
        {"a?c", "aXc", true},
        {"a?c", "ac", false},
        {"a?c", "abcd", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"abc*", "abc", true},
        {"abc*", "abcdef", true},
        {"a*c", "abcbc", true},
        {"*.tar.gz", "x.tar.gz", true},
        {"*.tar.gz", "x.tar.gz.bak", false},
        {"*.doc", "a.docx", false},
        {"a.", "a", false},
        {"a", "aa", false},
        {"a", "A", true},
        {"*.txt", ".txt", true},
        {"*a*b", "xaxb", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchMaskItem(c.name, Element(c.mask)), c.expected) << c.mask << " / " << c.name;
    }
}

TEST(MaskFilterTest, ListMatchesWhenAnyElementMatches) {
    TFileMask list = Parse("*.txt;*.doc");
    EXPECT_TRUE(MatchesFileMask("a.doc", list, false));
    EXPECT_TRUE(MatchesFileMask("a.TXT", list, false));
    EXPECT_FALSE(MatchesFileMask("a.pdf", list, true));
    FreeFilterList(list);
    EXPECT_TRUE(list.empty());
    // Same name, now with an empty list: the last argument, false, is the answer.
    EXPECT_FALSE(MatchesFileMask("a.pdf", list, false));
}

}  // namespace
}  // namespace twinfold
