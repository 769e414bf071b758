// SPDX-License-Identifier: MIT
// The group list in its three formats, read back: every hostile path comes back byte for
// byte, groups keep their members, marks and sizes their values.
#include "operations/group_list_writer.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "common/temp_tree.h"

namespace twinfold {
namespace {

// The position of a name decides what it stands for: Write opens a new group before positions 4
// and 8, takes the position as the file's size and marks the odd ones. Both read-back tests derive
// what they expect from the same 4 and 8, so a group boundary can only be moved in Write and both
// tests together.
const std::vector<std::string> kNames = {
    "plain.txt",      "with blanks .txt",
    "-leading dash",  "line\nbreak",
    "cr\rreturn",     "we,ird \"quoted\"",
    "n\xff\xfe.bin",  "\xc3\xa4 umlaut",
    "tab\tand\\back", "\xed\xa0\x80 surrogate bytes",
    "\xe2\x82",
};

// The default line end suits ReadCsv, which ends a record only at CR LF; a list written with a
// bare "\n" would come back from it as one long record.
std::string Write(TListFormat format, const char* lineEnd = "\r\n") {
    std::string out;
    TGroupListWriter writer(
        lineEnd,
        [&](std::string_view text) {
            out.append(text);
            return true;
        },
        format);
    for (size_t i = 0; i < kNames.size(); ++i) {
        // Group 1 needs no call, so NextGroup comes only between groups: files 0 to 3 are group 1,
        // 4 to 7 group 2 and 8 to 10 group 3.
        if (i == 4 || i == 8) writer.NextGroup();
        writer.AddFile({"/d/", kNames[i], int64_t(i), TFileTime::FromTicks(133000000000000000ull),
                        0xABCu, i % 2 == 1});
    }
    writer.Finish();
    return out;
}

// The fields of each CSV record, read as RFC 4180 says.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Looked up anew for each character, because adding a field or a record can move the
        // strings. The list starts with one record of one empty field, so there is a last field
        // from the first character on.
        std::string& field = records.back().back();
        if (quoted) {
            // A doubled quote has to be tried before a closing one: in "we,ird ""quoted""" the
            // last three quotes are one quote of the name and then the end of the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            records.emplace_back(1);
        } else {
            field += c;
        }
    }
    // The line end of the last record has already opened another one with a single empty field.
    // Without dropping it, the 11 names and the header would count as 13 records instead of 12.
    if (records.back() == std::vector<std::string>(1)) records.pop_back();
    return records;
}

TEST(GroupListWriterTest, CsvReadsBackEveryPathAndField) {
    const auto records = ReadCsv(Write(TListFormat::Csv));
    ASSERT_EQ(records.size(), kNames.size() + 1);
    EXPECT_EQ(records[0],
              (std::vector<std::string>{"group", "path", "size", "modified", "crc", "marked"}));
    for (size_t i = 0; i < kNames.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = records[i + 1];
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r[0], i < 4 ? "1" : i < 8 ? "2" : "3");
        EXPECT_EQ(r[1], "/d/" + kNames[i]);
        EXPECT_EQ(r[2], std::to_string(i));
        // The ticks are 100 ns steps since 1601: 133000000000000000 of them are 13300000000 s,
        // less the 11644473600 s up to 1970 gives 1655526400 as Unix time, which is this moment.
        EXPECT_EQ(r[3], "2022-06-18T04:26:40Z");
        EXPECT_EQ(r[4], "ABC");
        EXPECT_EQ(r[5], i % 2 == 1 ? "true" : "false");
    }
}

// Read by another program's JSON parser (Python's), with the bytes that are not UTF-8 taken
// back from their escapes.
TEST(GroupListWriterTest, JsonReadsBackEveryPathAsItsBytes) {
    testing::TTempTree tree;
    const std::string file = tree.Write("list.json", Write(TListFormat::Json));
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "for g in d['groups']:\n"
        "  for f in g['files']:\n"
        "    print(g['group'],g['size'] if g['files'][0] is f else '-',f['marked'],"
        "f['path'].encode('utf-8','surrogateescape').hex())\n";
    const std::string command =
        "python3 -c \"$(cat " + tree.Write("read.py", script) + ")\" " + file;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ASSERT_EQ(pclose(pipe), 0) << output;
    }
    std::string expected;
    for (size_t i = 0; i < kNames.size(); ++i) {
        std::string hex;
        // Unsigned, because a negative char would be widened to ffffffc3 and cut to "ff" by the
        // three-byte buffer.
        for (unsigned char c : "/d/" + kNames[i]) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", c);
            hex += digits;
        }
        const bool first = i == 0 || i == 4 || i == 8;
        expected += std::string(i < 4   ? "1"
                                : i < 8 ? "2"
                                        : "3") +
                    " " + (first ? std::to_string(i) : "-") + " " +
                    (i % 2 == 1 ? "True" : "False") + " " + hex + "\n";
    }
    EXPECT_EQ(output, expected);
}

TEST(GroupListWriterTest, EmptyListsAreWellFormed) {
    for (TListFormat format : {TListFormat::Text, TListFormat::Csv, TListFormat::Json}) {
        std::string out;
        TGroupListWriter writer(
            "\n",
            [&](std::string_view text) {
                out.append(text);
                return true;
            },
            format);
        writer.Finish();
        EXPECT_EQ(out, format == TListFormat::Text ? ""
                       : format == TListFormat::Csv
                           ? "group,path,size,modified,crc,marked\n"
                           : "{\"format\": \"twinfold-results\", \"version\": 1,\n"
                             "\"groups\": []}\n");
    }
}

}  // namespace
}  // namespace twinfold
