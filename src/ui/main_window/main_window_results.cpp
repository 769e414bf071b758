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
#include "ui/main_window/main_window.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {
// Rows up to which the list is filtered at each key.
constexpr int kFilterAtOnceRows = 20000;
constexpr int kFilterPauseMs = 200;
}  // namespace

void TMainWindow::CreateResultsFilter(QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(6);
    resultsFilterEdit_ = new QLineEdit(resultsBox_);
    resultsFilterEdit_->setObjectName("edResultsFilter");
    resultsFilterEdit_->setClearButtonEnabled(true);
    resultsFilterEdit_->installEventFilter(this);
    shownFilesLabel_ = new QLabel(resultsBox_);
    shownFilesLabel_->setObjectName("lblShownFiles");
    shownFilesLabel_->hide();
    row->addWidget(resultsFilterEdit_, 1);
    row->addWidget(shownFilesLabel_);
    layout->addLayout(row);

    filterTimer_ = new QTimer(this);
    filterTimer_->setSingleShot(true);
    connect(filterTimer_, &QTimer::timeout, this, &TMainWindow::ApplyResultsFilter);
    connect(resultsFilterEdit_, &QLineEdit::textChanged, this, [this] {
        filterTimer_->start(resultsView_->Items().Count() > kFilterAtOnceRows ? kFilterPauseMs : 0);
    });
    connect(&resultsView_->Items(), &TResultsModel::modelReset, this, &TMainWindow::ShowShownFiles);
    connect(&resultsView_->Items(), &TResultsModel::layoutChanged, this,
            &TMainWindow::ShowShownFiles);
    connect(&resultsView_->Shown(), &TShownResults::OrderChanged, this,
            &TMainWindow::UpdateCommands);
    // The header's own menu: the groups' orders, "Number of files" among them.
    QHeaderView* header = resultsView_->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](QPoint at) {
        if (QMenu* orders = Menu("mnuSortGroups")) {
            UpdateCommands();
            orders->popup(header->mapToGlobal(at));
        }
    });
}

void TMainWindow::ApplyResultsFilter() {
    filterTimer_->stop();
    const QString text = resultsFilterEdit_->text();
    TResultsModel& items = resultsView_->Items();
    if (!folderFilter_.empty() && text == folderFilterText_) {
        items.SetFilterText({});
        items.SetFolderFilter(folderFilter_);
    } else {
        folderFilter_.clear();
        folderFilterText_.clear();
        items.SetFolderFilter({});
        items.SetFilterText(text);
    }
    ShowShownFiles();
}

void TMainWindow::ShowShownFiles() {
    const TResultsModel& items = resultsView_->Items();
    shownFilesLabel_->setVisible(items.Filtering());
    if (items.Filtering())
        shownFilesLabel_->setText(
            PhraseWith(TPhraseId::FilesShown,
                       {std::to_string(items.ShownCount()), std::to_string(items.Count())}));
}

bool TMainWindow::FilterBoxKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Escape empties the box first (before the window's Escape, which stops a search).
    if (key.key() == Qt::Key_Escape && !resultsFilterEdit_->text().isEmpty()) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return false;
        }
        resultsFilterEdit_->clear();
        ApplyResultsFilter();
        return true;
    }
    // Enter and the arrow down go to the list, at once filtered.
    if (event->type() == QEvent::KeyPress &&
        (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Down)) {
        ApplyResultsFilter();
        resultsView_->setFocus();
        if (resultsView_->ItemIndex() < 0) resultsView_->SelectFirstShownRow();
        return true;
    }
    return false;
}

void TMainWindow::OnFilterResults() {
    resultsFilterEdit_->setFocus(Qt::ShortcutFocusReason);
    resultsFilterEdit_->selectAll();
}

void TMainWindow::OnSortGroups(TGroupOrder order) {
    const TShownResults& shown = resultsView_->Shown();
    // The order that is on already turns the other way round.
    const bool descending =
        shown.Order() == order ? !shown.Descending() : TShownResults::StartsDescending(order);
    resultsView_->SetGroupOrder(order, descending);
}

TGroupOrder TMainWindow::GroupOrder() const {
    // The menus are made before the list.
    return resultsView_ ? resultsView_->Shown().Order() : TGroupOrder::List;
}

bool TMainWindow::AskAboutHiddenMarks() {
    const TResultsModel& items = resultsView_->Items();
    if (!items.Filtering()) return true;
    const int shown = items.MarkedShown().Files;
    const int hidden = items.Marked().Files - shown;
    if (hidden == 0) return true;
    return dialogs_->MessageBox(this,
                                PhraseWith(TPhraseId::HiddenMarksQuestion,
                                           {std::to_string(shown), std::to_string(hidden)}),
                                Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
}

}  // namespace twinfold
