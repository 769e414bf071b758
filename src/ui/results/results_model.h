// SPDX-License-Identifier: MIT
// The rows of the results list (TResultRow: one file of one group each, with its mark) and
// their columns (result_columns.h). A protected row shows a lock where its check box would be
// and its texts in bold, and is never marked, whatever asks. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/result_marking.h"
#include "engine/result_rows.h"

namespace twinfold {

class TResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TResultsModel(QObject* parent = nullptr);

    int Count() const { return int(FItems.size()); }
    const TResultRow& Item(int index) const { return FItems[size_t(index)]; }
    const std::vector<TResultRow>& Rows() const { return FItems; }

    // Replaces every row in one reset.
    void SetItems(std::vector<TResultRow> items);
    void Clear();

    void SetChecked(int index, bool checked);
    // Bulk changes announce one change for all rows: a rule's marks (result_marking.h), one
    // per row.
    void SetAllChecked(bool checked);
    void InvertChecked();
    void SetCheckedStates(const TMarks& states);
    // Which rows are protected, one flag per row; a row that becomes protected loses its mark.
    void SetProtection(const std::vector<bool>& protectedRows);

    // The marked rows and the bytes of their files, in one pass over the rows.
    struct TMarkedTotals {
        int Files = 0;
        int64_t Bytes = 0;
    };
    TMarkedTotals Marked() const;
    // How many rows are of empty files (one group, since they all have equal content).
    int EmptyFiles() const;
    // The marked rows of empty files, and taking their marks away.
    int MarkedEmptyFiles() const;
    void UnmarkEmptyFiles();

    // Rows of removed files leave in batches: MarkRemoved marks the first row, in list order,
    // whose full path equals the path byte for byte and that is not marked yet (found by a
    // path index, not a scan) and says whether there was one; FlushRemovals takes every
    // marked row out in one layout change that keeps the selection and the current row of
    // the rows that stay. Marks are dropped when the rows are replaced.
    bool MarkRemoved(const std::string& fullPath);
    bool FlushRemovals();
    // The rows of the file at fullPath (the same inode) take its new identity: an operation
    // changed what it knows it changed (a hard link, the file's status-change time), so that
    // the next operation does not take the row for a file changed since the search.
    void UpdateIdentity(const std::string& fullPath, const TFileIdentity& identity);
    // Groups left with a single row hold no copy any more: their rows leave, at once.
    void RemoveLoneRows();

    // Group ordinals 1, 2, 3 ... in list order again, after whole groups have gone.
    void Renumber();

    // The captions are the current language's: announces them after a language switch.
    void CaptionsChanged();

    // The rows drawn in the selection colour: the selected row and the focused row (-1: none).
    void SetHighlightedRows(int selectedRow, int focusedRow);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // Any mark was set or cleared (not when marked rows leave the list).
    void MarksChanged();

private:
    void AnnounceAllChecks();
    void AnnounceRowColour(int row);

    void BuildPathIndex();

    std::vector<TResultRow> FItems;
    // Rows keep the number they had when the rows were set (FIds, in list order), so that
    // the path index stays valid while rows leave.
    std::vector<uint32_t> FIds;
    std::vector<int> FRowOfId;         // -1 once the row has left
    std::vector<bool> FRemovalMarked;  // by id
    // The path index: a hash table of id + 1 (0 = free slot), and each id's path hash.
    std::vector<uint32_t> FPathSlots;
    std::vector<uint64_t> FPathHashOfId;
    int FPendingRemovals = 0;
    int FSelectedRow = -1;
    int FFocusedRow = -1;
};

}  // namespace twinfold
