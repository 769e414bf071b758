// SPDX-License-Identifier: MIT
// Writes the groups in the order of the results list.
#include "cli/duplicate_report.h"

#include <string>

#include "engine/result_rows.h"

namespace twinfold {

TDuplicateSummary WriteDuplicateGroups(const TUpThreadList::TLockedList& records, std::FILE* out,
                                       const char* lineEnd) {
    TDuplicateSummary summary;
    summary.FilesExamined = records.Count();
    const std::string separator = std::string(kGroupSeparatorLength, '-') + lineEnd;
    int32_t shownGroup = 0;
    for (const TResultEntry& entry : OrderResultRecords(records)) {
        if (entry.Data != shownGroup) {
            if (shownGroup != 0) std::fputs(separator.c_str(), out);
            shownGroup = entry.Data;
            ++summary.Groups;
        } else {
            summary.RedundantBytes += uint64_t(entry.Item->Size);
        }
        ++summary.FilesInGroups;
        const std::string& folder = entry.Item->Path();
        std::fwrite(folder.data(), 1, folder.size(), out);
        std::fwrite(entry.Item->Name.data(), 1, entry.Item->Name.size(), out);
        std::fputs(lineEnd, out);
    }
    return summary;
}

}  // namespace twinfold
