// SPDX-License-Identifier: MIT
// Writes the groups in the order of the results list.
#include "cli/duplicate_report.h"

#include <string>
#include <string_view>

#include "engine/result_rows.h"
#include "operations/group_list_writer.h"

namespace twinfold {
namespace {

// The counts, and the groups to writer when there is one.
TDuplicateSummary WalkGroups(const TUpThreadList::TLockedList& records, TGroupListWriter* writer) {
    TDuplicateSummary summary;
    summary.FilesExamined = records.Count();
    int32_t shownGroup = 0;
    for (const TResultEntry& entry : OrderResultRecords(records)) {
        if (entry.Data != shownGroup) {
            if (shownGroup != 0 && writer) writer->NextGroup();
            shownGroup = entry.Data;
            ++summary.Groups;
        } else {
            summary.RedundantBytes += uint64_t(entry.Item->Size);
        }
        ++summary.FilesInGroups;
        const TFileItem& item = *entry.Item;
        if (writer)
            writer->AddFile(
                {item.Path(), item.Name.view(), item.Size, item.LastWrite, item.Crc, false});
    }
    return summary;
}

}  // namespace

TDuplicateSummary WriteDuplicateGroups(const TUpThreadList::TLockedList& records, std::FILE* out,
                                       const char* lineEnd, TListFormat format) {
    // A failed write shows in ferror(out), which the caller looks at.
    TGroupListWriter writer(
        lineEnd,
        [out](std::string_view text) {
            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
        },
        format);
    const TDuplicateSummary summary = WalkGroups(records, &writer);
    writer.Finish();
    return summary;
}

TDuplicateSummary CountDuplicateGroups(const TUpThreadList::TLockedList& records) {
    return WalkGroups(records, nullptr);
}

}  // namespace twinfold
