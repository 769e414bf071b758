// SPDX-License-Identifier: MIT
// Writes the groups in the order of the results list.
#include "cli/duplicate_report.h"

#include <string>

#include "engine/result_rows.h"
#include "operations/group_list_writer.h"

namespace twinfold {

TDuplicateSummary WriteDuplicateGroups(const TUpThreadList::TLockedList& records, std::FILE* out,
                                       const char* lineEnd, TListFormat format) {
    TDuplicateSummary summary;
    summary.FilesExamined = records.Count();
    // A failed write shows in ferror(out), which the caller looks at.
    TGroupListWriter writer(
        lineEnd,
        [out](std::string_view text) {
            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
        },
        format);
    int32_t shownGroup = 0;
    for (const TResultEntry& entry : OrderResultRecords(records)) {
        if (entry.Data != shownGroup) {
            if (shownGroup != 0) writer.NextGroup();
            shownGroup = entry.Data;
            ++summary.Groups;
        } else {
            summary.RedundantBytes += uint64_t(entry.Item->Size);
        }
        ++summary.FilesInGroups;
        const TFileItem& item = *entry.Item;
        writer.AddFile({item.Path(), item.Name.view(), item.Size, item.LastWrite, item.Crc, false});
    }
    writer.Finish();
    return summary;
}

}  // namespace twinfold
