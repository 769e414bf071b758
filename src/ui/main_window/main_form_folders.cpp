// SPDX-License-Identifier: MIT
// The folders view beside the file list: switching between them, and the commands on a
// folder row. Its rows are made by the search's worker (main_form_search.cpp).
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

#include "engine/result_marking.h"
#include "ui/common/display_text.h"
#include "ui/main_window/main_form.h"
#include "ui/results/folders_view.h"
#include "ui/results/results_view.h"

namespace twinfold {

void TMainForm::CreateFoldersView() {
    FFoldersView = new TFoldersView(tbResults);
    tbResults->addTab(FFoldersView, QString());
    connect(tbResults, &QTabWidget::currentChanged, this, &TMainForm::UpdateCommands);
    connect(FFoldersView->Table()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TMainForm::UpdateCommands);
    connect(FFoldersView->Table()->model(), &QAbstractItemModel::modelReset, this,
            &TMainForm::UpdateCommands);
    connect(FFoldersView, &TFoldersView::Activated, this, &TMainForm::mnuShowFolderFilesClick);
    connect(FFoldersView, &TFoldersView::MenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = Menu("pmFolders")) {
            UpdateCommands();
            menu->exec(at);
        }
    });
}

bool TMainForm::FoldersViewShown() const {
    return tbResults != nullptr && tbResults->currentWidget() == FFoldersView;
}

bool TMainForm::FolderChosen() const {
    return FoldersViewShown() && !FFoldersView->CurrentFolder().empty();
}

void TMainForm::mnuFilesViewClick() {
    tbResults->setCurrentIndex(0);
    FResultsView->setFocus(Qt::ShortcutFocusReason);
}

void TMainForm::mnuFoldersViewClick() {
    tbResults->setCurrentWidget(FFoldersView);
    FFoldersView->Table()->setFocus(Qt::ShortcutFocusReason);
}

void TMainForm::mnuMarkCopiesInFolderClick() {
    const std::string folder = FFoldersView->CurrentFolder();
    TResultsModel& items = FResultsView->Items();
    if (folder.empty() || items.Count() == 0) return;
    items.FlushRemovals();
    // Over every row, whatever the filter shows: a copy outside the folder is one whether it
    // is shown or not, and "Show its files" hides them all.
    items.SetCheckedStates(MarkCopiesInFolder(items.Rows(), folder));
    ShowMarkedStatus();
}

void TMainForm::mnuShowFolderFilesClick() {
    const std::string folder = FFoldersView->CurrentFolder();
    if (folder.empty()) return;
    // The box shows the folder; while it does, the list holds its subtree alone (not every
    // path that merely contains the text). Editing or clearing the box ends it.
    FFolderFilterText = DisplayText(folder);
    FFolderFilter = folder;
    edResultsFilter->setText(FFolderFilterText);
    ApplyResultsFilter();
    mnuFilesViewClick();
    if (FResultsView->ItemIndex() < 0) FResultsView->SelectFirstShownRow();
}

void TMainForm::mnuOpenFolderClick() {
    const std::string folder = FFoldersView->CurrentFolder();
    if (!folder.empty()) ReportOpen(FShell->OpenFile(folder), folder, TPhraseId::FolderNotOpened);
}

void TMainForm::mnuShowFolderInFileManagerClick() {
    const std::string folder = FFoldersView->CurrentFolder();
    if (folder.empty()) return;
    // The folder selected in its parent; without a file manager on the bus, the folder itself.
    const std::string item = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    FShell->ShowItems(item, this, [this, folder](bool answered) {
        if (!answered) ReportOpen(FShell->OpenFile(folder), folder, TPhraseId::FolderNotOpened);
    });
}

void TMainForm::ApplyFoldersPhrases() {
    tbResults->setTabText(0, PlainPhrase(TPhraseId::FilesColumn));
    tbResults->setTabText(tbResults->indexOf(FFoldersView), PlainPhrase(TPhraseId::FoldersView));
    FFoldersView->ApplyPhrases();
}

}  // namespace twinfold
