// SPDX-License-Identifier: MIT
// The filter box above the results and the order of their groups. The filter narrows what
// the list shows, and so what the marking commands and the operations take; marks of hidden
// rows stay. Typing waits a moment on a long list, so that each key does not filter it all.
#include <QBoxLayout>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include "ui/common/display_text.h"
#include "ui/main_window/main_form.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {
// Rows up to which the list is filtered at each key.
constexpr int kFilterAtOnceRows = 20000;
constexpr int kFilterPauseMs = 200;
}  // namespace

void TMainForm::CreateResultsFilter(QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(6);
    edResultsFilter = new QLineEdit(gbFiles);
    edResultsFilter->setObjectName("edResultsFilter");
    edResultsFilter->setClearButtonEnabled(true);
    edResultsFilter->installEventFilter(this);
    lblShownFiles = new QLabel(gbFiles);
    lblShownFiles->setObjectName("lblShownFiles");
    lblShownFiles->hide();
    row->addWidget(edResultsFilter, 1);
    row->addWidget(lblShownFiles);
    layout->addLayout(row);

    FFilterTimer = new QTimer(this);
    FFilterTimer->setSingleShot(true);
    connect(FFilterTimer, &QTimer::timeout, this, &TMainForm::ApplyResultsFilter);
    connect(edResultsFilter, &QLineEdit::textChanged, this, [this] {
        FFilterTimer->start(FResultsView->Items().Count() > kFilterAtOnceRows ? kFilterPauseMs : 0);
    });
    connect(&FResultsView->Items(), &TResultsModel::modelReset, this, &TMainForm::ShowShownFiles);
    connect(&FResultsView->Items(), &TResultsModel::layoutChanged, this,
            &TMainForm::ShowShownFiles);
    connect(&FResultsView->Shown(), &TShownResults::OrderChanged, this, &TMainForm::UpdateCommands);
    // The header's own menu: the groups' orders, "Number of files" among them.
    QHeaderView* header = FResultsView->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](QPoint at) {
        if (QMenu* orders = Menu("mnuSortGroups")) {
            UpdateCommands();
            orders->popup(header->mapToGlobal(at));
        }
    });
}

void TMainForm::ApplyResultsFilter() {
    FFilterTimer->stop();
    const QString text = edResultsFilter->text();
    TResultsModel& items = FResultsView->Items();
    if (!FFolderFilter.empty() && text == FFolderFilterText) {
        items.SetFilterText({});
        items.SetFolderFilter(FFolderFilter);
    } else {
        FFolderFilter.clear();
        FFolderFilterText.clear();
        items.SetFolderFilter({});
        items.SetFilterText(text);
    }
    ShowShownFiles();
}

void TMainForm::ShowShownFiles() {
    const TResultsModel& items = FResultsView->Items();
    lblShownFiles->setVisible(items.Filtering());
    if (items.Filtering())
        lblShownFiles->setText(
            PhraseWith(TPhraseId::FilesShown,
                       {std::to_string(items.ShownCount()), std::to_string(items.Count())}));
}

bool TMainForm::FilterBoxKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Escape empties the box first (before the window's Escape, which stops a search).
    if (key.key() == Qt::Key_Escape && !edResultsFilter->text().isEmpty()) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return false;
        }
        edResultsFilter->clear();
        ApplyResultsFilter();
        return true;
    }
    // Enter and the arrow down go to the list, at once filtered.
    if (event->type() == QEvent::KeyPress &&
        (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Down)) {
        ApplyResultsFilter();
        FResultsView->setFocus();
        if (FResultsView->ItemIndex() < 0) FResultsView->SelectFirstShownRow();
        return true;
    }
    return false;
}

void TMainForm::mnuFilterResultsClick() {
    edResultsFilter->setFocus(Qt::ShortcutFocusReason);
    edResultsFilter->selectAll();
}

void TMainForm::mnuSortGroupsClick(TGroupOrder order) {
    const TShownResults& shown = FResultsView->Shown();
    // The order that is on already turns the other way round.
    const bool descending =
        shown.Order() == order ? !shown.Descending() : TShownResults::StartsDescending(order);
    FResultsView->SetGroupOrder(order, descending);
}

TGroupOrder TMainForm::GroupOrder() const {
    // The menus are made before the list.
    return FResultsView ? FResultsView->Shown().Order() : TGroupOrder::List;
}

bool TMainForm::AskAboutHiddenMarks() {
    const TResultsModel& items = FResultsView->Items();
    if (!items.Filtering()) return true;
    const int shown = items.MarkedShown().Files;
    const int hidden = items.Marked().Files - shown;
    if (hidden == 0) return true;
    return FDialogs->MessageBox(this,
                                PhraseWith(TPhraseId::HiddenMarksQuestion,
                                           {std::to_string(shown), std::to_string(hidden)}),
                                Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
}

}  // namespace twinfold
