// SPDX-License-Identifier: MIT
// The folders view: its rows, the share bar, the sorting and the note in the table's place.
#include "ui/results/folders_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStackedLayout>
#include <QStyleOptionProgressBar>

#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"

namespace twinfold {

// Turns a folder report into rows that own their texts, and shows them through a model, a sorting
// proxy and a table. The view keeps new rows in pending_ until it is shown or read; Flush then
// moves them into the model, and ShowNote decides whether the note, the table or both are visible.
// Row numbers given to or returned by the view are positions in the model, while the table works
// in sorted positions, so they pass through the proxy's mapping. The share column has its own
// delegate, which draws a bar from the model's share role.
std::vector<TFolderRow> MakeFolderRows(const TFolderTree& tree, const TFolderReport& report) {
    std::vector<TFolderRow> rows;
    rows.reserve(report.Listed.size());
    for (const TListedFolder& listed : report.Listed) {
        // The same number indexes the report's figures and the tree's nodes, so the report must
        // have been made over this very tree.
        const TFolderFigures& figures = report.Folders[listed.Folder];
        TFolderRow row;
        row.Path = tree.Nodes[listed.Folder].Path();
        row.Kind = listed.Kind;
        row.Files = figures.Files;
        row.Bytes = figures.Bytes;
        row.BytesElsewhere = figures.BytesElsewhere;
        for (uint32_t copy : listed.CopiesIn) row.CopiesIn.push_back(tree.Nodes[copy].Path());
        row.CopiesInMore = listed.CopiesInMore;
        rows.push_back(std::move(row));
    }
    return rows;
}

QString FolderKindText(TFolderKind kind) {
    switch (kind) {
        case TFolderKind::Identical:
            return Phrase(TPhraseId::IdenticalFoldersKind);
        case TFolderKind::SameContents:
            return Phrase(TPhraseId::SameContentsKind);
        case TFolderKind::AllElsewhere:
            return Phrase(TPhraseId::AllElsewhereKind);
        case TFolderKind::PartlyElsewhere:
            return Phrase(TPhraseId::PartlyElsewhereKind);
        // None has no phrase and gives an empty text.
        case TFolderKind::None:
            break;
    }
    return {};
}

namespace {

double ShareOf(const TFolderRow& row) {
    // A folder of zero bytes counts as share 0; the division would give NaN, which has no place in
    // a sort order.
    return row.Bytes == 0 ? 0.0 : double(row.BytesElsewhere) / double(row.Bytes);
}

// "82 %", rounded down so that 100 % means all.
QString ShareText(const TFolderRow& row) {
    if (row.Bytes == 0) return {};
    // The product is taken in long double, so a large byte count cannot overflow when multiplied
    // by 100. With 999 of 1000 bytes elsewhere the result is 99.9, shown as 99 %.
    return QString::number(unsigned(row.BytesElsewhere * 100.0L / row.Bytes)) + " %";
}

QString CopiesText(const TFolderRow& row) {
    QStringList paths;
    for (const std::string& path : row.CopiesIn) paths << DisplayText(path);
    QString text = paths.join("; ");
    // CopiesInMore counts folders beyond the listed paths. With two paths and 3 more, the text is
    // both paths and the phrase for 3, parted by "; "; without paths the phrase stands alone.
    if (row.CopiesInMore != 0)
        text += (text.isEmpty() ? "" : "; ") +
                PhraseWith(TPhraseId::AndInMoreFolders, {std::to_string(row.CopiesInMore)});
    return text;
}

}  // namespace

TFoldersModel::TFoldersModel(QObject* parent) : QAbstractTableModel(parent) {}

void TFoldersModel::SetRows(std::vector<TFolderRow> rows) {
    // The reset makes the proxy and the table drop their old indexes, the current row included,
    // which is why Flush chooses a current row afterwards.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TFoldersModel::CaptionsChanged() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kFolderColumnCount - 1);
    // The cells change too, since kinds and the "more folders" text are phrases. An empty model
    // has no last row to name, so it sends nothing.
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kFolderColumnCount - 1));
}

int TFoldersModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TFoldersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFolderColumnCount;
}

QVariant TFoldersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const TFolderRow& row = rows_[size_t(index.row())];
    const int column = index.column();
    if (role == kShareRole) return ShareOf(row);
    // Sort keys are raw values, not the shown texts: as texts, 10 files would come before 9.
    if (role == kSortRole) {
        switch (column) {
            case kFolderColumn:
                return DisplayText(row.Path);
            case kKindColumn:
                // Kinds sort in the order of the enum, whatever the language.
                return int(row.Kind);
            case kFilesColumn:
                return qulonglong(row.Files);
            case kSizeColumn:
                return qulonglong(row.Bytes);
            case kShareColumn:
                return ShareOf(row);
            case kCopiesColumn:
                return CopiesText(row);
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return column == kFilesColumn || column == kSizeColumn
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    // Tool tip and accessible text share the display texts below, so a path elided in its cell can
    // still be read whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole)
        return {};
    switch (column) {
        case kFolderColumn:
            return DisplayText(row.Path);
        case kKindColumn:
            return FolderKindText(row.Kind);
        case kFilesColumn:
            return QString::fromStdString(FormatGroupedNumber(row.Files));
        case kSizeColumn:
            return QString::fromStdString(SizeInWords(int64_t(row.Bytes)));
        case kShareColumn:
            // The cell has room for the percentage only; the other two roles add the column's name
            // and the size of the bytes elsewhere.
            if (role == Qt::DisplayRole) return ShareText(row);
            return PlainPhrase(TPhraseId::ShareColumn) + ": " + ShareText(row) + " (" +
                   DisplayText(SizeInWords(int64_t(row.BytesElsewhere))) + ")";
        case kCopiesColumn:
            return CopiesText(row);
    }
    return {};
}

QVariant TFoldersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Indexed by column number, so the order must follow TFolderColumn; a new column needs its
    // caption at the same position.
    static constexpr TPhraseId kCaptions[kFolderColumnCount] = {
        TPhraseId::FolderColumn,     TPhraseId::KindColumn,  TPhraseId::FilesColumn,
        TPhraseId::FolderSizeColumn, TPhraseId::ShareColumn, TPhraseId::CopiesInColumn};
    return section >= 0 && section < kFolderColumnCount ? PlainPhrase(kCaptions[section])
                                                        : QVariant();
}

void TShareBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Kept before item.text is cleared: the style would otherwise draw the percentage in the cell
    // as well as on the bar.
    const QString text = item.text;
    // The row's background and selection as the other cells have them, then the bar.
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    // A folder of zero bytes has no share text and gets no bar.
    if (text.isEmpty()) return;
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    bar.maximum = 1000;
    // The share of 0 to 1 is scaled to thousandths, finer than the text: 3 of 8 bytes is 0.375, so
    // the bar stands at 375 of 1000 while the text says 37 %.
    bar.progress = int(index.data(TFoldersModel::kShareRole).toDouble() * 1000);
    bar.text = text;
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = option.state | QStyle::State_Horizontal;
    bar.palette = option.palette;
    bar.fontMetrics = option.fontMetrics;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

namespace {

// A table that reports Enter through a callback. With a modifier held, or without a current row,
// the key keeps its usual meaning in QTableView.
class TFoldersTable : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> OnEnter;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier && currentIndex().isValid() && OnEnter) {
            OnEnter();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

}  // namespace

TFoldersView::TFoldersView(QWidget* parent) : QWidget(parent) {
    setObjectName("FFoldersView");
    model_ = new TFoldersModel(this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(TFoldersModel::kSortRole);
    sorted_->setSortLocaleAware(true);
    auto* table = new TFoldersTable(this);
    table->OnEnter = [this] { Q_EMIT Activated(); };
    table_ = table;
    table_->setObjectName("tvFolders");
    table_->setModel(sorted_);
    // The table does not take ownership of a column delegate, so the delegate is given the table
    // as its parent.
    table_->setItemDelegateForColumn(kShareColumn, new TShareBarDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(true);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(kFolderColumn, QHeaderView::Interactive);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->setColumnWidth(kFolderColumn, 260);
    table_->setColumnWidth(kShareColumn, 120);
    // The proxy keeps this order across model resets, so later rows are sorted by it or by what
    // the user has clicked since.
    table_->sortByColumn(kSizeColumn, Qt::DescendingOrder);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // A request away from any row still counts when there is a current row. The point is in
        // viewport coordinates, hence the viewport's mapping.
        if (table_->indexAt(at).isValid() || table_->currentIndex().isValid())
            Q_EMIT MenuRequested(table_->viewport()->mapToGlobal(at));
    });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this] { Q_EMIT Activated(); });
    note_ = new QLabel(this);
    note_->setObjectName("lblFoldersNote");
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(note_);
    layout->addWidget(table_, 1);
    setFocusProxy(table_);
    ShowNote();
}

void TFoldersView::SetRows(std::vector<TFolderRow> rows) {
    pending_ = std::move(rows);
    hasPending_ = true;
    stale_ = false;
    // A hidden view leaves the rows pending; showEvent or the first reader brings them in.
    if (isVisible()) Flush();
    ShowNote();
}

// Const because const readers such as Rows and CurrentRow must be able to bring the pending rows
// in first.
void TFoldersView::Flush() const {
    if (!hasPending_) return;
    // Cleared before the model changes, so a call back into the view from the signals that follow
    // returns at once and does not flush again.
    hasPending_ = false;
    model_->SetRows(std::move(pending_));
    pending_.clear();
    for (int column : {kKindColumn, kFilesColumn, kSizeColumn})
        table_->resizeColumnToContents(column);
    // Row 0 of the proxy is the first in sorted order, not the first of the report.
    if (model_->rowCount() > 0) table_->setCurrentIndex(sorted_->index(0, 0));
    // The table shows once it has rows.
    const_cast<TFoldersView*>(this)->ShowNote();
}

void TFoldersView::showEvent(QShowEvent* event) {
    Flush();
    QWidget::showEvent(event);
}

void TFoldersView::Clear() {
    // Pending rows go as well; otherwise the next show would bring back the rows of the search
    // being cleared.
    pending_.clear();
    hasPending_ = false;
    model_->SetRows({});
    stale_ = false;
    ShowNote();
}

void TFoldersView::SetStale() {
    // Rows() flushes, so rows still pending count here and are not missed; with no rows there is
    // nothing to be out of date.
    if (Rows().empty()) return;
    stale_ = true;
    ShowNote();
}

void TFoldersView::ApplyPhrases() {
    model_->CaptionsChanged();
    ShowNote();
}

void TFoldersView::ShowNote() {
    QString note;
    if (stale_) note = Phrase(TPhraseId::FoldersViewStale);
    // Pending rows decide while they wait, since the model still holds the previous ones. Stale
    // rows show the note above the table, current rows the table alone, and no rows the note
    // alone.
    const bool rows = hasPending_ ? !pending_.empty() : model_->rowCount() > 0;
    if (!stale_ && !rows) note = Phrase(TPhraseId::NoFoldersListed);
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    table_->setVisible(rows);
    table_->setAccessibleName(PlainPhrase(TPhraseId::FoldersView));
}

int TFoldersView::CurrentRow() const {
    // Must come first: before it, the table's current index would belong to the previous rows.
    Flush();
    const QModelIndex current = sorted_->mapToSource(table_->currentIndex());
    return current.isValid() ? current.row() : -1;
}

std::string TFoldersView::CurrentFolder() const {
    const int row = CurrentRow();
    return row < 0 ? std::string() : model_->Rows()[size_t(row)].Path;
}

void TFoldersView::SetCurrentRow(int index) {
    Flush();
    // The current cell is set in sorted terms: row 5 of Rows() may be the table's top row.
    table_->setCurrentIndex(sorted_->mapFromSource(model_->index(index, 0)));
}

}  // namespace twinfold
