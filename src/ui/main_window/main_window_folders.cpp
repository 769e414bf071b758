// SPDX-License-Identifier: MIT
// The folders view beside the file list: switching between them, and the commands on a
// folder row. Its rows are made by the search's worker (main_window_search.cpp).
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

#include "engine/result_marking.h"
#include "ui/common/display_text.h"
#include "ui/main_window/main_window.h"
#include "ui/results/folders_view.h"
#include "ui/results/results_view.h"

namespace twinfold {

void TMainWindow::CreateFoldersView() {
    foldersView_ = new TFoldersView(resultsTabs_);
    resultsTabs_->addTab(foldersView_, QString());
    connect(resultsTabs_, &QTabWidget::currentChanged, this, &TMainWindow::UpdateCommands);
    connect(foldersView_->Table()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainWindow::UpdateCommands);
    connect(foldersView_->Table()->model(), &QAbstractItemModel::modelReset, this,
            &TMainWindow::UpdateCommands);
    connect(foldersView_, &TFoldersView::Activated, this, &TMainWindow::OnShowFolderFiles);
    connect(foldersView_, &TFoldersView::MenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = Menu("pmFolders")) {
            UpdateCommands();
            menu->exec(at);
        }
    });
}

bool TMainWindow::FoldersViewShown() const {
    return resultsTabs_ != nullptr && resultsTabs_->currentWidget() == foldersView_;
}

bool TMainWindow::FolderChosen() const {
    return FoldersViewShown() && !foldersView_->CurrentFolder().empty();
}

void TMainWindow::OnShowFilesView() {
    resultsTabs_->setCurrentIndex(0);
    resultsView_->setFocus(Qt::ShortcutFocusReason);
}

void TMainWindow::OnShowFoldersView() {
    resultsTabs_->setCurrentWidget(foldersView_);
    foldersView_->Table()->setFocus(Qt::ShortcutFocusReason);
}

void TMainWindow::OnMarkCopiesInFolder() {
    const std::string folder = foldersView_->CurrentFolder();
    TResultsModel& items = resultsView_->Items();
    if (folder.empty() || items.Count() == 0) return;
    items.FlushRemovals();
    // Over every row, whatever the filter shows: a copy outside the folder is one whether it
    // is shown or not, and "Show its files" hides them all.
    items.SetCheckedStates(MarkCopiesInFolder(items.Rows(), folder));
    ShowMarkedStatus();
}

void TMainWindow::OnShowFolderFiles() {
    const std::string folder = foldersView_->CurrentFolder();
    if (folder.empty()) return;
    // The box shows the folder; while it does, the list holds its subtree alone (not every
    // path that merely contains the text). Editing or clearing the box ends it.
    folderFilterText_ = DisplayText(folder);
    folderFilter_ = folder;
    resultsFilterEdit_->setText(folderFilterText_);
    ApplyResultsFilter();
    OnShowFilesView();
    if (resultsView_->ItemIndex() < 0) resultsView_->SelectFirstShownRow();
}

void TMainWindow::OnOpenFolder() {
    const std::string folder = foldersView_->CurrentFolder();
    if (!folder.empty()) ReportOpen(shell_->OpenFile(folder), folder, TPhraseId::FolderNotOpened);
}

void TMainWindow::OnShowFolderInFileManager() {
    const std::string folder = foldersView_->CurrentFolder();
    if (folder.empty()) return;
    // The folder selected in its parent; without a file manager on the bus, the folder itself.
    const std::string item = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    shell_->ShowItems(item, this, [this, folder](bool answered) {
        if (!answered) ReportOpen(shell_->OpenFile(folder), folder, TPhraseId::FolderNotOpened);
    });
}

void TMainWindow::ApplyFoldersPhrases() {
    resultsTabs_->setTabText(0, PlainPhrase(TPhraseId::FilesColumn));
    resultsTabs_->setTabText(resultsTabs_->indexOf(foldersView_),
                             PlainPhrase(TPhraseId::FoldersView));
    foldersView_->ApplyPhrases();
}

}  // namespace twinfold
