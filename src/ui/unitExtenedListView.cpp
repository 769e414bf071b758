// SPDX-License-Identifier: MIT
// Columns, selection and colours of the results list.
#include "ui/unitExtenedListView.h"

#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <algorithm>

#include "engine/result_rows.h"

namespace twinfold {

namespace {
// Shows the model's rows as a flat table with one selectable row and answers queries about which
// rows and groups are marked. Changes of selection, current row or row order run through
// UpdateHighlight, which hands row numbers to the model for colouring. Right presses and the
// keyboard requests both end in ShowShellMenu, where FShellMenu bars a second menu while one is
// open. The mark queries call FlushRemovals before they read, so a row number obtained before such
// a query may not fit afterwards.
constexpr int kColumnWidths[TResultsModel::kColumnCount - 1] = {200, 140, 65, 65};
constexpr int kDateColumn = 1;
// Has no entry in kColumnWidths, whose last index is 3.
constexpr int kLocationColumn = 4;

// Calls visit(begin, end, complete) for each group (a run of rows with equal Data) in list
// order, complete when all its rows are marked, until visit returns false.
template <class Visit>
void ForEachGroup(const TResultsModel& items, Visit visit) {
    // The loop header has no increment because the inner loop moves i; it advances at least once,
    // since a row always matches its own group. Data 1, 1, 2 with only the first two rows marked
    // gives visit(0, 2, true) and then visit(2, 3, false).
    for (int i = 0, count = items.Count(); i < count;) {
        const int begin = i, group = items.Item(i).Data;
        bool complete = true;
        for (; i < count && items.Item(i).Data == group; ++i)
            complete = complete && items.Item(i).Checked;
        if (!visit(begin, i, complete)) return;
    }
}

// Two copies differ at the end of their folders, so long folders lose their middle.
class TMiddleElisionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call so that nothing in it can replace the mode.
        option->textElideMode = Qt::ElideMiddle;
    }
};
}  // namespace

TExtendedListView::TExtendedListView(QWidget* owner)
    : QTreeView(owner), FItems(new TResultsModel(this)) {
    // Comes first because column widths need the model's sections and selectionModel() below must
    // return the object created here.
    setModel(FItems);
    // A flat table: uniform rows keep scrolling fast with hundreds of thousands of rows.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    // The last column takes the width that is left, so it is not given one here.
    for (int column = 0; column + 1 < TResultsModel::kColumnCount; ++column)
        setColumnWidth(column, kColumnWidths[column]);
    // The parent matters: the view uses the delegate but does not take ownership of it.
    setItemDelegateForColumn(kLocationColumn, new TMiddleElisionDelegate(this));
    connect(FItems, &QAbstractItemModel::headerDataChanged, this,
            &TExtendedListView::FitDateCaption);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    // The same green that results_model.cpp gives the selected row's background, so the style's
    // own highlight does not clash with it.
    colours.setColor(QPalette::Highlight, QColor(0, 128, 0));
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TExtendedListView::UpdateHighlight);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TExtendedListView::UpdateHighlight);
    // The selection model clears itself silently on a reset, and rows may change their numbers in
    // a layout change, so the selection signals alone would leave stale highlights.
    connect(FItems, &QAbstractItemModel::modelReset, this, &TExtendedListView::UpdateHighlight);
    connect(FItems, &QAbstractItemModel::layoutChanged, this, &TExtendedListView::UpdateHighlight);
}

int TExtendedListView::ItemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection means there is at most one row in the list.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TExtendedListView::SetItemIndex(int index) {
    if (index < 0 || index >= FItems->Count()) {
        // The current row survives this, so it can still be drawn as the focused row.
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(
        FItems->index(index, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TExtendedListView::GetSelectedFile(std::string& folder, std::string& name) const {
    int index = ItemIndex();
    if (index < 0 || index >= FItems->Count()) {
        folder.clear();
        name.clear();
        return false;
    }
    folder = FItems->Item(index).SubItems[3];
    name = FItems->Item(index).Caption;
    return true;
}

void TExtendedListView::mousePressEvent(QMouseEvent* event) {
    // The press selects the row under the pointer first, as a click on a list does.
    QTreeView::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // Runs after the base class has moved the selection, because ListMouseDown takes the file from
    // the selected row and not from the coordinates.
    ListMouseDown(event->buttons(), at.x(), at.y());
}

void TExtendedListView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse opens the menu at the press; a keyboard's request opens it at the row.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) ShowShellMenuAtSelection();
}

void TExtendedListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        ShowShellMenuAtSelection();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TExtendedListView::ShowShellMenuAtSelection() {
    std::string folder, name;
    if (!GetSelectedFile(folder, name)) return;
    const QRect row = visualRect(FItems->index(ItemIndex(), 0));
    // Places the menu slightly inside the row's left edge and at its bottom, so the row itself
    // stays visible.
    ShowShellMenu(folder, name, row.left() + 20, row.bottom());
}

void TExtendedListView::ListMouseDown(Qt::MouseButtons buttons, int x, int y) {
    if (!(buttons & Qt::RightButton)) return;
    std::string folder, name;
    if (GetSelectedFile(folder, name)) ShowShellMenu(folder, name, x, y);
}

void TExtendedListView::ShowShellMenu(const std::string& folder, const std::string& name, int x,
                                      int y) {
    // The menu is refused when nobody could carry out the choice or when one is already showing.
    if (!FFileMenuHandlers.Run || FShellMenu != nullptr) return;
    const std::string path = folder + name;
    struct stat status {};
    // A file that has disappeared since the search gets no menu.
    if (stat(path.c_str(), &status) != 0) return;
    std::vector<TApplicationEntry> applications;
    // This handler is optional; without it the menu is built from an empty application list.
    if (FFileMenuHandlers.ApplicationsFor) applications = FFileMenuHandlers.ApplicationsFor(path);
    TFileMenu menu(applications, this);
    FShellMenu = &menu;
    // Covers an exception from Choose, after which the pointer would outlive the local menu.
    auto release = qScopeGuard([this] { FShellMenu = nullptr; });
    const TFileMenuChoice choice = menu.Choose(viewport()->mapToGlobal(QPoint(x, y)));
    // The normal path clears the pointer earlier than the guard does, so the Run handler already
    // finds no open menu.
    FShellMenu = nullptr;
    if (choice.Command != TFileCommand::None) FFileMenuHandlers.Run(choice, folder, name);
}

// A translated caption can be longer than the column's width.
void TExtendedListView::FitDateCaption() {
    // With the width of 140, a caption needing 180 widens the column to 180, while one needing 90
    // leaves it at 140.
    setColumnWidth(kDateColumn,
                   std::max(kColumnWidths[kDateColumn], header()->sectionSizeHint(kDateColumn)));
}

bool TExtendedListView::GetFullyMarkedGroup(std::vector<std::string>& paths) {
    paths.clear();
    // Flushed before the walk, so that rows of removed files neither complete a group nor appear
    // in the paths.
    FItems->FlushRemovals();
    ForEachGroup(*FItems, [&](int begin, int end, bool complete) {
        if (!complete) return true;
        for (int i = begin; i < end; ++i) paths.push_back(FItems->Item(i).FullPath());
        return false;
    });
    return !paths.empty();
}

int TExtendedListView::CountFullyMarkedGroups() {
    FItems->FlushRemovals();
    int groups = 0;
    ForEachGroup(*FItems, [&](int, int, bool complete) {
        // The bool adds 1 for a complete group and 0 for another.
        groups += complete;
        return true;
    });
    return groups;
}

// The output lists run in parallel: entry n of paths, infos and identities describes the same row.
// Either pointer may be null when the caller does not need that list.
bool TExtendedListView::GetMarkedFiles(std::vector<std::string>& paths,
                                       std::vector<std::string>* infos, bool withSeparators,
                                       std::vector<TFileIdentity>* identities) {
    paths.clear();
    if (infos) infos->clear();
    if (identities) identities->clear();
    FItems->FlushRemovals();
    // Sized once: a list of a few hundred thousand rows would otherwise be copied as it grows.
    size_t marked = 0;
    for (int i = 0, count = FItems->Count(); i < count; ++i) marked += FItems->Item(i).Checked;
    // Separators are not counted here, so with them the lists may still grow past this size.
    paths.reserve(marked);
    if (infos) infos->reserve(marked);
    if (identities) identities->reserve(marked);
    bool borderPassed = false;
    for (int i = 0, count = FItems->Count(); i < count; ++i) {
        const TListItem& item = FItems->Item(i);
        // A border is seen as a change of parity, which relies on neighbouring groups having odd
        // and even numbers in turn. The flag stays set across unmarked rows: with Data 1, 1, 2, 3
        // and only the first and last rows marked, two borders are passed but one separator is
        // written.
        if (i > 0 && (item.Data & 1) != (FItems->Item(i - 1).Data & 1)) borderPassed = true;
        if (!item.Checked) continue;
        if (borderPassed && withSeparators) {
            paths.emplace_back(kGroupSeparatorLength, '-');
            // Empty entries keep these lists in step with the separator line in paths.
            if (infos) infos->emplace_back();
            if (identities) identities->emplace_back();
        }
        // Reset only after a marked row, so several borders in a gap count once.
        borderPassed = false;
        paths.push_back(item.FullPath());
        if (infos) {
            std::string& info = infos->emplace_back();
            info.reserve(8 + item.SubItems[0].size() + item.SubItems[1].size() +
                         item.SubItems[2].size());
            info.append("    ").append(item.SubItems[0]).append("  ").append(item.SubItems[1]);
            info.append("  ").append(item.SubItems[2]);
        }
        if (identities) identities->push_back(item.Identity);
    }
    // A separator is written only together with a marked row, so a list that is not empty holds at
    // least one file.
    return !paths.empty();
}

void TExtendedListView::UpdateHighlight() {
    QModelIndex current = selectionModel()->currentIndex();
    // The selected and the current row may differ, and either can be -1.
    FItems->SetHighlightedRows(ItemIndex(), current.isValid() ? current.row() : -1);
}

}  // namespace twinfold
