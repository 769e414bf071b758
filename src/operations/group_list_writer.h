// SPDX-License-Identifier: MIT
// The one writer of lists of groups: the command-line tool's report and the window's saved
// list, in three formats.
//
// Text: one full path per line (the path's bytes as they are), a line of hyphens between two
// groups. CSV (RFC 4180): a header line, then one line per file: group, path, size,
// modification time (UTC, ISO 8601), CRC, marked; a field with a comma, a quote or a line
// break is quoted. JSON: the result file, a versioned format that Twinfold reads back
// (result_file_reader.h):
//   {"format": "twinfold-results", "version": 1, "places": [...], "mask": "...",
//    "filters": {"min_size", "max_size", "skip_empty", "skip_hidden", "exclude",
//                "excluded_places": [...]}, "searched": "ISO time", "host": "...",
//    "groups": [{"group", "size", "crc", "files": [{"path", "size", "modified", "marked"}]}]}
// (the fields from "places" to "host" only when the writer was given them: SetSearch). A path's
// bytes that are not UTF-8 are written as \udcXX escapes (byte 0xXX, 0x80 to 0xFF), as
// Python's "surrogateescape" reads them back, so every path is kept exactly; control bytes
// are \u00XX.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_filters.h"
#include "platform/file_time.h"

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
    TFileTime LastWrite;
    uint32_t Crc = 0;
    bool Marked = false;
};

// The name and the version a result file states; a later change of the format is a new
// version, and the reader keeps reading the older ones.
inline constexpr const char* kResultFormatName = "twinfold-results";
inline constexpr int kResultFormatVersion = 1;

// What a JSON list records of the search that found its groups.
struct TSearchRecord {
    std::vector<std::string> Places;
    std::string Mask;
    int64_t MinSize = 0;
    int64_t MaxSize = std::numeric_limits<int64_t>::max();
    bool SkipEmpty = false;
    bool SkipHidden = false;
    std::string Exclude;
    std::vector<std::string> ExcludedPlaces;
    int64_t Searched = 0;  // seconds since 1970 (UTC); 0: unknown
    std::string Host;
};

// The record of a search with these places, mask and filters, made now on this host.
TSearchRecord MakeSearchRecord(const std::vector<std::string>& places, const std::string& mask,
                               const TScanFilters& filters);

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
    // JSON: the search the groups come from, written in the header; before the first file.
    void SetSearch(const TSearchRecord& search) {
        search_ = search;
        hasSearch_ = true;
    }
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
    void StartJson();

    std::string lineEnd_;
    std::function<bool(std::string_view)> sink_;
    TListFormat format_;
    std::string pending_;
    bool groupPending_ = false;
    bool started_ = false;  // CSV: the header; JSON: the opening, both written
    int64_t group_ = 0;     // CSV and JSON: the current group's number; 0 before the first
    bool failed_ = false;
    TSearchRecord search_;
    bool hasSearch_ = false;
    bool finished_ = false;
};

}  // namespace twinfold
