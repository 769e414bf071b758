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
    // The grouped records by name; equal names: the later one in the search list first. By
    // their index, which is all that is kept of each while it is sorted.
    std::vector<uint32_t> byName;
    int32_t maxGroup = 0;
    for (size_t i = 0; i < records.Count(); ++i) {
        if (records[i].Group == 0) continue;
        byName.push_back(uint32_t(i));
        maxGroup = std::max(maxGroup, records[i].Group);
    }
    SortByNameKeys(
        byName.begin(), byName.end(), [&](uint32_t i) { return records[i].Name.view(); },
        [](uint32_t a, uint32_t b) { return a > b; });

    // A group's ordinal is the rank of its first member in name order; the entries are placed
    // group by group (members in name order), counted first.
    std::vector<int32_t> ordinal(size_t(maxGroup) + 1, 0);
    int32_t next = 0;
    for (uint32_t i : byName) {
        int32_t& o = ordinal[size_t(records[i].Group)];
        if (o == 0) o = ++next;
    }
    std::vector<uint32_t> start(size_t(next) + 2, 0);
    for (uint32_t i : byName) ++start[size_t(ordinal[size_t(records[i].Group)]) + 1];
    for (size_t o = 1; o < start.size(); ++o) start[o] += start[o - 1];
    std::vector<TResultEntry> entries(byName.size());
    for (uint32_t i : byName) {
        const int32_t o = ordinal[size_t(records[i].Group)];
        entries[start[size_t(o)]++] = TResultEntry{&records[i], o};
    }
    return entries;
}

std::vector<TResultRow> BuildResultRows(TUpThreadList& list) {
    auto records = list.LockList();
    std::vector<TResultRow> rows;
    for (const TResultEntry& entry : OrderResultRecords(records)) {
        const TFileItem& item = *entry.Item;
        TResultRow row;
        row.Name = item.Name;
        row.Path = item.Path();
        row.Size = item.Size;
        row.LastWrite = item.LastWrite;
        row.Crc = item.Crc;
        row.CrcText = CrcToText(item.Crc);
        row.Data = entry.Data;
        row.Device = records.DeviceOf(item.Device);
        row.Inode = item.Inode;
        row.StatusChange = item.StatusChange;
        row.FolderDevice = item.Folder->Device;
        row.FolderInode = item.Folder->Inode;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace twinfold
