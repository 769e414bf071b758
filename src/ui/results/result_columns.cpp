// SPDX-License-Identifier: MIT
// Looking columns up in the column table (result_columns.h).
#include "ui/results/result_columns.h"

namespace twinfold {

std::span<const TColumnDefinition> ResultColumns() { return columns::kResultColumns; }

int ColumnOfOrder(TGroupOrder order) {
    if (order == TGroupOrder::List) return -1;
    for (int i = 0; i < kResultColumnCount; ++i)
        if (columns::kResultColumns[i].Order == order) return i;
    return -1;
}

int ColumnIndex(TResultColumn column) {
    for (int i = 0; i < kResultColumnCount; ++i)
        if (columns::kResultColumns[i].Column == column) return i;
    return -1;
}

}  // namespace twinfold
