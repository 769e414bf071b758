// SPDX-License-Identifier: MIT
// The phrase table: slot halves, growth of the store, the language-file parser and its
// behaviour on damaged files, and the language files shipped with the program.
#include "i18n/translator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include "common/temp_tree.h"
#include "i18n/phrases.h"
#include "i18n/plural_text.h"
#include "platform/program_folder.h"

namespace twinfold {
namespace {

using testing::TTempTree;

class TranslatorTest : public ::testing::Test {
protected:
    TranslatorTest() : table(9500, 3000) { LoadDefaultPhrases(table); }

    // Every default phrase still reads its default text.
    void ExpectDefaultsIntact() {
        for (const TDefaultPhrase& phrase : DefaultPhrases()) {
            TPhraseTable reference(100, 3000);
            reference.SetReplaceNbsp();
            reference.SetPhrase(phrase.Number, phrase.Text);
            EXPECT_EQ(table.GetPhrase(phrase.Number), reference.GetPhrase(phrase.Number))
                << "phrase " << phrase.Number;
        }
    }

    TTempTree folder;
    TPhraseTable table;
};

TEST(TranslatorBasics, FreshTableIsEmptyAndDefaultsFillOnlyTheirNumbers) {
    TPhraseTable table(9500, 3000);
    EXPECT_EQ(table.TextsUsed(), 1);
    EXPECT_EQ(table.SlotCount(), 6000);
    for (int32_t n : {-1, 0, 1, 7, 2999, 3000, 100000}) EXPECT_EQ(table.GetPhrase(n), "");
    LoadDefaultPhrases(table);
    EXPECT_TRUE(table.ReplacesNbsp());
    EXPECT_EQ(table.GetPhrase(1), " compare with ");
    EXPECT_EQ(table.GetPhrase(3), "Operation completed. ");
    EXPECT_EQ(table.GetPhrase(51), "&Start search");
    EXPECT_EQ(table.GetPhrase(152), "&OK");
    for (int32_t n : {0, 49, 2999, 3000, -5}) EXPECT_EQ(table.GetPhrase(n), "") << n;
    // The window's original 63 texts; the program's own phrases lie outside their ranges.
    auto original = [](const TDefaultPhrase& phrase) {
        const int32_t n = phrase.Number;
        return n <= 15 || (n >= 50 && n <= 91) || (n >= 100 && n <= 102) || (n >= 150 && n <= 152);
    };
    EXPECT_EQ(std::count_if(DefaultPhrases().begin(), DefaultPhrases().end(), original), 63);
}

TEST(TranslatorBasics, StoreGrowsByTheTextPlus6000AndKeepsEarlierTexts) {
    TPhraseTable table(10, 5);
    table.SetPhrase(1, "abc");  // 1 + 4 bytes: fits
    EXPECT_EQ(table.TextsSize(), 10);
    const std::string twenty(20, 'x');
    table.SetPhrase(2, twenty);
    EXPECT_EQ(table.TextsSize(), 10 + 20 + 6000);
    EXPECT_EQ(table.TextsUsed(), 1 + 4 + 21);
    EXPECT_EQ(table.GetPhrase(1), "abc");
    EXPECT_EQ(table.GetPhrase(2), twenty);
    // Slots outside the index store nothing.
    table.SetPhrase(10, "no");
    table.SetPhrase(-1, "no");
    EXPECT_EQ(table.TextsUsed(), 26);
    // A zero byte ends the text; the marker is replaced only when switched on.
    table.SetPhrase(3, std::string("a&NBSP;b\0c", 10));
    EXPECT_EQ(table.GetPhrase(3), "a&NBSP;b");
    table.SetReplaceNbsp();
    table.SetPhrase(3, "&nbsp;x&NbSp;&nbsp");
    EXPECT_EQ(table.GetPhrase(3), " x &nbsp");
}

TEST_F(TranslatorTest, ParsesLanguageLines) {
    struct Case {
        const char* name;
        std::string content;
        int32_t phrase;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "7=Seven\r\n", 7, "Seven"},
        {"empty text replaces the default", "8=\r\n", 8, ""},
        {"later line wins", "7=a\r\n7=b\r\n", 7, "b"},
        {"number part ignores other characters", "Label 12:=x = y\r\n", 12, "x = y"},
        {"no digits means phrase 0", "abc=zero\n", 0, "zero"},
        {"LF only", "1=a\n2=b\n", 2, "b"},
        {"CR only", "1=a\r2=b\r", 2, "b"},
        {"no final line break", "1=a\r\n5=last", 5, "last"},
        {"no line ends at all", "1=abc2=def", 1, "abc2=def"},
        {"blanks and tabs kept", "5= a\tb \r\n", 5, " a\tb "},
        {"nbsp in any case", "5=&NBSP;x&nbsp;\r\n", 5, " x "},
        {"backslash n only", "5=a\\nb\\Nc\\x\\\r\n", 5, "a\r\nb\\Nc\\x\\"},
        {"zero byte cuts the text", std::string("5=ab\0cd\r\n", 9), 5, "ab"},
        {"byte-order mark is skipped",
         "\xEF\xBB\xBF"
         "5=x\r\n",
         5, "x"},
        {"ten digits wrap into range", "4294967301=W\r\n", 5, "W"},
        {"twenty digits wrap into range", "10000000001981284359=T\r\n", 7, "T"},
        {"twenty digits out of range", "12345678901234567890=T\r\n", 7, "&nbsp;"},
        {"3000 and above ignored", "3000=x\r\n2147483647=y\r\n", 0, ""},
        {"line without equals sign is a comment", "5 just a comment\r\n", 5, "&nbsp;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.RestoreDefaults();
        const std::string before = table.GetPhrase(c.phrase);
        ASSERT_TRUE(table.LoadFromFile(folder.Write("case.lng", c.content)));
        // "&nbsp;" in the expectation means: unchanged.
        EXPECT_EQ(table.GetPhrase(c.phrase), c.expected == "&nbsp;" ? before : c.expected);
        EXPECT_EQ(table.GetPhrase(6), "Delete file ");  // not named: keeps its default
    }
}

TEST_F(TranslatorTest, WrappedNegativeNumbersNeverReachTheDefaults) {
    // 4294964297 wraps to -2999; language slot 3000 - 2999 would be default slot 1.
    ASSERT_TRUE(table.LoadFromFile(folder.Write("neg.lng", "4294964297=X\r\n4294967295=Y\r\n")));
    EXPECT_EQ(table.GetPhrase(1), " compare with ");
    EXPECT_EQ(table.GetPhrase(2999), "");
    table.RestoreDefaults();
    ExpectDefaultsIntact();
}

TEST_F(TranslatorTest, RestoreDefaultsDropsLanguageTextsAndCompactsTheStore) {
    const int32_t usedWithDefaults = table.TextsUsed();
    ASSERT_TRUE(table.LoadFromFile(folder.Write("a.lng", "2=Abgebrochen\r\n88=Datum\r\n")));
    EXPECT_EQ(table.GetPhrase(2), "Abgebrochen");
    EXPECT_GT(table.TextsUsed(), usedWithDefaults);
    table.RestoreDefaults();
    EXPECT_EQ(table.TextsUsed(), usedWithDefaults);
    EXPECT_TRUE(table.ReplacesNbsp());
    ExpectDefaultsIntact();
}

TEST_F(TranslatorTest, UnreadableOrDamagedFilesLeaveTheTableIntact) {
    EXPECT_FALSE(table.LoadFromFile(folder.Path() + "missing.lng"));
    EXPECT_FALSE(table.LoadFromFile(folder.Path()));  // a folder
    const std::string fifo = folder.Path() + "pipe.lng";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(table.LoadFromFile(fifo));  // must neither hang nor read
    const std::string gone = folder.Write("gone.lng", "2=x\r\n");
    ASSERT_EQ(unlink(gone.c_str()), 0);
    EXPECT_FALSE(table.LoadFromFile(gone));
    EXPECT_TRUE(table.LoadFromFile(folder.Write("empty.lng", "")));
    ExpectDefaultsIntact();

    std::mt19937 random(42);
    std::string binary(256 * 1024, '\0');
    for (char& c : binary) c = char(random());
    EXPECT_TRUE(table.LoadFromFile(folder.Write("binary.lng", binary)));
    table.RestoreDefaults();
    ExpectDefaultsIntact();
}

TEST_F(TranslatorTest, HugeFileLoadsWhole) {
    const std::string path = folder.Path() + "huge.lng";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string ignored = "123456=" + std::string(1000, 'i') + "\r\n";
        for (int i = 0; i < 100 * 1024; ++i) out << ignored;  // about 100 MB
        out << "7=" << std::string(1 << 20, 'w');
    }
    EXPECT_TRUE(table.LoadFromFile(path));
    EXPECT_EQ(table.GetPhrase(7).size(), size_t(1) << 20);
    table.RestoreDefaults();
    ExpectDefaultsIntact();
}

// The shipped files in the 8-bit set of their language's Windows systems, as older tools and
// editors write them; the Russian one behind 10 KB of ASCII comment lines, more than ICU's
// detection reads. Every text reads as in the UTF-8 file, with no replacement mark. A short
// file that tells little about its set reads as Windows-1252.
TEST(ShippedLanguageFiles, ReadTheSameInTheEightBitSetOfTheirLanguage) {
    SetProgramFolderForTesting("");
    TTempTree folder;
    struct Case {
        const char* name;
        const char* charset;
        std::string prefix;
    };
    std::string comments;
    while (comments.size() < 10 * 1024) comments += "Comment line, ignored by the parser.\r\n";
    for (const Case& c :
         {Case{"Deutsch.lng", "windows-1252", ""}, Case{"Russian.lng", "windows-1251", comments}}) {
        SCOPED_TRACE(c.name);
        const std::string utf8 = testing::ReadWholeFile(ProgramFolder() + c.name);
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
        std::string eightBit(size_t(text.extract(0, text.length(), nullptr, 0, c.charset)), '\0');
        text.extract(0, text.length(), eightBit.data(), int32_t(eightBit.size()), c.charset);
        // Every character has its byte in the set: the 8-bit file says all the UTF-8 one says.
        ASSERT_EQ(icu::UnicodeString(eightBit.data(), int32_t(eightBit.size()), c.charset), text);
        TPhraseTable fromUtf8(9500, 3000), fromEightBit(9500, 3000);
        LoadDefaultPhrases(fromUtf8);
        LoadDefaultPhrases(fromEightBit);
        ASSERT_TRUE(fromUtf8.LoadFromFile(ProgramFolder() + c.name));
        ASSERT_TRUE(fromEightBit.LoadFromFile(folder.Write(c.name, c.prefix + eightBit)));
        for (const TDefaultPhrase& phrase : DefaultPhrases()) {
            EXPECT_EQ(fromEightBit.GetPhrase(phrase.Number), fromUtf8.GetPhrase(phrase.Number))
                << "phrase " << phrase.Number;
            EXPECT_EQ(fromEightBit.GetPhrase(phrase.Number).find("\xEF\xBF\xBD"),
                      std::string::npos);
        }
    }
    TPhraseTable table(9500, 3000);
    ASSERT_TRUE(
        table.LoadFromFile(folder.Write("short.lng", "89=Gr\xF6\xDF\x65\r\n50=\x80 \x81\r\n")));
    EXPECT_EQ(table.GetPhrase(89), "Größe");
    EXPECT_EQ(table.GetPhrase(50), "€ \xC2\x81");  // 0x81 is a control character there
}

// The language files shipped next to the executables.
TEST(ShippedLanguageFiles, EveryPhraseHasATextInTheShapeOfItsDefault) {
    SetProgramFolderForTesting("");
    for (const auto& [name, locale] :
         {std::pair<const char*, const char*>{"Deutsch.lng", "de"}, {"Russian.lng", "ru"}}) {
        SCOPED_TRACE(name);
        TPhraseTable table(9500, 3000);
        LoadDefaultPhrases(table);
        ASSERT_TRUE(table.LoadFromFile(ProgramFolder() + name));
        TPhraseTable english(9500, 3000);
        LoadDefaultPhrases(english);
        // The file's own texts alone: every phrase is translated, not left to its default.
        TPhraseTable languageOnly(9500, 3000);
        languageOnly.SetReplaceNbsp();
        ASSERT_TRUE(languageOnly.LoadFromFile(ProgramFolder() + name));
        for (const TDefaultPhrase& phrase : DefaultPhrases()) {
            SCOPED_TRACE(phrase.Number);
            ASSERT_FALSE(table.GetPhrase(phrase.Number).empty());
            // As shown, with a count in each value: plural blocks take a form there.
            for (const char* count : {"1", "2", "5"}) {
                const std::string text =
                    FormatPhrase(table.GetPhrase(phrase.Number), {count, count, count}, locale);
                const std::string original =
                    FormatPhrase(english.GetPhrase(phrase.Number), {count, count, count}, "en");
                ASSERT_FALSE(text.empty());
                EXPECT_EQ(text.find(", plural,"), std::string::npos);
                EXPECT_FALSE(languageOnly.GetPhrase(phrase.Number).empty());
                // Blanks at the ends are part of the message compositions.
                EXPECT_EQ(text.front() == ' ', original.front() == ' ');
                EXPECT_EQ(text.back() == ' ', original.back() == ' ');
                EXPECT_EQ(text.find('&') != std::string::npos,
                          original.find('&') != std::string::npos);
            }
        }
        const std::string raw = testing::ReadWholeFile(ProgramFolder() + name);
        EXPECT_NE(raw.find("\r\n"), std::string::npos);
        EXPECT_EQ(raw.find('\n'), raw.find("\r\n") + 1);
        EXPECT_NE(raw.substr(0, 3), "\xEF\xBB\xBF");
    }
}

}  // namespace
}  // namespace twinfold
