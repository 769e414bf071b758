// SPDX-License-Identifier: MIT
// The marked rows as a list of files: the window's "Save to list" and twinfold-cli
// --print-marked write it alike.
#pragma once

#include <vector>

#include "engine/result_rows.h"
#include "operations/group_list_writer.h"

namespace twinfold {

// Each marked row's path in list order, with a group separator in front of a marked row when
// a group border (a change of the group ordinal's parity) lies between it and the previous
// marked row, or the top of the list. False when nothing is marked.
bool WriteMarkedRows(const std::vector<TResultRow>& rows, TGroupListWriter& writer);

}  // namespace twinfold
