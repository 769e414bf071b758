// SPDX-License-Identifier: MIT
// The files an operation is asked to act on, made from the rows of the results: the marked
// rows that count (the window leaves out the rows its filter hides), each with the text the
// deletion log writes behind its path, and the copies of its group that stay.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/result_rows.h"
#include "operations/operation_request.h"

namespace twinfold {

// Whether the operation takes row i: marked, and shown where a filter is on. A row not taken
// counts as a copy that stays.
using TRowTaken = std::function<bool(size_t row)>;

// Four blanks, the date text, two blanks, the size text, two blanks, the CRC text.
std::string LogInfoOf(const TResultRow& row);

// For every row taken, in list order: its path, log text and what the search saw of it, with
// no group (KeptGroup -1).
std::vector<TFileRequest> MarkedFileRequests(const std::vector<TResultRow>& rows,
                                             const TRowTaken& taken);

// The request's files and kept copies for its kind: every row taken, in list order, with its
// group in KeptCopies (the group's rows not taken, protected ones too), which the worker looks
// at before the group's first file goes. The rows of a group taken whole get no group
// (KeptGroup -1), or are left out when skipWholeGroups. An operation that keeps every copy (a
// move) gets no kept copies. False when no file is left.
bool TakeMarkedRows(TOperationRequest& request, const std::vector<TResultRow>& rows,
                    const TRowTaken& taken, bool skipWholeGroups);

}  // namespace twinfold
