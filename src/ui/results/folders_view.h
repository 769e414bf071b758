// SPDX-License-Identifier: MIT
// The "Folders" view of a finished search: the listed folders of its folder figures
// (folder_figures.h), one row each, with their kind, files, size, the share of their bytes
// with a copy outside (drawn as a bar) and where the copies are. Sortable by every column,
// the largest first at the start. The rows are made on the search's worker (MakeFolderRows)
// and own their paths, so they outlive the search. Main thread only, but MakeFolderRows.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/folder_figures.h"

class QLabel;
class QSortFilterProxyModel;
class QStackedWidget;

namespace twinfold {

struct TFolderRow {
    std::string Path;  // ends with "/"
    TFolderKind Kind = TFolderKind::None;
    uint64_t Files = 0;
    uint64_t Bytes = 0;
    uint64_t BytesElsewhere = 0;
    std::vector<std::string> CopiesIn;
    size_t CopiesInMore = 0;
};

// The listed folders of report over tree, in the report's order.
std::vector<TFolderRow> MakeFolderRows(const TFolderTree& tree, const TFolderReport& report);

// The phrase of a kind ("Identical folders" ...).
QString FolderKindText(TFolderKind kind);

enum TFolderColumn {
    kFolderColumn,
    kKindColumn,
    kFilesColumn,
    kSizeColumn,
    kShareColumn,
    kCopiesColumn,
    kFolderColumnCount
};

class TFoldersModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // What the sorting compares: numbers as numbers.
    static constexpr int kSortRole = Qt::UserRole + 1;
    // The share of the bytes with a copy outside, 0 to 1.
    static constexpr int kShareRole = Qt::UserRole + 2;

    explicit TFoldersModel(QObject* parent = nullptr);

    void SetRows(std::vector<TFolderRow> rows);
    const std::vector<TFolderRow>& Rows() const { return rows_; }
    void CaptionsChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TFolderRow> rows_;
};

// Draws the share as a bar with its percentage on it.
class TShareBarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The view: the table, or a short text in its place while there is no folder to show or the
// rows are out of date.
class TFoldersView : public QWidget {
    Q_OBJECT

public:
    explicit TFoldersView(QWidget* parent = nullptr);

    // The rows of a new search: shown, largest first unless the user chose another order.
    // They reach the table when it is first shown or read: sorting many folders at the end
    // of every search would hold the window up while the file list is what it shows.
    void SetRows(std::vector<TFolderRow> rows);
    // The results no longer are those of a search with folders (a result file was opened).
    void Clear();
    // Files have left the list since the search: the figures are the search's.
    void SetStale();
    bool Stale() const { return stale_; }
    const std::vector<TFolderRow>& Rows() const {
        Flush();
        return model_->Rows();
    }
    QTableView* Table() const { return table_; }
    // The folder of the current row; empty when there is none.
    std::string CurrentFolder() const;
    // The current row's index in Rows(); -1 when there is none.
    int CurrentRow() const;
    // Makes the row at Rows()[index] current.
    void SetCurrentRow(int index);
    void ApplyPhrases();
    QLabel* Note() const { return note_; }

Q_SIGNALS:
    // Enter or a double click on a row.
    void Activated();
    void MenuRequested(const QPoint& globalPoint);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowNote();
    // The pending rows into the table.
    void Flush() const;

    TFoldersModel* model_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* note_ = nullptr;
    bool stale_ = false;
    mutable std::vector<TFolderRow> pending_;
    mutable bool hasPending_ = false;
};

}  // namespace twinfold
