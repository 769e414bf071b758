// SPDX-License-Identifier: MIT
// The results list's rows made from the display-ordered rows of a finished search, with
// their date and size texts.
#pragma once

#include <vector>

#include "engine/result_rows.h"
#include "ui/results_model.h"

namespace twinfold {

// Large lists are made as tasks of the program's arena: a search of a million files can leave
// two hundred thousand rows.
std::vector<TListItem> MakeListItems(std::vector<TResultRow> rows);

}  // namespace twinfold
