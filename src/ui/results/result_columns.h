// SPDX-License-Identifier: MIT
// The columns of the results list, in one table: the model takes each column's text from
// it, the view its width and alignment, the language switch its caption. A new column is a
// new line of the table (and, where the row lacks it, a field of TResultRow).
#pragma once

#include <Qt>
#include <span>
#include <string>

#include "engine/result_rows.h"
#include "i18n/phrase_ids.h"
#include "ui/results/shown_results.h"

namespace twinfold {

enum class TResultColumn { Name, Date, Size, Crc, Location };

struct TColumnSpec {
    TResultColumn Column;
    TPhraseId Caption;
    int Width;  // pixels; 0: the last column, which takes what is left
    Qt::Alignment Alignment;
    const std::string& (*Text)(const TResultRow& row);
    bool ElideInTheMiddle;  // long texts lose their middle (folders differ at their ends)
    // The order of the groups that a click on its caption chooses (and whose indicator it
    // shows); List: none, a click leaves the order as it is.
    TGroupOrder Order;
};

// In display order; a column's index in the list is its place here.
std::span<const TColumnSpec> ResultColumns();
// The column that shows an order of the groups, or -1.
int ColumnOfOrder(TGroupOrder order);
inline constexpr int kResultColumnCount = 5;

int ColumnIndex(TResultColumn column);

}  // namespace twinfold
