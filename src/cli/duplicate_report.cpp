// SPDX-License-Identifier: MIT
// Writes the groups in the order of the results list.
#include "cli/duplicate_report.h"

#include <string>
#include <string_view>

#include "engine/result_rows.h"
#include "operations/group_list_writer.h"

namespace twinfold {
namespace {

// How many entries ahead of the one written its record, then its folder's record and name,
// then its folder's path are fetched.
constexpr size_t kRecordAhead = 24;
constexpr size_t kFolderAhead = 12;
constexpr size_t kPathAhead = 4;

// The counts, and the groups to writer when there is one.
TDuplicateSummary WalkGroups(const TFileList::TLockedList& records, TGroupListWriter* writer) {
    TDuplicateSummary summary;
    summary.FilesExamined = records.Count();
    int32_t shownGroup = 0;
    const std::vector<TResultEntry> entries = OrderResultRecords(records);
    // Each entry's record, its folder's record, its name and the folder's path lie apart in
    // memory, each a miss of the caches for a walk one entry at a time: what entries further on
    // will need is asked for ahead, each step once the step before it has arrived.
    auto prefetch = [&](size_t i) {
        if (i + kRecordAhead < entries.size()) __builtin_prefetch(entries[i + kRecordAhead].Item);
        if (i + kFolderAhead < entries.size()) {
            const TFileRecord& ahead = *entries[i + kFolderAhead].Item;
            __builtin_prefetch(ahead.Folder);
            __builtin_prefetch(ahead.Name.data());
        }
        if (i + kPathAhead < entries.size())
            __builtin_prefetch(entries[i + kPathAhead].Item->Path().data());
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        prefetch(i);
        const TResultEntry& entry = entries[i];
        if (entry.Data != shownGroup) {
            if (shownGroup != 0 && writer) writer->NextGroup();
            shownGroup = entry.Data;
            ++summary.Groups;
        } else if (!entry.Item->IsLink()) {  // removing a link frees nothing
            summary.RedundantBytes += uint64_t(entry.Item->Size);
        }
        ++summary.FilesInGroups;
        const TFileRecord& item = *entry.Item;
        if (writer)
            writer->AddFile(
                {item.Path(), item.Name.view(), item.Size, item.LastWrite, item.Crc, false});
    }
    return summary;
}

}  // namespace

TDuplicateSummary WriteDuplicateGroups(const TFileList::TLockedList& records, std::FILE* out,
                                       const char* lineEnd, TListFormat format,
                                       const TSearchRecord* search) {
    // A failed write shows in ferror(out), which the caller looks at.
    TGroupListWriter writer(
        lineEnd,
        [out](std::string_view text) {
            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
        },
        format);
    if (search) writer.SetSearch(*search);
    const TDuplicateSummary summary = WalkGroups(records, &writer);
    writer.Finish();
    return summary;
}

TDuplicateSummary CountDuplicateGroups(const TFileList::TLockedList& records) {
    return WalkGroups(records, nullptr);
}

}  // namespace twinfold
