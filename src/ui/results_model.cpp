// SPDX-License-Identifier: MIT
// Texts, marks and group colours of the result rows.
#include "ui/results_model.h"

#include <QBrush>
#include <QColor>

namespace twinfold {

namespace {
// Turns the stored rows into what a Qt view asks for: cell texts, a check mark in the first column
// and a background that follows the group number. SetItems replaces the rows in one reset; later
// changes to marks, captions or highlight store the new value first and then signal the cells
// concerned, because views read data() again in response. A tick made in the view arrives through
// setData and ends in SetChecked. The highlighted rows are held as plain row numbers, so whoever
// sets them must supply new ones when rows move.
const QColor kSelectedColour(0, 128, 0);
const QColor kOddGroupColour(0, 255, 0);
const QColor kEvenGroupColour(255, 255, 0);

QString Display(const std::string& text) {
    // Bytes that are not valid UTF-8 turn into replacement characters, so this text cannot be
    // converted back into a path.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
}  // namespace

TResultsModel::TResultsModel(QObject* parent)
    : QAbstractTableModel(parent),
      FCaptions{"Name", "Date of last modification", "Size", "CRC", "Location"} {}

void TResultsModel::SetItems(std::vector<TListItem> items) {
    beginResetModel();
    FItems = std::move(items);
    // The old numbers mean nothing for the new rows. They are dropped before endResetModel, whose
    // listeners may already set new ones.
    FSelectedRow = -1;
    FFocusedRow = -1;
    endResetModel();
}

void TResultsModel::Clear() { SetItems({}); }

void TResultsModel::SetChecked(int index, bool checked) {
    if (index < 0 || index >= Count() || FItems[size_t(index)].Checked == checked) return;
    FItems[size_t(index)].Checked = checked;
    QModelIndex cell = this->index(index, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
}

void TResultsModel::SetAllChecked(bool checked) {
    for (TListItem& item : FItems) item.Checked = checked;
    AnnounceAllChecks();
}

void TResultsModel::InvertChecked() {
    for (TListItem& item : FItems) item.Checked = !item.Checked;
    AnnounceAllChecks();
}

void TResultsModel::SetCheckedStates(const std::vector<bool>& states) {
    // With 3 states for 5 rows, the last two rows keep their marks; surplus states are ignored.
    size_t n = std::min(states.size(), FItems.size());
    for (size_t i = 0; i < n; ++i) FItems[i].Checked = states[i];
    AnnounceAllChecks();
}

void TResultsModel::AnnounceAllChecks() {
    // An empty list has no first or last cell to name in the signal.
    if (FItems.empty()) return;
    Q_EMIT dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
}

void TResultsModel::SetColumnCaption(int column, const QString& caption) {
    if (column < 0 || column >= kColumnCount) return;
    FCaptions[column] = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void TResultsModel::SetHighlightedRows(int selectedRow, int focusedRow) {
    int oldSelected = FSelectedRow, oldFocused = FFocusedRow;
    FSelectedRow = selectedRow;
    FFocusedRow = focusedRow;
    // The old rows are announced too, so that they return to their group colour. A move from row 3
    // to row 5 announces each of them twice, which merely repeats the repaint request.
    for (int row : {oldSelected, oldFocused, selectedRow, focusedRow}) AnnounceRowColour(row);
}

void TResultsModel::AnnounceRowColour(int row) {
    if (row < 0 || row >= Count()) return;
    Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1), {Qt::BackgroundRole});
}

int TResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const TListItem& item = FItems[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:  // the whole text of a cell that is cut
            // Column 0 is the caption, so the others are shifted by one: column 4 shows
            // SubItems[3].
            return Display(index.column() == 0 ? item.Caption
                                               : item.SubItems[size_t(index.column() - 1)]);
        case Qt::CheckStateRole:
            if (index.column() != 0) return {};
            return item.Checked ? Qt::Checked : Qt::Unchecked;
        case Qt::BackgroundRole:
            if (index.row() == FSelectedRow || index.row() == FFocusedRow)
                return QBrush(kSelectedColour);
            // Groups 1, 2, 3 come out green, yellow, green.
            return QBrush(item.Data % 2 != 0 ? kOddGroupColour : kEvenGroupColour);
        default:
            return {};
    }
}

bool TResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    // A partly checked value counts as unmarked.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount)
        return {};
    return FCaptions[section];
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

}  // namespace twinfold
