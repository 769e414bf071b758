// SPDX-License-Identifier: MIT
// Result files read back: what the writer wrote comes back byte for byte (odd and invalid
// UTF-8 names among it), a list of the old shape still reads, hostile text gives a reason.
#include "operations/result_file_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_tree.h"

namespace twinfold {
namespace {

// Lists are parsed from text in memory, with the writer's own output as the first input and
// handwritten JSON for what the writer would not produce. WriteJson turns these names into three
// groups of four, and the first test computes the same values again from the running index to
// compare them. The names mix JSON's special characters with bytes that are not valid UTF-8: a
// stray 0xff, an encoded surrogate, a sequence cut short. Changing their number or order shifts
// the sizes, times and marks derived from the index, and the group breaks at 4 and 8 have to
// follow.
const std::vector<std::string> kNames = {
    "plain.txt",       "with blanks .txt",       "line\nbreak",
    "cr\rreturn",      "we,ird \"quoted\"",      "n\xff\xfe.bin",
    "\xc3\xa4 umlaut", "tab\tand\\back",         "\xed\xa0\x80 surrogate bytes",
    "\xe2\x82",        "emoji \xf0\x9f\x98\x80", "del\x7f",
};

std::string WriteJson(const TSearchRecord* search) {
    std::string out;
    // The writer hands its text to the callback in pieces, and returning true tells it to go on.
    // The "\r\n" line ends show that the reader takes them as blanks.
    TGroupListWriter writer(
        "\r\n",
        [&](std::string_view text) {
            out.append(text);
            return true;
        },
        TListFormat::Json);
    // Without this call the list has no search record, which the reader reports as HasSearch
    // false; the version is still written.
    if (search) writer.SetSearch(*search);
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (i == 4 || i == 8) writer.NextGroup();
        // Index 5 gives size 1000, CRC 0xABD and a mark. The time step of 1234567 ticks uses each
        // of the seven decimal places of a second, so a time rounded to milliseconds would not
        // compare equal.
        writer.AddFile({"/d\xff/", kNames[i], int64_t(i / 4 * 1000),
                        TFileTime::FromTicks(133000000000000000ull + i * 1234567),
                        uint32_t(0xABCu + i / 4), i % 2 == 1});
    }
    writer.Finish();
    return out;
}

TEST(ResultFileReaderTest, WhatTheWriterWroteComesBack) {
    TSearchRecord search;
    search.Places = {"/home/\xfe one/", "/mnt/b/"};
    search.Mask = "*.jpg;*.p\"ng";
    search.MinSize = 10;
    search.MaxSize = 1 << 20;
    search.SkipEmpty = true;
    search.Exclude = "*.tmp";
    search.ExcludedPlaces = {"/home/x/"};
    search.Searched = 1700000000;
    search.Host = "box";
    // One pass with the search record and one without it; the groups must come back the same in
    // both.
    for (const bool withSearch : {true, false}) {
        SCOPED_TRACE(withSearch);
        TResultFile result;
        std::string error;
        ASSERT_TRUE(ParseResultFile(WriteJson(withSearch ? &search : nullptr), result, error))
            << error;
        EXPECT_EQ(result.Version, 1);
        EXPECT_EQ(result.HasSearch, withSearch);
        if (withSearch) {
            EXPECT_EQ(result.Search.Places, search.Places);
            EXPECT_EQ(result.Search.Mask, search.Mask);
            EXPECT_EQ(result.Search.MinSize, 10);
            EXPECT_EQ(result.Search.MaxSize, 1 << 20);
            EXPECT_TRUE(result.Search.SkipEmpty);
            // SkipHidden was left unset in the record, so a reader that mixed up the two flags
            // would show here.
            EXPECT_FALSE(result.Search.SkipHidden);
            EXPECT_EQ(result.Search.Exclude, "*.tmp");
            EXPECT_EQ(result.Search.ExcludedPlaces, search.ExcludedPlaces);
            EXPECT_EQ(result.Search.Searched, 1700000000);
            EXPECT_EQ(result.Search.Host, "box");
        }
        ASSERT_EQ(result.Groups.size(), 3u);
        // Counts files across the groups, so it also proves the order of the groups and of the
        // files within them.
        size_t i = 0;
        for (size_t g = 0; g < 3; ++g) {
            EXPECT_EQ(result.Groups[g].Size, int64_t(g * 1000));
            EXPECT_EQ(result.Groups[g].Crc, 0xABCu + g);
            for (const TResultFileEntry& file : result.Groups[g].Files) {
                SCOPED_TRACE(i);
                EXPECT_EQ(file.Path, "/d\xff/" + kNames[i]);
                EXPECT_EQ(file.Size, int64_t(i / 4 * 1000));
                EXPECT_EQ(file.LastWrite.Ticks(), 133000000000000000ull + i * 1234567);
                EXPECT_EQ(file.Marked, i % 2 == 1);
                ++i;
            }
        }
        // Catches files lost at the end of a group, which the loop over what was read would pass
        // over.
        EXPECT_EQ(i, kNames.size());
    }
}

TEST(ResultFileReaderTest, ListsOfTheOldShapeRead) {
    const std::string old =
        "{\"groups\": [\n{\"group\": 1, \"size\": 5, \"crc\": \"1A\", \"files\": [\n"
        "  {\"path\": \"/a/x\\udcff\", \"modified\": \"2022-06-18T04:26:40Z\", \"marked\": "
        "false},\n"
        "  {\"path\": \"/b/x\", \"modified\": \"2022-06-18T04:26:40.5Z\", \"marked\": "
        "true}]}\n]}\n";
    TResultFile result;
    std::string error;
    ASSERT_TRUE(ParseResultFile(old, result, error)) << error;
    // Version 0 marks a list that names no version.
    EXPECT_EQ(result.Version, 0);
    EXPECT_FALSE(result.HasSearch);
    ASSERT_EQ(result.Groups.size(), 1u);
    ASSERT_EQ(result.Groups[0].Files.size(), 2u);
    EXPECT_EQ(result.Groups[0].Crc, 0x1Au);
    EXPECT_EQ(result.Groups[0].Files[0].Path, "/a/x\xff");
    EXPECT_EQ(result.Groups[0].Files[1].Size, 5);  // the group's size
    // Half a second is 5000000 ticks, so a tick is 100 nanoseconds; the whole seconds of both
    // files are the 133000000000000000 used above.
    EXPECT_EQ(result.Groups[0].Files[1].LastWrite.Ticks(), 133000000000000000ull + 5000000);
    EXPECT_TRUE(result.Groups[0].Files[1].Marked);
    // A list without groups is valid, and the result of the earlier parse may be used again.
    EXPECT_TRUE(ParseResultFile("{\"groups\": []}", result, error)) << error;
}

TEST(ResultFileReaderTest, HostileTextGivesAReason) {
    // The brackets sit in a field the reader does not know, so skipping a value has to limit its
    // depth too; plain recursion could run out of stack.
    const std::string deep = "{\"x\": " + std::string(100000, '[') + ", \"groups\": []}";
    const std::string file = "{\"path\": \"/a\", \"modified\": \"2022-06-18T04:26:40Z\"}";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "'{' expected"},
        {"[]", "'{' expected"},
        {"{}", "no \"groups\""},
        {"{\"groups\": [", "'{' expected"},
        {"{\"groups\": []} x", "text after the end"},
        {"{\"format\": \"other\", \"version\": 1, \"groups\": []}", "not a list"},
        {"{\"format\": \"twinfold-results\", \"version\": 2, \"groups\": []}", "version 2"},
        {"{\"version\": 1, \"groups\": []}", "go together"},
        {deep, "nested too deeply"},
        {"{\"groups\": [{\"files\": []}]}", "without \"size\""},
        {"{\"groups\": [{\"size\": -1}]}", "negative size"},
        {"{\"groups\": [{\"size\": 99999999999999999999}]}", "number too large"},
        {"{\"groups\": [{\"size\": 1.5}]}", "integer expected"},
        {"{\"groups\": [{\"size\": 1, \"crc\": \"XYZ\"}]}", "bad CRC"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"rel\"}]}]}", "not absolute"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"/a\\u0000b\"}]}]}", "zero byte"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"/a\\udc41\"}]}]}", "unpaired"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"/a\\ud800\"}]}]}", "unpaired"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"/a\\u12\"}]}]}", "bad \\u"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"/a\n\"}]}]}", "control"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"/a}]}]}", "unterminated"},
        {"{\"groups\": [{\"size\": 1, \"files\": [{\"path\": \"/a\"}]}]}", "without \"modified\""},
        {"{\"groups\": [{\"size\": 1, \"files\": [" + file.substr(0, file.size() - 2) + "9Z\"}]}]}",
         "time expected"},
        {"{\"groups\": [{\"size\": 1, \"files\": [" + file + ", " +
             "{\"path\": \"/b\", \"modified\": \"2022-13-18T04:26:40Z\"}]}]}",
         "out of range"},
    };
    for (const auto& [text, reason] : cases) {
        // The cut keeps the 100000 brackets out of a failure message.
        SCOPED_TRACE(text.substr(0, 200));
        TResultFile result;
        std::string error;
        EXPECT_FALSE(ParseResultFile(text, result, error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_NE(error.find("(at byte "), std::string::npos) << error;
        // Groups read before the error must not remain: in the last case the first file is
        // complete and the month 13 comes in the second.
        EXPECT_TRUE(result.Groups.empty());
    }
}

TEST(ResultFileReaderTest, UnknownFieldsAreSkipped) {
    // The text starts with a UTF-8 byte order mark, which is passed over. The skipped values cover
    // each JSON kind, among them -2.5e3, a number that "size" would refuse. "crc" and "marked" are
    // absent and may be.
    const std::string text =
        "\xEF\xBB\xBF{\"format\": \"twinfold-results\", \"version\": 1, \"note\": {\"a\": [1, "
        "-2.5e3, null, true, \"s\"]}, \"groups\": [{\"size\": 3, \"extra\": 0, \"files\": "
        "[{\"path\": \"/a\\/b\\u00e4\", \"tag\": [], \"modified\": \"2022-06-18T04:26:40Z\"}]}]}";
    TResultFile result;
    std::string error;
    ASSERT_TRUE(ParseResultFile(text, result, error)) << error;
    ASSERT_EQ(result.Groups.size(), 1u);
    EXPECT_EQ(result.Groups[0].Files[0].Path, "/a/b\xc3\xa4");
}

TEST(ResultFileReaderTest, FilesThatAreNotListsAreRefused) {
    testing::TTempTree tree;
    TResultFile result;
    std::string error;
    EXPECT_FALSE(ReadResultFile(tree.Path("missing.json"), result, error));
    EXPECT_FALSE(error.empty());
    // The path is the tree's folder itself. It is refused before any parsing, so the whole message
    // can be compared, with no byte position in it.
    EXPECT_FALSE(ReadResultFile(tree.Path(""), result, error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_TRUE(ReadResultFile(tree.Write("a.json", "{\"groups\": []}"), result, error)) << error;
}

}  // namespace
}  // namespace twinfold
