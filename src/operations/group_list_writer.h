// SPDX-License-Identifier: MIT
// The one writer of lists of groups: the command-line tool's report and the window's saved
// list, in three formats.
//
// Text: one full path per line (the path's bytes as they are), a line of hyphens between two
// groups. CSV (RFC 4180): a header line, then one line per file: group, path, size,
// modification time (UTC, ISO 8601), CRC, marked; a field with a comma, a quote or a line
// break is quoted. JSON: {"groups": [{"group", "size", "crc", "files": [{"path",
// "modified", "marked"}]}]}; a path's bytes that are not UTF-8 are written as \udcXX escapes
// (byte 0xXX), as Python's "surrogateescape" reads them back, so every path is kept exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/filetime.h"

namespace twinfold {

// The line between two groups of a text list is this many hyphens.
inline constexpr int kGroupSeparatorLength = 106;

enum class TListFormat { Text, Csv, Json };

// A CSV field, quoted when it holds a comma, a quote or a line break.
void AppendCsvField(std::string& out, std::string_view field);
// A JSON string; bytes that are not UTF-8 as \udcXX.
void AppendJsonString(std::string& out, std::string_view text);

// "text", "csv", "json"; false for anything else.
bool ListFormatFromName(std::string_view name, TListFormat& format);

struct TListedFile {
    std::string_view Folder;  // with or without the final "/"
    std::string_view Name;
    int64_t Size = 0;
    FILETIME LastWrite;
    uint32_t Crc = 0;
    bool Marked = false;
};

class TGroupListWriter {
public:
    // sink takes the written text in pieces (about 64 KiB) and returns false when it could
    // not take it; the writer then takes nothing more. lineEnd ends the lines of text and
    // CSV.
    TGroupListWriter(std::string lineEnd, std::function<bool(std::string_view)> sink,
                     TListFormat format = TListFormat::Text);
    TGroupListWriter(const TGroupListWriter&) = delete;
    TGroupListWriter& operator=(const TGroupListWriter&) = delete;

    // The files that follow belong to another group than those before. In a text list a
    // separator line goes in front of the next file (the caller decides whether a list
    // begins with one); CSV and JSON number the groups from 1, and make no empty group.
    void NextGroup() { groupPending_ = true; }
    void AddFile(const TListedFile& file);
    void AddFile(std::string_view folder, std::string_view name) {
        TListedFile file;
        file.Folder = folder;
        file.Name = name;
        AddFile(file);
    }
    // Ends the list and hands what is left to the sink; false when the sink refused any of
    // the text.
    bool Finish();

private:
    void Flush();
    void AddText(const TListedFile& file);
    void AddCsv(const TListedFile& file);
    void AddJson(const TListedFile& file);

    std::string lineEnd_;
    std::function<bool(std::string_view)> sink_;
    TListFormat format_;
    std::string pending_;
    bool groupPending_ = false;
    bool started_ = false;  // CSV: the header; JSON: the opening, both written
    int64_t group_ = 0;     // CSV and JSON: the current group's number; 0 before the first
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace twinfold
