// SPDX-License-Identifier: MIT
// The rows of the results list: one file of one group each, with its mark. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "operations/file_identity.h"

namespace twinfold {

// One row: Caption is the file name, SubItems are the date text, the size text, the CRC
// text and the folder (ending with "/"); the full path is SubItems[3] + Caption. Data is the
// group ordinal, so its parity alternates from group to group. Identity is what the search
// saw of the file and its folder, so that a removal can refuse a file that changed since.
struct TListItem {
    std::string Caption;
    std::array<std::string, 4> SubItems;
    int Data = 0;
    bool Checked = false;
    TFileIdentity Identity;

    // The folder, with "/" added when it lacks one, followed by the name.
    std::string FullPath() const {
        const std::string& folder = SubItems[3];
        return !folder.empty() && folder.back() == '/' ? folder + Caption : folder + '/' + Caption;
    }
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

    // Rows of removed files leave in batches: MarkRemoved marks the first row, in list order,
    // whose full path equals the path byte for byte and that is not marked yet (found by a
    // path index, not a scan) and says whether there was one; FlushRemovals takes every
    // marked row out in one layout change that keeps the selection and the current row of
    // the rows that stay. Marks are dropped when the rows are replaced.
    bool MarkRemoved(const std::string& fullPath);
    bool FlushRemovals();
    int PendingRemovals() const { return FPendingRemovals; }

    // Group ordinals 1, 2, 3 ... in list order again, after whole groups have gone.
    void Renumber();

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

    void BuildPathIndex();

    std::vector<TListItem> FItems;
    // Rows keep the number they had when the rows were set (FIds, in list order), so that
    // the path index stays valid while rows leave.
    std::vector<uint32_t> FIds;
    std::vector<int> FRowOfId;         // -1 once the row has left
    std::vector<bool> FRemovalMarked;  // by id
    // The path index: a hash table of id + 1 (0 = free slot), and each id's path hash.
    std::vector<uint32_t> FPathSlots;
    std::vector<uint64_t> FPathHashOfId;
    int FPendingRemovals = 0;
    QStringList FCaptions;
    int FSelectedRow = -1;
    int FFocusedRow = -1;
};

}  // namespace twinfold
