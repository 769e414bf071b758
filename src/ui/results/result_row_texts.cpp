// SPDX-License-Identifier: MIT
// Fills the row texts as tasks of the program's arena.
#include "ui/results/result_row_texts.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "platform/task_arena.h"
#include "support/size_and_time_texts.h"

namespace twinfold {

namespace {

constexpr size_t kRowsPerTask = 4096;

void FillTexts(std::vector<TResultRow>& rows, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        TResultRow& row = rows[i];
        row.DateText = FileTimeToText(row.LastWrite());
        row.SizeText = FormatFileSize(row.Size());
    }
}

}  // namespace

void FillRowTexts(std::vector<TResultRow>& rows) {
    if (rows.size() <= kRowsPerTask) {
        FillTexts(rows, 0, rows.size());
        return;
    }
    // An exception in a task (out of memory) reaches the caller here.
    RunIsolated([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, rows.size(), kRowsPerTask),
                          [&](const tbb::blocked_range<size_t>& range) {
                              FillTexts(rows, range.begin(), range.end());
                          });
    });
}

}  // namespace twinfold
