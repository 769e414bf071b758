// SPDX-License-Identifier: MIT
// The rows of the results list (TResultRow: one file of one group each, with its mark) and
// their columns (result_columns.h). A protected row shows a lock where its check box would be
// and its texts in bold, and is never marked, whatever asks. The rows keep the list's order;
// the filter of the list says here which rows are shown, and the marking commands and the
// operations take only those while it is on (the view's TShownResults shows them, in its
// order). Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QBrush>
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

    int Count() const { return int(items_.size()); }
    const TResultRow& Item(int index) const { return items_[size_t(index)]; }
    const std::vector<TResultRow>& Rows() const { return items_; }

    // Replaces every row in one reset.
    void SetItems(std::vector<TResultRow> items);
    void Clear();

    // The filter: a row is shown when its full path, as the list shows it, holds text (case
    // ignored, no wildcards). An empty text shows every row; new rows are filtered too.
    void SetFilterText(const QString& text);
    const QString& FilterText() const { return filterText_; }
    // The folders view's "Show its files": only rows in folder's subtree (a folder ending
    // with "/", compared byte for byte), and of them those the text lets through; empty:
    // every folder.
    void SetFolderFilter(const std::string& folder);
    const std::string& FolderFilter() const { return folderFilter_; }
    bool Filtering() const { return !filterText_.isEmpty() || !folderFilter_.empty(); }
    bool IsShown(int row) const { return shown_.empty() || shown_[size_t(row)]; }
    int ShownCount() const;

    // A row's number since the rows were set: it stays while other rows leave.
    uint32_t RowId(int row) const { return ids_[size_t(row)]; }
    // Changes whenever the rows are replaced (ids then start again).
    uint64_t Generation() const { return generation_; }

    void SetChecked(int index, bool checked);
    // Bulk changes announce one change for all rows: a rule's marks (result_marking.h), one
    // per row. SetAllChecked and InvertChecked change the shown rows only.
    void SetAllChecked(bool checked);
    void InvertChecked();
    void SetCheckedStates(const TMarks& states);
    // The shown rows in list order (every row while no filter is on), for a marking rule that
    // is to see them as the whole list; the reference is valid until the rows or the filter
    // change. SetShownCheckedStates takes one mark per shown row; hidden rows keep theirs.
    const std::vector<TResultRow>& ShownRows();
    void SetShownCheckedStates(const TMarks& shownStates);
    // Which rows are protected, one flag per row; a row that becomes protected loses its mark.
    void SetProtection(const std::vector<bool>& protectedRows);

    // The marked rows and the bytes of their files, in one pass over the rows.
    struct TMarkedTotals {
        int Files = 0;
        int64_t Bytes = 0;
    };
    TMarkedTotals Marked() const;
    // The same of the shown rows: what an operation takes.
    TMarkedTotals MarkedShown() const;
    // How many rows are of empty files (one group, since they all have equal content).
    int EmptyFiles() const;
    // The shown marked rows of empty files, and taking their marks away.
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
    bool IsHighlighted(int row) const { return row == selectedRow_ || row == focusedRow_; }
    // The background of a row: the selection colour, or its group's colour, which alternates
    // from group to group in the order shown.
    static QBrush Background(bool highlighted, bool oddGroup);
    // The text colour that reads on that background.
    static QBrush Foreground(bool highlighted);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // Any mark was set or cleared (not when marked rows leave the list).
    void MarksChanged();
    // The filter text changed: other rows are shown.
    void FilterChanged();

private:
    void AnnounceAllChecks();
    void AnnounceRowColour(int row);

    void BuildPathIndex();
    void ApplyFilter();

    std::vector<TResultRow> items_;
    // Rows keep the number they had when the rows were set (ids_, in list order), so that
    // the path index stays valid while rows leave.
    std::vector<uint32_t> ids_;
    std::vector<int> rowOfId_;         // -1 once the row has left
    std::vector<bool> removalMarked_;  // by id
    // The path index: a hash table of id + 1 (0 = free slot), and each id's path hash.
    std::vector<uint32_t> pathSlots_;
    std::vector<uint64_t> pathHashOfId_;
    int pendingRemovals_ = 0;
    QString filterText_;
    std::string folderFilter_;
    std::vector<bool> shown_;  // by row; empty while no filter is on
    std::vector<TResultRow> shownRows_;
    uint64_t generation_ = 0;
    int selectedRow_ = -1;
    int focusedRow_ = -1;
};

}  // namespace twinfold
