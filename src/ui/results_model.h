// SPDX-License-Identifier: MIT
// The rows of the results list: one file of one group each, with its mark. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

namespace twinfold {

// One row: Caption is the file name, SubItems are the date text, the size text, the CRC
// text and the folder (ending with "/"); the full path is SubItems[3] + Caption. Data is the
// group ordinal, so its parity alternates from group to group.
struct TListItem {
    std::string Caption;
    std::array<std::string, 4> SubItems;
    int Data = 0;
    bool Checked = false;

    std::string FullPath() const { return SubItems[3] + Caption; }
};

class TResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 5;

    explicit TResultsModel(QObject* parent = nullptr);

    int Count() const { return int(FItems.size()); }
    const TListItem& Item(int index) const { return FItems[size_t(index)]; }

    // Replaces every row in one reset.
    void SetItems(std::vector<TListItem> items);
    void Clear();

    void SetChecked(int index, bool checked);
    // Bulk changes announce one change for all rows.
    void SetAllChecked(bool checked);
    void InvertChecked();
    void SetCheckedStates(const std::vector<bool>& states);

    void SetColumnCaption(int column, const QString& caption);

    // The rows drawn in the selection colour: the selected row and the focused row (-1: none).
    void SetHighlightedRows(int selectedRow, int focusedRow);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void AnnounceAllChecks();
    void AnnounceRowColour(int row);

    std::vector<TListItem> FItems;
    QStringList FCaptions;
    int FSelectedRow = -1;
    int FFocusedRow = -1;
};

}  // namespace twinfold
