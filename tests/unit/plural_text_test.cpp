// SPDX-License-Identifier: MIT
// Plural blocks in phrases: the form by the language's rules, exact numbers, values in any
// order, and texts that only look like a block.
#include "i18n/plural_text.h"

#include <gtest/gtest.h>

namespace twinfold {
namespace {

const std::string kRussianFiles =
    "{1, plural, one{# файл} few{# файла} many{# файлов} other{# файла}}";

TEST(PluralTextTest, RussianCountsTakeTheirForms) {
    const struct {
        const char* count;
        const char* shown;
    } cases[] = {{"1", "1 файл"},       {"2", "2 файла"},   {"4", "4 файла"},   {"5", "5 файлов"},
                 {"11", "11 файлов"},   {"21", "21 файл"},  {"22", "22 файла"}, {"0", "0 файлов"},
                 {"112", "112 файлов"}, {"101", "101 файл"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatPhrase(kRussianFiles, {c.count}, "ru_RU"), c.shown) << c.count;
}

TEST(PluralTextTest, GermanAndEnglishHaveOneAndOther) {
    const std::string text = "{1, plural, one{# Datei} other{# Dateien}} gefunden";
    EXPECT_EQ(FormatPhrase(text, {"1"}, "de_DE"), "1 Datei gefunden");
    EXPECT_EQ(FormatPhrase(text, {"0"}, "de"), "0 Dateien gefunden");
    EXPECT_EQ(FormatPhrase(text, {"3"}, "de"), "3 Dateien gefunden");
    EXPECT_EQ(PluralCategory("en", 1), "one");
    EXPECT_EQ(PluralCategory("en", 2), "other");
    EXPECT_EQ(PluralCategory("ru", 3), "few");
}

TEST(PluralTextTest, ValuesAndBlocksMix) {
    // The block counts the second value; an exact number comes before the category; "other"
    // stands in for a missing category; a value is never read as a block.
    const std::string text =
        "%1 of {2, plural, =0{no files} one{# file} other{# files}} marked, %3";
    EXPECT_EQ(FormatPhrase(text, {"0", "0", "{x}"}, "en"), "0 of no files marked, {x}");
    EXPECT_EQ(FormatPhrase(text, {"1", "1", "%2"}, "en"), "1 of 1 file marked, %2");
    EXPECT_EQ(FormatPhrase(text, {"1", "7", "3 Kb"}, "en"), "1 of 7 files marked, 3 Kb");
    EXPECT_EQ(FormatPhrase("{1, plural, other{# файла}}", {"5"}, "ru"), "5 файла");
    EXPECT_EQ(FormatPhrase("{1,plural,one{a}few{b}other{c}}", {"3"}, "ru"), "b");
    // Forms may nest a block of another value.
    EXPECT_EQ(FormatPhrase("{1, plural, one{# in {2, plural, one{# group} other{# groups}}} "
                           "other{#}}",
                           {"1", "2"}, "en"),
              "1 in 2 groups");
}

TEST(PluralTextTest, WhatIsNoBlockStaysAsWritten) {
    for (const char* text :
         {"{", "}", "a {b} c", "{1, plural, one{x}", "{1, choice, one{x}}", "{1, plural, one x}",
          "{9, plural, other{x}}", "# and %2 and %0", "100% {1}"})
        EXPECT_EQ(FormatPhrase(text, {"1"}, "en"), text) << text;
    // A value that is no number takes "other"; an unknown locale falls back to ICU's root.
    EXPECT_EQ(FormatPhrase("{1, plural, one{a} other{b}}", {"many"}, "en"), "b");
    EXPECT_EQ(FormatPhrase("{1, plural, one{a} other{b}}", {"1"}, "xx_YY"), "b");
    EXPECT_EQ(FormatPhrase("{1, plural, one{a}}", {"2"}, "en"), "");
}

}  // namespace
}  // namespace twinfold
