// SPDX-License-Identifier: MIT
// Reads a result file (the JSON list group_list_writer.h describes) back into groups.
//
// Version 1 states "format": "twinfold-results" and its version; a file without them is one of
// the lists written before the format had a name (version 0: groups with a size and a CRC,
// files with a path, a modified time and a mark, no per-file size), and reads as well. A
// later version is refused with a message, as is anything that is not such a list. Strings
// are read as the writer escapes them: \udc80 to \udcff stand for the single bytes 0x80 to
// 0xFF (a path that is not UTF-8), every other escape for its character in UTF-8. The parser
// is bounded: a file larger than kMaxResultFileBytes, nesting deeper than a result file
// needs, a path with a zero byte or one that is not absolute, give an error, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "operations/group_list_writer.h"
#include "platform/file_time.h"

namespace twinfold {

inline constexpr int64_t kMaxResultFileBytes = int64_t(512) << 20;

struct TResultFileEntry {
    std::string Path;  // absolute, the raw bytes
    int64_t Size = 0;
    TFileTime LastWrite;
    bool Marked = false;
};

struct TResultFileGroup {
    int64_t Size = 0;
    uint32_t Crc = 0;
    std::vector<TResultFileEntry> Files;
};

struct TResultFile {
    int Version = 0;
    bool HasSearch = false;  // the header's fields from "places" to "host" were there
    TSearchRecord Search;
    std::vector<TResultFileGroup> Groups;
};

// Parses text; false with a short reason (in English, with the byte offset) in error.
bool ParseResultFile(std::string_view text, TResultFile& result, std::string& error);

// Reads the file at path and parses it; false with the reason in error.
bool ReadResultFile(const std::string& path, TResultFile& result, std::string& error);

// Only what comes before "groups" (the format, the version and the search), from the first
// 1 MiB of the file: what a question about the file needs, without reading all of it. Groups
// stays empty; false with the reason in error when the header is not one of a result file.
bool ReadResultFileHeader(const std::string& path, TResultFile& result, std::string& error);

}  // namespace twinfold
