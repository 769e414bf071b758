// SPDX-License-Identifier: MIT
// The rows of the results list made from a finished search: groups ordered by the first name
// among their members (name order of the user's locale, case ignored), members by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "platform/filetime.h"

namespace twinfold {

// The line between two groups of a written list (the tool's report and a saved list) is this
// many hyphens.
inline constexpr int kGroupSeparatorLength = 106;

struct TResultRow {
    std::string Name;
    std::string Path;  // folder, ends with "/"
    int64_t Size = 0;
    FILETIME LastWrite;
    uint32_t Crc = 0;
    std::string CrcText;  // upper-case hexadecimal, no leading zeros
    int32_t Data = 0;     // group ordinal 1, 2, 3 ... in display order
    // The file and its folder as the search saw them (st_dev, st_ino, st_ctime), so that a
    // later command can refuse a path that names something else by then.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    FILETIME StatusChange;
    uint64_t FolderDevice = 0;
    uint64_t FolderInode = 0;
};

// A grouped record in display order with its group ordinal.
struct TResultEntry {
    const TFileItem* Item = nullptr;
    int32_t Data = 0;
};

// "352441C2"; "0" for 0.
std::string CrcToText(uint32_t crc);

// The grouped records of a locked search list (SortBySize), in display order.
std::vector<TResultEntry> OrderResultRecords(const TUpThreadList::TLockedList& records);

// Locks the list and makes the rows.
std::vector<TResultRow> BuildResultRows(TUpThreadList& list);

}  // namespace twinfold
