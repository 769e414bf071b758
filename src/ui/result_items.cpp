// SPDX-License-Identifier: MIT
// Builds the list rows as tasks of the program's arena: the date text is the costly part.
#include "ui/result_items.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "platform/task_arena.h"
#include "support/functions.h"

namespace twinfold {

namespace {

constexpr size_t kRowsPerTask = 4096;

void MakeItems(std::vector<TResultRow>& rows, std::vector<TListItem>& items, size_t begin,
               size_t end) {
    for (size_t i = begin; i < end; ++i) {
        TResultRow& row = rows[i];
        TListItem& item = items[i];
        item.Caption = std::move(row.Name);
        item.SubItems = {FileTimeToText(row.LastWrite), FormatFileSize(row.Size),
                         std::move(row.CrcText), std::move(row.Path)};
        item.Data = row.Data;
        item.Identity = {row.Device,       row.Inode,        row.Size,       row.LastWrite,
                         row.StatusChange, row.FolderDevice, row.FolderInode};
    }
}

}  // namespace

std::vector<TListItem> MakeListItems(std::vector<TResultRow> rows) {
    std::vector<TListItem> items(rows.size());
    if (rows.size() <= kRowsPerTask) {
        MakeItems(rows, items, 0, rows.size());
        return items;
    }
    // An exception in a task (out of memory) reaches the caller here.
    RunIsolated([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, rows.size(), kRowsPerTask),
                          [&](const tbb::blocked_range<size_t>& range) {
                              MakeItems(rows, items, range.begin(), range.end());
                          });
    });
    return items;
}

}  // namespace twinfold
