// SPDX-License-Identifier: MIT
// Display order of the groups found: the grouped records by name (ties: the later record in
// the search list first), each group shown whole where its first member stands.
#include "engine/result_rows.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cstdio>

#include "engine/name_order.h"
#include "platform/task_arena.h"

namespace twinfold {
namespace {

constexpr size_t kRowsPerTask = 4096;
constexpr size_t kRecordsPerSlice = 65536;

}  // namespace

std::string CrcToText(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", unsigned(crc));
    return text;
}

std::vector<TResultEntry> OrderResultRecords(const TFileList::TLockedList& records) {
    // The grouped records by name; equal names: the later one in the search list first. By
    // their index and group, which is all that is kept of each while it is sorted: every look
    // at a record is a miss of the processor's caches, so the million records are looked at
    // once, in slices on several workers.
    struct TGrouped {
        uint32_t index;
        int32_t group;
    };
    const size_t slices = (records.Count() + kRecordsPerSlice - 1) / kRecordsPerSlice;
    std::vector<std::vector<TGrouped>> grouped(slices);
    auto scan = [&](size_t slice) {
        const size_t end = std::min(records.Count(), (slice + 1) * kRecordsPerSlice);
        for (size_t i = slice * kRecordsPerSlice; i < end; ++i) {
            if (records[i].Group != 0) grouped[slice].push_back({uint32_t(i), records[i].Group});
        }
    };
    if (slices < 2) {
        for (size_t slice = 0; slice < slices; ++slice) scan(slice);
    } else {
        RunIsolated([&] { tbb::parallel_for(size_t(0), slices, scan); });
    }
    std::vector<TGrouped> byName;
    size_t total = 0;
    for (const std::vector<TGrouped>& slice : grouped) total += slice.size();
    byName.reserve(total);
    int32_t maxGroup = 0;
    for (std::vector<TGrouped>& slice : grouped) {
        for (const TGrouped& g : slice) maxGroup = std::max(maxGroup, g.group);
        byName.insert(byName.end(), slice.begin(), slice.end());
        std::vector<TGrouped>().swap(slice);
    }
    SortByNameKeys(
        byName.begin(), byName.end(),
        [&](const TGrouped& g) { return records[g.index].Name.view(); },
        [](const TGrouped& a, const TGrouped& b) { return a.index > b.index; });

    // A group's ordinal is the rank of its first member in name order; the entries are placed
    // group by group (members in name order), counted first.
    std::vector<int32_t> ordinal(size_t(maxGroup) + 1, 0);
    int32_t next = 0;
    for (const TGrouped& g : byName) {
        int32_t& o = ordinal[size_t(g.group)];
        if (o == 0) o = ++next;
    }
    std::vector<uint32_t> start(size_t(next) + 2, 0);
    for (const TGrouped& g : byName) ++start[size_t(ordinal[size_t(g.group)]) + 1];
    for (size_t o = 1; o < start.size(); ++o) start[o] += start[o - 1];
    std::vector<TResultEntry> entries(byName.size());
    for (const TGrouped& g : byName) {
        const int32_t o = ordinal[size_t(g.group)];
        entries[start[size_t(o)]++] = TResultEntry{&records[g.index], o};
    }
    return entries;
}

std::vector<TResultRow> BuildResultRows(TFileList& list) {
    auto records = list.LockList();
    const std::vector<TResultEntry> entries = OrderResultRecords(records);
    std::vector<TResultRow> rows(entries.size());
    auto make = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const TFileRecord& item = *entries[i].Item;
            TResultRow& row = rows[i];
            row.Name = item.Name;
            row.Folder = item.Path();
            row.Identity = {records.DeviceOf(item.Device),
                            item.Inode,
                            item.Size,
                            item.LastWrite,
                            item.StatusChange,
                            item.Folder->Device,
                            item.Folder->Inode};
            row.IsLink = item.IsLink();
            row.Crc = item.Crc;
            row.CrcText = CrcToText(item.Crc);
            row.Group = entries[i].Data;
        }
    };
    // A large result is made on several workers: it holds the search's end up.
    if (rows.size() < kRowsPerTask) {
        make(0, rows.size());
    } else {
        RunIsolated([&] {
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, rows.size(), kRowsPerTask),
                [&](const tbb::blocked_range<size_t>& range) { make(range.begin(), range.end()); });
        });
    }
    return rows;
}

TResultSummary SummarizeResults(const std::vector<TResultRow>& rows) {
    TResultSummary summary;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].Group != rows[i - 1].Group)
            ++summary.Groups;
        else
            summary.CopyBytes += rows[i].FreedBytes();
    }
    return summary;
}

}  // namespace twinfold
