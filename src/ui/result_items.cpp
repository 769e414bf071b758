// SPDX-License-Identifier: MIT
// Builds the list rows in contiguous slices, one slice per helper thread.
#include "ui/result_items.h"

#include <algorithm>
#include <thread>

#include "platform/parallel_for.h"
#include "support/functions.h"

namespace twinfold {

namespace {

constexpr size_t kRowsPerHelper = 4096;
constexpr size_t kMaxHelpers = 8;

void MakeSlice(std::vector<TResultRow>& rows, std::vector<TListItem>& items, size_t begin,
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
    const size_t helpers = std::clamp<size_t>(
        rows.size() / kRowsPerHelper, 1, std::min<size_t>(kMaxHelpers, UsableProcessorCount()));
    const size_t slice = (rows.size() + helpers - 1) / helpers;
    std::vector<std::thread> threads;
    for (size_t h = 1; h < helpers; ++h)
        threads.emplace_back(MakeSlice, std::ref(rows), std::ref(items), h * slice,
                             std::min(rows.size(), (h + 1) * slice));
    MakeSlice(rows, items, 0, std::min(rows.size(), slice));
    for (std::thread& thread : threads) thread.join();
    return items;
}

}  // namespace twinfold
