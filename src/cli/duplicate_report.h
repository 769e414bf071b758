// SPDX-License-Identifier: MIT
// The command-line tool's report: the groups of a finished search as one full path per line,
// a line of hyphens between groups, and the counts for the summary.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/search_thread.h"
#include "operations/group_list_writer.h"

namespace twinfold {

struct TDuplicateSummary {
    uint64_t FilesExamined = 0;
    uint64_t Groups = 0;
    uint64_t FilesInGroups = 0;
    uint64_t RedundantBytes = 0;  // what the copies take beyond one file per group
};

// Writes the groups in display order; paths are written as their bytes.
TDuplicateSummary WriteDuplicateGroups(const TFileList::TLockedList& records, std::FILE* out,
                                       const char* lineEnd, TListFormat format = TListFormat::Text,
                                       const TSearchRecord* search = nullptr);
// The same counts, nothing written.
TDuplicateSummary CountDuplicateGroups(const TFileList::TLockedList& records);

}  // namespace twinfold
