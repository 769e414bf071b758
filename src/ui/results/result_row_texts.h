// SPDX-License-Identifier: MIT
// The date and size texts of the results list's rows, made once when the rows arrive.
#pragma once

#include <vector>

#include "engine/result_rows.h"

namespace twinfold {

// Large lists are done as tasks of the program's arena: a search of a million files can leave
// two hundred thousand rows, and the date text is the costly part.
void FillRowTexts(std::vector<TResultRow>& rows);

}  // namespace twinfold
