// SPDX-License-Identifier: MIT
// The rows of the results list made from a finished search: groups ordered by the first name
// among their members (name order of the user's locale, case ignored), members by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "platform/file_identity.h"
#include "platform/file_time.h"

namespace twinfold {

// One row of the results list: a file of a group.
struct TResultRow {
    std::string Name;
    std::string Folder;  // ends with "/"
    // What the search saw of the file (with its size and times) and of its folder, so that a
    // later command can refuse a path that names something else by then.
    TFileIdentity Identity;
    uint32_t Crc = 0;
    // The group's ordinal, 1, 2, 3 ... in display order; its parity alternates from group to
    // group (the list's colours). The rows of a group are adjacent.
    int32_t Group = 0;
    bool Checked = false;  // the user's mark
    // The path is a symbolic link to the file, whose own path was not searched: removing it
    // frees nothing (FreedBytes).
    bool IsLink = false;
    // In a protected place (protected_places.h): never marked, never removed.
    bool Protected = false;
    // Read from a result file, not found by a search here: its identity was taken when the
    // file was opened, and its content was never compared on this machine, so an operation
    // compares it byte for byte with the copy that stays before acting on it.
    bool FromFile = false;
    // The texts the list shows, made once for the row: the CRC here, the date and the size
    // by the window, which formats them for the user's locale (FillRowTexts).
    std::string DateText;
    std::string SizeText;
    std::string CrcText;  // upper-case hexadecimal, no leading zeros

    int64_t Size() const { return Identity.Size; }
    // What removing the row's path frees: nothing for a link.
    int64_t FreedBytes() const { return IsLink ? 0 : Identity.Size; }
    const TFileTime& LastWrite() const { return Identity.LastWrite; }
    // The folder, with "/" added when it lacks one, followed by the name.
    std::string FullPath() const {
        return !Folder.empty() && Folder.back() == '/' ? Folder + Name : Folder + '/' + Name;
    }
};

// A grouped record in display order with its group ordinal.
struct TResultEntry {
    const TFileRecord* Item = nullptr;
    int32_t Data = 0;
};

// What a list of results holds: its groups, and the bytes of the copies beyond one file per
// group (what deleting every copy would free; a link frees nothing).
struct TResultSummary {
    int64_t Groups = 0;
    int64_t CopyBytes = 0;
    bool operator==(const TResultSummary&) const = default;
};
// The rows of a group are adjacent (Group tells them apart).
TResultSummary SummarizeResults(const std::vector<TResultRow>& rows);

// "352441C2"; "0" for 0.
std::string CrcToText(uint32_t crc);

// The grouped records of a locked search list (SortBySize), in display order.
std::vector<TResultEntry> OrderResultRecords(const TFileList::TLockedList& records);

// Locks the list and makes the rows.
std::vector<TResultRow> BuildResultRows(TFileList& list);

}  // namespace twinfold
