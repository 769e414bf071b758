// SPDX-License-Identifier: MIT
// The columns of the results list, in one table: the model takes each column's text from
// it, the view its width and alignment, the language switch its caption. A new column is a
// new line of the table (and, where the row lacks it, a field of TResultRow).
#pragma once

#include <Qt>
#include <iterator>
#include <span>
#include <string>

#include "engine/result_rows.h"
#include "i18n/phrase_ids.h"
#include "ui/results/shown_results.h"

namespace twinfold {

enum class TResultColumn { Name, Date, Size, Crc, Location };

struct TColumnDefinition {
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

namespace columns {

inline const std::string& NameOf(const TResultRow& row) { return row.Name; }
inline const std::string& DateOf(const TResultRow& row) { return row.DateText; }
inline const std::string& SizeOf(const TResultRow& row) { return row.SizeText; }
inline const std::string& CrcOf(const TResultRow& row) { return row.CrcText; }
inline const std::string& FolderOf(const TResultRow& row) { return row.Folder; }

inline constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
// Sizes stand under each other by their last digit, so their magnitudes can be compared.
inline constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// The column table, in display order: a new column is its value in TResultColumn and its row
// here.
inline const TColumnDefinition kResultColumns[] = {
    {TResultColumn::Name, TPhraseId::NameColumn, 200, kLeft, NameOf, false, TGroupOrder::Name},
    {TResultColumn::Date, TPhraseId::DateColumn, 140, kLeft, DateOf, false, TGroupOrder::Date},
    {TResultColumn::Size, TPhraseId::SizeColumn, 65, kRight, SizeOf, false, TGroupOrder::Size},
    // The groups' checksums say nothing about them.
    {TResultColumn::Crc, TPhraseId::CrcColumn, 65, kLeft, CrcOf, false, TGroupOrder::List},
    {TResultColumn::Location, TPhraseId::LocationColumn, 0, kLeft, FolderOf, true,
     TGroupOrder::Folder},
};

}  // namespace columns

inline constexpr int kResultColumnCount = int(std::size(columns::kResultColumns));

// In display order; a column's index in the list is its place here.
std::span<const TColumnDefinition> ResultColumns();
// The column that shows an order of the groups, or -1.
int ColumnOfOrder(TGroupOrder order);

int ColumnIndex(TResultColumn column);

}  // namespace twinfold
