// SPDX-License-Identifier: MIT
// Writes the groups in the order of the results list.
#include "cli/duplicate_report.h"

#include <string>
#include <string_view>

#include "engine/result_rows.h"

namespace twinfold {
namespace {

constexpr size_t kPiece = 64 * 1024;

}  // namespace

TDuplicateSummary WriteDuplicateGroups(const TUpThreadList::TLockedList& records, std::FILE* out,
                                       const char* lineEnd) {
    TDuplicateSummary summary;
    summary.FilesExamined = records.Count();
    const std::string separator = std::string(kGroupSeparatorLength, '-') + lineEnd;
    const std::string_view end(lineEnd);
    // The lines are put together here and handed to the stream in large pieces: three calls
    // of the stream, each taking its lock, for each of half a million lines took longer than
    // ordering them.
    std::string text;
    text.reserve(kPiece + 4096);
    int32_t shownGroup = 0;
    for (const TResultEntry& entry : OrderResultRecords(records)) {
        if (entry.Data != shownGroup) {
            if (shownGroup != 0) text += separator;
            shownGroup = entry.Data;
            ++summary.Groups;
        } else {
            summary.RedundantBytes += uint64_t(entry.Item->Size);
        }
        ++summary.FilesInGroups;
        text.append(entry.Item->Path()).append(entry.Item->Name.view()).append(end);
        if (text.size() >= kPiece) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return summary;
}

}  // namespace twinfold
