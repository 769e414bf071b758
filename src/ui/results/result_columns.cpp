// SPDX-License-Identifier: MIT
// The results list's column table.
#include "ui/results/result_columns.h"

namespace twinfold {
namespace {

const std::string& NameOf(const TResultRow& row) { return row.Name; }
const std::string& DateOf(const TResultRow& row) { return row.DateText; }
const std::string& SizeOf(const TResultRow& row) { return row.SizeText; }
const std::string& CrcOf(const TResultRow& row) { return row.CrcText; }
const std::string& FolderOf(const TResultRow& row) { return row.Folder; }

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
// Sizes stand under each other by their last digit, so their magnitudes can be compared.
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

const TColumnSpec kColumns[] = {
    {TResultColumn::Name, TPhraseId::NameColumn, 200, kLeft, NameOf, false, TGroupOrder::Name},
    {TResultColumn::Date, TPhraseId::DateColumn, 140, kLeft, DateOf, false, TGroupOrder::Date},
    {TResultColumn::Size, TPhraseId::SizeColumn, 65, kRight, SizeOf, false, TGroupOrder::Size},
    // The groups' checksums say nothing about them.
    {TResultColumn::Crc, TPhraseId::CrcColumn, 65, kLeft, CrcOf, false, TGroupOrder::List},
    {TResultColumn::Location, TPhraseId::LocationColumn, 0, kLeft, FolderOf, true,
     TGroupOrder::Folder},
};
static_assert(std::size(kColumns) == kResultColumnCount);

}  // namespace

std::span<const TColumnSpec> ResultColumns() { return kColumns; }

int ColumnOfOrder(TGroupOrder order) {
    if (order == TGroupOrder::List) return -1;
    for (int i = 0; i < kResultColumnCount; ++i)
        if (kColumns[i].Order == order) return i;
    return -1;
}

int ColumnIndex(TResultColumn column) {
    for (int i = 0; i < kResultColumnCount; ++i)
        if (kColumns[i].Column == column) return i;
    return -1;
}

}  // namespace twinfold
