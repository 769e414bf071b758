// SPDX-License-Identifier: MIT
// The file actions on a result (launch, properties, the file's menu), the help page, the web
// pages and the about box. Everything that leaves the program goes through FShell.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

#include "i18n/translator.h"
#include "operations/deletion_log.h"
#include "platform/program_folder.h"
#include "ui/common/build_settings.h"
#include "ui/common/display_text.h"
#include "ui/desktop/desktop_applications.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/properties_window.h"
#include "ui/main_window/main_form.h"
#include "ui/results/results_view.h"

namespace twinfold {

// Carries out keys, menu commands and page requests through FShell and turns what comes back into
// message boxes. Opening a file or an address returns an outcome at once, and for files ReportOpen
// words it; showing properties or a folder reports through a callback, whose false answer starts a
// fallback. The filter box gets its keys first and can consume them. Keys of the results list are
// acted on here and still passed on, so the list handles them as well.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edResultsFilter && FilterBoxKey(event)) return true;
    if (watched == FResultsView && event->type() == QEvent::KeyPress)
        FormKeyDown(*static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormKeyDown(const QKeyEvent& key) {
    // Space marks the current row; a protected one cannot be, and the status line says why.
    if (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier) {
        // The index can be negative when no row is current, so it is checked before Item is asked
        // for the row.
        const int index = FResultsView->ItemIndex();
        if (index >= 0 && index < FResultsView->Items().Count() &&
            FResultsView->Items().Item(index).Protected)
            SetComposedStatus([name = FResultsView->Items().Item(index).Name] {
                // The lambda holds its own copy of the name, so the text can be made again after
                // the rows have changed.
                return " " + PhraseWith(TPhraseId::ProtectedRowNotMarked, {name}).toStdString();
            });
        // Nothing is marked here; the key goes on to the list because the event filter does not
        // consume it.
        return;
    }
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return;
    // Only Alt is looked at, so Enter with Ctrl or Shift launches the file just as plain Enter
    // does.
    if (key.modifiers() & Qt::AltModifier)
        mnuPropertiesClick();
    else
        mnuLaunchClick();
}

void TMainForm::Warn(const QString& text) {
    FDialogs->MessageBox(this, text, Caption(), TMessageKind::Warning);
}

// On false the user has already been told to select a file, so callers simply stop and must not
// use folder or name.
bool TMainForm::SelectedFileOrAsk(std::string& folder, std::string& name) {
    if (FResultsView->GetSelectedFile(folder, name)) return true;
    FDialogs->MessageBox(this, Phrase(TPhraseId::SelectAFileFirst), Caption(),
                         TMessageKind::Information);
    return false;
}

void TMainForm::mnuPropertiesClick() {
    std::string folder, name;
    if (SelectedFileOrAsk(folder, name)) ShowFileProperties(folder, name);
}

void TMainForm::mnuLaunchClick() {
    std::string folder, name;
    if (SelectedFileOrAsk(folder, name)) LaunchFile(folder, name);
}

void TMainForm::mnuOpenDeletionLogClick() {
    const std::string path = DeletionLogPath();
    // The log is made by the first removal; before it, the user learns where it will be.
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
    // present and goes on to OpenFile. Any failure of the call, not just a missing file, ends in
    // this message.
    if (lstat(path.c_str(), &status) != 0) {
        FDialogs->MessageBox(this,
                             Phrase(TPhraseId::DeletionLogNotYetWritten) + "\n" + DisplayText(path),
                             Caption(), TMessageKind::Information);
        return;
    }
    ReportOpen(FShell->OpenFile(path), path, TPhraseId::FileNotOpened);
}

void TMainForm::LaunchFile(const std::string& folder, const std::string& name) {
    // No separator is added, so folder has to end with one: "/data/" and "a.txt" give
    // "/data/a.txt".
    const std::string path = folder + name;
    ReportOpen(FShell->OpenFile(path), path, TPhraseId::FileNotOpened);
}

void TMainForm::ShowFileProperties(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty()) return;
    // A file gone since the search goes to the file manager all the same, which says so in
    // its own way; our dialog says so when no file manager answers.
    FShell->ShowItemProperties(folder + name, this, [this, folder, name](bool answered) {
        // Folder and name are captured by value, since the caller's strings may be gone by the
        // time the answer comes.
        if (!answered) ShowOwnProperties(folder, name);
    });
}

void TMainForm::ShowOwnProperties(const std::string& folder, const std::string& name) {
    // The dialog is shown without blocking and outlives this call, hence the heap and the main
    // window as its parent.
    auto* dialog = new TfrmProperties(ReadFileProperties(folder, name), this);
    dialog->show();
}

// An opened file passes in silence; every other result gives one warning with the path. The
// caller's failurePhrase serves Failed alone, the other results having phrases of their own.
void TMainForm::ReportOpen(const TOpenOutcome& outcome, const std::string& path,
                           TPhraseId failurePhrase) {
    const QString shown = DisplayText(path);
    switch (outcome.Result) {
        case TOpenResult::Opened:
            return;
        case TOpenResult::Gone:
            Warn(Phrase(TPhraseId::FileGone) + "\n" + shown);
            return;
        case TOpenResult::NoApplication:
            // The type is added on its own line only when there is one, so the message does not
            // end in a blank line.
            Warn(Phrase(TPhraseId::NoApplication) + "\n" + shown +
                 (outcome.Type.isEmpty() ? QString() : "\n" + outcome.Type));
            return;
        case TOpenResult::OwnApplication:
            Warn(Phrase(TPhraseId::OnlyTwinfoldOpensIt) + "\n" + shown);
            return;
        case TOpenResult::Failed:
            Warn(Phrase(failurePhrase) + "\n" + shown +
                 (outcome.Error.isEmpty() ? QString() : "\n" + outcome.Error));
            return;
    }
}

// Works on the folder and name handed in, not on the list's selection, so nothing here asks the
// user to select a file.
void TMainForm::RunFileCommand(const TFileMenuChoice& choice, const std::string& folder,
                               const std::string& name) {
    const std::string path = folder + name;
    switch (choice.Command) {
        case TFileCommand::None:
            return;
        case TFileCommand::Open:
            LaunchFile(folder, name);
            return;
        case TFileCommand::OpenWith:
            ReportOpen(FShell->OpenFileWith(choice.ApplicationId, path), path,
                       TPhraseId::FileNotOpened);
            return;
        case TFileCommand::ShowInFolder:
            // When nothing answers the request to show the item, the folder itself is opened
            // instead, and a failure of that is reported with the folder's phrase.
            FShell->ShowItems(path, this, [this, folder](bool answered) {
                if (!answered)
                    ReportOpen(FShell->OpenFile(folder), folder, TPhraseId::FolderNotOpened);
            });
            return;
        case TFileCommand::CopyPath: {
            // The text for people and editors; the URI keeps every byte of any name.
            auto* data = new QMimeData;
            data->setText(DisplayText(path));
            // Lines of a text/uri-list end in CR LF, the last one too.
            data->setData("text/uri-list", (FileUri(path) + "\r\n").toUtf8());
            // The clipboard takes ownership of the data, so it must not be deleted here.
            QApplication::clipboard()->setMimeData(data);
            return;
        }
        case TFileCommand::Properties:
            ShowFileProperties(folder, name);
            return;
    }
}

void TMainForm::mnuContentsClick() { ShowHelp({}); }

void TMainForm::ShowHelp(const QString& section) {
    const std::string page = HelpPage();
    if (page.empty()) {
        QString places;
        // With no help page found, the warning lists the full path in each shipped folder, one to
        // a line, so the user sees where the page was expected.
        for (const std::string& folder : ShippedFolders())
            places += "\n" + DisplayText(folder + kHelpPage);
        Warn(Phrase(TPhraseId::HelpNotFound) + places);
        return;
    }
    // The window is made at the first request and reused afterwards. Addresses it hands back go
    // through OpenAddress, and so to FShell like the others.
    if (!FHelpWindow)
        FHelpWindow = std::make_unique<THelpWindow>(
            [this](const QUrl& address) { OpenAddress(address.toString()); });
    QString error;
    if (!FHelpWindow->ShowPage(page, section, error))
        Warn(Phrase(TPhraseId::HelpNotRead) + "\n" + DisplayText(page) + "\n" + error);
}

// An unknown number does nothing. A known page without an address is shown as a section of the
// help instead, so a menu command that ends here may open either the browser or the help window.
void TMainForm::OpenWebPage(uint32_t number) {
    const TWebPage page = WebPage(number, QString::fromUtf8(WebSiteAddress));
    if (!page.Known) return;
    if (page.Address.isEmpty()) {
        ShowHelp(page.HelpSection);
        return;
    }
    OpenAddress(page.Address);
}

void TMainForm::OpenAddress(const QString& address) {
    const TOpenOutcome outcome = FShell->OpenAddress(address);
    // Unlike ReportOpen, this gives every result but Opened the same phrase, followed by the
    // address and the error text.
    if (outcome.Result != TOpenResult::Opened)
        Warn(Phrase(TPhraseId::PageNotOpened) + "\n" + address + "\n" + outcome.Error);
}

void TMainForm::mnuHomePageClick() { OpenWebPage(21); }

void TMainForm::mnuFeedbackClick() { OpenWebPage(20); }

void TMainForm::mnuAboutClick() { frmAbout->exec(); }

}  // namespace twinfold
