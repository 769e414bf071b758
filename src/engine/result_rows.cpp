// SPDX-License-Identifier: MIT
// Display order of the groups found: the grouped records by name (ties: the later record in
// the search list first), each group shown whole where its first member stands.
#include "engine/result_rows.h"

#include <algorithm>
#include <cstdio>

#include "engine/name_order.h"

namespace twinfold {

std::string CrcToText(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", unsigned(crc));
    return text;
}

std::vector<TResultEntry> OrderResultRecords(const TUpThreadList::TLockedList& records) {
    // The grouped records by name; equal names: the later one in the search list first.
    std::vector<std::pair<size_t, const TFileItem*>> byName;
    int32_t maxGroup = 0;
    for (size_t i = 0; i < records.Count(); ++i) {
        const TFileItem& item = records[i];
        if (item.Group == 0) continue;
        byName.emplace_back(i, &item);
        maxGroup = std::max(maxGroup, item.Group);
    }
    SortByNameKeys(
        byName.begin(), byName.end(), [](const auto& entry) { return entry.second->Name.view(); },
        [](const auto& a, const auto& b) { return a.first > b.first; });

    // A group's ordinal is the rank of its first member in name order.
    std::vector<int32_t> ordinal(size_t(maxGroup) + 1, 0);
    int32_t next = 0;
    for (const auto& entry : byName) {
        int32_t& o = ordinal[size_t(entry.second->Group)];
        if (o == 0) o = ++next;
    }
    std::vector<TResultEntry> entries;
    entries.reserve(byName.size());
    for (const auto& entry : byName) {
        entries.push_back(TResultEntry{entry.second, ordinal[size_t(entry.second->Group)]});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TResultEntry& a, const TResultEntry& b) { return a.Data < b.Data; });
    return entries;
}

std::vector<TResultRow> BuildResultRows(TUpThreadList& list) {
    auto records = list.LockList();
    std::vector<TResultRow> rows;
    for (const TResultEntry& entry : OrderResultRecords(records)) {
        const TFileItem& item = *entry.Item;
        TResultRow row;
        row.Name = item.Name;
        row.Folder = item.Path();
        row.Identity = {records.DeviceOf(item.Device),
                        item.Inode,
                        item.Size,
                        item.LastWrite,
                        item.StatusChange,
                        item.Folder->Device,
                        item.Folder->Inode};
        row.Crc = item.Crc;
        row.CrcText = CrcToText(item.Crc);
        row.Group = entry.Data;
        rows.push_back(std::move(row));
    }
    return rows;
}

TResultSummary SummarizeResults(const std::vector<TResultRow>& rows) {
    TResultSummary summary;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].Group != rows[i - 1].Group)
            ++summary.Groups;
        else
            summary.CopyBytes += rows[i].Size();
    }
    return summary;
}

}  // namespace twinfold
