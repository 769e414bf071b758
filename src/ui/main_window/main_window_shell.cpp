// SPDX-License-Identifier: MIT
// The file actions on a result (launch, properties, the file's menu), the help page, the web
// pages and the about box. Everything that leaves the program goes through shell_.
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
#include "ui/main_window/main_window.h"
#include "ui/results/results_view.h"

namespace twinfold {

// Turns keys, menu choices and commands of the window into requests to open or describe something.
// The event filter hands key presses of the results list to OnKeyDown, which leads to OnOpenFile
// or OnProperties; these fetch the selection and end in the same LaunchFile and ShowFileProperties
// that RunFileCommand uses for the file's menu. Files and folders opened through shell_ yield an
// outcome for ReportOpen, which is silent on success and warns otherwise. A path is made as folder
// + name with nothing between, so a folder must come with its closing slash.
bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == resultsFilterEdit_ && FilterBoxKey(event)) return true;
    // The key is watched, not consumed: the event still goes on to the base class and the list,
    // which does its own work with it. The type check comes first because it makes the cast to
    // QKeyEvent valid.
    if (watched == resultsView_ && event->type() == QEvent::KeyPress)
        OnKeyDown(*static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::OnKeyDown(const QKeyEvent& key) {
    // Space marks the current row; a protected one cannot be, and the status line says why.
    if (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier) {
        const int index = resultsView_->ItemIndex();
        // Both ends are checked before Item is read; with an empty list the count is 0 and no
        // index passes.
        if (index >= 0 && index < resultsView_->Items().Count() &&
            resultsView_->Items().Item(index).Protected)
            SetComposedStatus([name = resultsView_->Items().Item(index).Name] {
                // The name is captured as a copy, so the text can be composed again after the list
                // has changed.
                return " " + PhraseWith(TPhraseId::ProtectedRowNotMarked, {name}).toStdString();
            });
        // Space ends here for every row; nothing is marked in this method.
        return;
    }
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return;
    // The Alt bit is tested alone, not the whole set, because Enter on the keypad carries Qt's
    // keypad modifier as well.
    if (key.modifiers() & Qt::AltModifier)
        OnProperties();
    else
        OnOpenFile();
}

void TMainWindow::Warn(const QString& text) {
    dialogs_->MessageBox(this, text, Caption(), TMessageKind::Warning);
}

// Callers may use folder and name only when this returns true; on false the user has already been
// told to select a file.
bool TMainWindow::SelectedFileOrAsk(std::string& folder, std::string& name) {
    if (resultsView_->GetSelectedFile(folder, name)) return true;
    dialogs_->MessageBox(this, Phrase(TPhraseId::SelectAFileFirst), Caption(),
                         TMessageKind::Information);
    return false;
}

void TMainWindow::OnProperties() {
    std::string folder, name;
    if (SelectedFileOrAsk(folder, name)) ShowFileProperties(folder, name);
}

void TMainWindow::OnOpenFile() {
    std::string folder, name;
    if (SelectedFileOrAsk(folder, name)) LaunchFile(folder, name);
}

void TMainWindow::OnOpenDeletionLog() {
    const std::string path = DeletionLogPath();
    // The log is made by the first removal; before it, the user learns where it will be.
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link counts as present even when its target is
    // gone; opening it then reports the outcome.
    if (lstat(path.c_str(), &status) != 0) {
        dialogs_->MessageBox(this,
                             Phrase(TPhraseId::DeletionLogNotYetWritten) + "\n" + DisplayText(path),
                             Caption(), TMessageKind::Information);
        return;
    }
    ReportOpen(shell_->OpenFile(path), path, TPhraseId::FileNotOpened);
}

void TMainWindow::LaunchFile(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    ReportOpen(shell_->OpenFile(path), path, TPhraseId::FileNotOpened);
}

void TMainWindow::ShowFileProperties(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty()) return;
    // A file gone since the search goes to the file manager all the same, which says so in
    // its own way; our dialog says so when no file manager answers.
    shell_->ShowItemProperties(folder + name, this, [this, folder, name](bool answered) {
        // The callback holds its own copies of folder and name, since the references may point to
        // locals of OnProperties that end before an answer comes.
        if (!answered) ShowOwnProperties(folder, name);
    });
}

void TMainWindow::ShowOwnProperties(const std::string& folder, const std::string& name) {
    // Made on the heap because show() returns at once and the window must outlive this method.
    auto* dialog = new TPropertiesWindow(ReadFileProperties(folder, name), this);
    dialog->show();
}

// The failure phrase is used for Failed alone, which lets files and folders share this method; the
// other outcomes have fixed phrases.
void TMainWindow::ReportOpen(const TOpenOutcome& outcome, const std::string& path,
                             TPhraseId failurePhrase) {
    const QString shown = DisplayText(path);
    // There is no default case: a value added to TOpenResult would pass without a message until it
    // gets a case here.
    switch (outcome.Result) {
        case TOpenResult::Opened:
            return;
        case TOpenResult::Gone:
            Warn(Phrase(TPhraseId::FileGone) + "\n" + shown);
            return;
        case TOpenResult::NoApplication:
            // The type goes on a line of its own only when it is known, so the message never ends
            // in an empty line.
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

void TMainWindow::RunFileCommand(const TFileMenuChoice& choice, const std::string& folder,
                                 const std::string& name) {
    const std::string path = folder + name;
    switch (choice.Command) {
        case TFileCommand::None:
            return;
        case TFileCommand::Open:
            LaunchFile(folder, name);
            return;
        case TFileCommand::OpenWith:
            ReportOpen(shell_->OpenFileWith(choice.ApplicationId, path), path,
                       TPhraseId::FileNotOpened);
            return;
        case TFileCommand::ShowInFolder:
            shell_->ShowItems(path, this, [this, folder](bool answered) {
                // Without an answer the folder itself is opened instead: for "/home/u/" and
                // "a.txt" that is "/home/u/", with no file picked out. A failure then names the
                // folder, not the file.
                if (!answered)
                    ReportOpen(shell_->OpenFile(folder), folder, TPhraseId::FolderNotOpened);
            });
            return;
        case TFileCommand::CopyPath: {
            // The text for people and editors; the URI keeps every byte of any name.
            auto* data = new QMimeData;
            data->setText(DisplayText(path));
            // The text/uri-list format ends each line with CR LF, even a single one.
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

void TMainWindow::OnHelpContents() { ShowHelp({}); }

void TMainWindow::ShowHelp(const QString& section) {
    const std::string page = HelpPage();
    // With no page found, the warning lists the full path of the page in each shipped folder, so
    // the user sees where it is expected.
    if (page.empty()) {
        QString places;
        for (const std::string& folder : ShippedFolders())
            places += "\n" + DisplayText(folder + kHelpPage);
        Warn(Phrase(TPhraseId::HelpNotFound) + places);
        return;
    }
    // Made at the first request and kept for later ones. Addresses the help window passes back go
    // through OpenAddress, so their failures are reported like those of the menu's pages.
    if (!helpWindow_)
        helpWindow_ = std::make_unique<THelpWindow>(
            [this](const QUrl& address) { OpenAddress(address.toString()); });
    QString error;
    if (!helpWindow_->ShowPage(page, section, error))
        Warn(Phrase(TPhraseId::HelpNotRead) + "\n" + DisplayText(page) + "\n" + error);
}

void TMainWindow::OpenWebPage(uint32_t number) {
    const TWebPage page = WebPage(number, QString::fromUtf8(WebSiteAddress));
    if (!page.Known) return;
    // A known page without an address is shown as a section of the help instead; an unknown number
    // has already returned without a message.
    if (page.Address.isEmpty()) {
        ShowHelp(page.HelpSection);
        return;
    }
    OpenAddress(page.Address);
}

void TMainWindow::OpenAddress(const QString& address) {
    const TOpenOutcome outcome = shell_->OpenAddress(address);
    if (outcome.Result != TOpenResult::Opened)
        Warn(Phrase(TPhraseId::PageNotOpened) + "\n" + address + "\n" + outcome.Error);
}

void TMainWindow::OnHomePage() { OpenWebPage(21); }

void TMainWindow::OnFeedback() { OpenWebPage(20); }

void TMainWindow::OnAbout() { aboutBox_->exec(); }

}  // namespace twinfold
