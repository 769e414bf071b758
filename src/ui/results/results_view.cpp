// SPDX-License-Identifier: MIT
// Columns, selection and colours of the results list.
#include "ui/results/results_view.h"

#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <algorithm>

#include "engine/result_marking.h"
#include "operations/group_list_writer.h"
#include "operations/marked_list.h"
#include "operations/removal_requests.h"
#include "ui/results/result_columns.h"

namespace twinfold {

namespace {

// Two copies differ at the end of their folders, so long folders lose their middle.
class TMiddleElisionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option first, so the elide mode set here is the one used for
    // drawing.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};
}  // namespace

// Two numberings of rows meet in this class. The selection and the screen use rows of shown_,
// while ItemIndex, Taken and the calls to items_ use rows of the full list. An index must go
// through mapToSource or mapFromSource when it passes from one to the other.
TResultsView::TResultsView(QWidget* owner)
    : QTreeView(owner), items_(new TResultsModel(this)), shown_(new TShownResults(items_, this)) {
    setModel(shown_);
    // A flat table: uniform rows keep scrolling fast with hundreds of thousands of rows.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Qt's own sorting stays off because ColumnCaptionClicked chooses the order of whole groups.
    // The header only shows the indicator, and section -1 means none.
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header(), &QHeaderView::sectionClicked, this, &TResultsView::ColumnCaptionClicked);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    // The last column takes the width that is left, so it is not given one here.
    for (int column = 0; column < kResultColumnCount; ++column) {
        const TColumnDefinition& definition = ResultColumns()[size_t(column)];
        if (definition.Width > 0) setColumnWidth(column, definition.Width);
        if (definition.ElideInTheMiddle)
            setItemDelegateForColumn(column, new TMiddleElisionDelegate(this));
    }
    // A language switch reaches the view as this signal, sent by CaptionsChanged.
    connect(items_, &QAbstractItemModel::headerDataChanged, this, &TResultsView::FitDateCaption);

    // The list paints its own light group colours, so the base and the selection are fixed here
    // too and do not follow the desktop's theme.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Highlight, QColor(0, 128, 0));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);

    // The selection model is made by setModel, so these connections must come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TResultsView::UpdateHighlight);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TResultsView::UpdateHighlight);
    // Rows can also move or leave without a change of selection, and the highlighted row numbers
    // kept in items_ must then be worked out again.
    connect(shown_, &QAbstractItemModel::modelReset, this, &TResultsView::UpdateHighlight);
    connect(shown_, &QAbstractItemModel::layoutChanged, this, &TResultsView::UpdateHighlight);
    connect(shown_, &QAbstractItemModel::rowsRemoved, this, &TResultsView::UpdateHighlight);
}

int TResultsView::ItemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : shown_->mapToSource(rows.first()).row();
}

// Takes a row of the full list. One out of range, or one that has no place in shown_, clears the
// selection.
void TResultsView::SetItemIndex(int index) {
    const QModelIndex shown = index < 0 || index >= items_->Count()
                                  ? QModelIndex()
                                  : shown_->mapFromSource(items_->index(index, 0));
    if (!shown.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(
        shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TResultsView::SelectFirstShownRow() {
    if (shown_->rowCount() == 0) return;
    selectionModel()->setCurrentIndex(
        shown_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToTop();
}

// The direction of the indicator is read back from shown_, so it shows the order in force.
// TGroupOrder::List gives column -1, which takes the indicator away. The current row may have
// moved far, so it is scrolled into view again.
void TResultsView::SetGroupOrder(TGroupOrder order, bool descending) {
    shown_->SetOrder(order, descending);
    const int column = ColumnOfOrder(order);
    header()->setSortIndicator(column,
                               shown_->Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid()) scrollTo(current);
}

// Clicks on one caption go round three states: the order's first direction, the opposite one, then
// the list's own order. If StartsDescending is true for it, that is descending, ascending, list.
// Another caption starts again with its first direction.
void TResultsView::ColumnCaptionClicked(int column) {
    const TGroupOrder order = ResultColumns()[size_t(column)].Order;
    // The header moves its indicator to the clicked caption by itself. Setting the present order
    // again puts it back where it belongs.
    if (order == TGroupOrder::List) {
        SetGroupOrder(shown_->Order(), shown_->Descending());
        return;
    }
    const bool first = TShownResults::StartsDescending(order);
    if (shown_->Order() != order)
        SetGroupOrder(order, first);
    else if (shown_->Descending() == first)
        SetGroupOrder(order, !first);
    else
        SetGroupOrder(TGroupOrder::List, false);
}

// Without a selection both texts are emptied, so the caller does not go on with those of an
// earlier file.
bool TResultsView::GetSelectedFile(std::string& folder, std::string& name) const {
    int index = ItemIndex();
    if (index < 0 || index >= items_->Count()) {
        folder.clear();
        name.clear();
        return false;
    }
    folder = items_->Item(index).Folder;
    name = items_->Item(index).Name;
    return true;
}

void TResultsView::mousePressEvent(QMouseEvent* event) {
    // The press selects the row under the pointer first, as a click on a list does.
    QTreeView::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    ListMouseDown(event->buttons(), at.x(), at.y());
}

void TResultsView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse opens the menu at the press; a keyboard's request opens it at the row.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) ShowShellMenuAtSelection();
}

// Both keys are handled here and not passed on to the tree view. F10 counts only with Shift and no
// other modifier.
void TResultsView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        ShowShellMenuAtSelection();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TResultsView::ShowShellMenuAtSelection() {
    std::string folder, name;
    if (!GetSelectedFile(folder, name)) return;
    const QRect row = visualRect(shown_->mapFromSource(items_->index(ItemIndex(), 0)));
    ShowShellMenu(folder, name, row.left() + 20, row.bottom());
}

void TResultsView::ListMouseDown(Qt::MouseButtons buttons, int x, int y) {
    if (!(buttons & Qt::RightButton)) return;
    std::string folder, name;
    if (GetSelectedFile(folder, name)) ShowShellMenu(folder, name, x, y);
}

// At most one menu is open at a time: shellMenu_ is set while it is, and a further request then
// does nothing. Nor is there a menu when no Run handler is set or when stat cannot reach the file,
// for example because it has been deleted since the search.
void TResultsView::ShowShellMenu(const std::string& folder, const std::string& name, int x, int y) {
    if (!fileMenuHandlers_.Run || shellMenu_ != nullptr) return;
    const std::string path = folder + name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return;
    std::vector<TApplicationEntry> applications;
    if (fileMenuHandlers_.ApplicationsFor) applications = fileMenuHandlers_.ApplicationsFor(path);
    TFileMenu menu(applications, this);
    shellMenu_ = &menu;
    // Resets the pointer even if Choose throws, so that it never outlives the menu on the stack.
    // The normal path resets it before Run, so a handler may open a menu again.
    auto release = qScopeGuard([this] { shellMenu_ = nullptr; });
    const TFileMenuChoice choice = menu.Choose(viewport()->mapToGlobal(QPoint(x, y)));
    shellMenu_ = nullptr;
    if (choice.Command != TFileCommand::None) fileMenuHandlers_.Run(choice, folder, name);
}

// A translated caption can be longer than the column's width.
void TResultsView::FitDateCaption() {
    // The table's width is the minimum: with 140 there, a caption that needs 170 gets 170, and one
    // that needs 90 gets 140. A switch back to a shorter language therefore narrows the column
    // again.
    const int date = ColumnIndex(TResultColumn::Date);
    setColumnWidth(date,
                   std::max(ResultColumns()[size_t(date)].Width, header()->sectionSizeHint(date)));
}

// Finds a group that an operation would take whole, leaving no copy. One row that is unmarked or
// hidden by the filter clears a group of this. The flush comes first, since rows of files already
// removed would still count and row numbers change with it.
bool TResultsView::GetFullyMarkedGroup(std::vector<std::string>& paths) {
    paths.clear();
    items_->FlushRemovals();
    ForEachGroup(items_->Rows(), [&](size_t begin, size_t end, bool) {
        for (size_t i = begin; i < end; ++i)
            if (!Taken(i)) return true;
        for (size_t i = begin; i < end; ++i) paths.push_back(items_->Rows()[i].FullPath());
        return false;
    });
    return !paths.empty();
}

// Uses the same test as GetFullyMarkedGroup but goes through all groups; the inner loop stops at
// the first row that is not taken.
int TResultsView::CountFullyMarkedGroups() {
    items_->FlushRemovals();
    int groups = 0;
    ForEachGroup(items_->Rows(), [&](size_t begin, size_t end, bool) {
        bool whole = true;
        for (size_t i = begin; i < end && whole; ++i) whole = Taken(i);
        groups += whole;
        return true;
    });
    return groups;
}

// The requests are made from the full list, with Taken leaving out marked rows that the filter
// hides. Returns false when nothing is left to do.
bool TResultsView::GetMarkedFiles(std::vector<TFileRequest>& requests) {
    items_->FlushRemovals();
    requests = MarkedFileRequests(items_->Rows(), [this](size_t row) { return Taken(row); });
    return !requests.empty();
}

bool TResultsView::GetRemovalRequests(TOperationRequest& request, bool skipWholeGroups) {
    items_->FlushRemovals();
    return TakeMarkedRows(
        request, items_->Rows(), [this](size_t row) { return Taken(row); }, skipWholeGroups);
}

bool TResultsView::WriteMarkedFiles(TGroupListWriter& writer) {
    items_->FlushRemovals();
    return WriteMarkedRows(items_->ShownRows(), writer);
}

// Writes the shown rows, marked or not, each with its mark. A new group starts where the number
// differs from the row before, so groups 1, 1, 3 give one NextGroup, before the third row, and a
// group hidden entirely leaves no empty one behind.
void TResultsView::WriteRows(TGroupListWriter& writer) {
    items_->FlushRemovals();
    const std::vector<TResultRow>& rows = items_->ShownRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const TResultRow& row = rows[i];
        if (i > 0 && row.Group != rows[i - 1].Group) writer.NextGroup();
        writer.AddFile({row.Folder, row.Name, row.Size(), row.LastWrite(), row.Crc, row.Checked});
    }
}

// The selected row and the current row can differ, for instance after the selection was cleared,
// so both are passed on, as rows of the full list.
void TResultsView::UpdateHighlight() {
    const QModelIndex current = shown_->mapToSource(selectionModel()->currentIndex());
    items_->SetHighlightedRows(ItemIndex(), current.isValid() ? current.row() : -1);
}

// The one test of what an operation may touch: marked and shown. The row is one of the full list
// and must be in range.
bool TResultsView::Taken(size_t row) const {
    return items_->Rows()[row].Checked && items_->IsShown(int(row));
}

}  // namespace twinfold
