// SPDX-License-Identifier: MIT
// The files of an operation, made from the result rows and their marks.
#include "operations/removal_requests.h"

#include "engine/result_marking.h"

namespace twinfold {
namespace {

void AddRequest(std::vector<TFileRequest>& requests, const TResultRow& row, int32_t keptGroup) {
    TFileRequest& request = requests.emplace_back();
    request.Path = row.FullPath();
    request.Info = LogInfoOf(row);
    request.Identity = row.Identity;
    request.KeptGroup = keptGroup;
    request.IsLink = row.IsLink;
    request.CompareWithKept = row.FromFile;
}

size_t CountTaken(const std::vector<TResultRow>& rows, const TRowTaken& taken) {
    size_t count = 0;
    for (size_t i = 0; i < rows.size(); ++i) count += taken(i);
    return count;
}

}  // namespace

std::string LogInfoOf(const TResultRow& row) {
    std::string info;
    info.reserve(8 + row.DateText.size() + row.SizeText.size() + row.CrcText.size());
    info.append("    ").append(row.DateText).append("  ").append(row.SizeText);
    info.append("  ").append(row.CrcText);
    return info;
}

std::vector<TFileRequest> MarkedFileRequests(const std::vector<TResultRow>& rows,
                                             const TRowTaken& taken) {
    std::vector<TFileRequest> requests;
    // Sized once: a list of a few hundred thousand rows would otherwise be copied as it grows.
    requests.reserve(CountTaken(rows, taken));
    for (size_t i = 0; i < rows.size(); ++i)
        if (taken(i)) AddRequest(requests, rows[i], -1);
    return requests;
}

bool TakeMarkedRows(TOperationRequest& request, const std::vector<TResultRow>& rows,
                    const TRowTaken& taken, bool skipWholeGroups) {
    std::vector<TFileRequest>& files = request.Files;
    std::vector<std::vector<TKeptCopy>>& keptCopies = request.KeptCopies;
    files.clear();
    keptCopies.clear();
    files.reserve(CountTaken(rows, taken));
    // Every copy is still there after a move, so none needs to be looked at first.
    const bool keepsEveryCopy = KindOf(request.Kind).KeepsEveryCopy;
    ForEachGroup(rows, [&](size_t begin, size_t end, bool) {
        bool complete = true;
        for (size_t i = begin; i < end && complete; ++i) complete = taken(i);
        if (complete && skipWholeGroups) return true;
        int32_t keptGroup = -1;
        for (size_t i = begin; i < end; ++i) {
            if (!taken(i)) continue;
            if (!complete && keptGroup < 0 && !keepsEveryCopy) {
                // The copies that stay: unmarked rows, and rows the filter hides.
                keptGroup = int32_t(keptCopies.size());
                std::vector<TKeptCopy>& kept = keptCopies.emplace_back();
                for (size_t k = begin; k < end; ++k)
                    if (!taken(k)) kept.push_back({rows[k].FullPath(), rows[k].Identity});
            }
            AddRequest(files, rows[i], keptGroup);
        }
        return true;
    });
    return !files.empty();
}

}  // namespace twinfold
