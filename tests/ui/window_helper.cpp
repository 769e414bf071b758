// SPDX-License-Identifier: MIT
// Scripted dialogs and the window fixture of the window tests.
#include "window_helper.h"

#include <unistd.h>

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "i18n/translator.h"
#include "platform/program_folder.h"
#include "ui/common/display_text.h"
#include "ui/main_window/main_thread_wakeup.h"
#include "ui/main_window/settings_location.h"

namespace twinfold::test {

// Lets tests drive a real TMainWindow with nobody at the screen. TWindowFixture gives the window
// scripted dialogs and, unless a factory is passed, a scripted shell, and keeps plain pointers to
// them while the window owns them. A test queues its answers before the action that asks for them,
// since each dialog call returns at once, and reads the records afterwards. An empty queue counts
// as cancelling or as No. The phrase table, program folder and settings path are process-wide, so
// two fixtures must not live at the same time.
std::string TScriptedDialogs::BrowseForFolder(QWidget*, const QString& title,
                                              const std::string& initialFolder) {
    Browses.push_back({title, initialFolder});
    if (Folders.empty()) return {};
    std::string answer = Folders.front();
    Folders.pop_front();
    return answer;
}

// Only questions take from Answers; other kinds return Ok and leave the queue alone. With Answers
// holding a single Yes, a notice followed by a question gives Ok, then Yes.
TMessageAnswer TScriptedDialogs::MessageBox(QWidget*, const QString& text, const QString& title,
                                            TMessageKind kind) {
    Messages.push_back({text, title, kind, {}});
    if (kind != TMessageKind::Question) return TMessageAnswer::Ok;
    if (Answers.empty()) return TMessageAnswer::No;
    TMessageAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

// Draws on the same Answers queue as MessageBox, so answers must be queued in the order both kinds
// of question appear.
TMessageAnswer TScriptedDialogs::Question(QWidget*, const QString& text, const QString& title,
                                          const QString& otherAnswer) {
    Messages.push_back({text, title, TMessageKind::Question, otherAnswer});
    if (Answers.empty()) return TMessageAnswer::No;
    TMessageAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

// An empty queue cancels and returns false. A queued but unset answer returns true and leaves
// rules as they came, while a set one replaces them. The record is made first, so Shown holds the
// rules before the change.
bool TScriptedDialogs::ChooseKeepRules(QWidget*, const QString& title, TKeepRules& rules,
                                       const std::vector<std::string>& places) {
    KeepRulesDialogs.push_back({title, rules, places});
    if (KeepRulesAnswers.empty()) return false;
    std::optional<TKeepRules> answer = KeepRulesAnswers.front();
    KeepRulesAnswers.pop_front();
    if (answer) rules = *answer;
    return true;
}

std::string TScriptedDialogs::SaveFileName(QWidget*, const std::string& initialName,
                                           const QString& defaultExtension, const QString& filter) {
    Saves.push_back({initialName, defaultExtension, filter});
    if (SaveNames.empty()) return {};
    std::string answer = SaveNames.front();
    SaveNames.pop_front();
    return answer;
}

// Unlike SaveFileName, this keeps no record of the call.
std::string TScriptedDialogs::OpenFileName(QWidget*, const std::string&, const QString&) {
    if (OpenNames.empty()) return {};
    std::string answer = OpenNames.front();
    OpenNames.pop_front();
    return answer;
}

// The queued function works directly on the caller's filters, so whatever it does not touch keeps
// its value.
bool TScriptedDialogs::EditFilters(QWidget*, TScanFilters& filters) {
    if (FilterEdits.empty()) return false;
    FilterEdits.front()(filters);
    FilterEdits.pop_front();
    return true;
}

bool TScriptedDialogs::EditJobs(QWidget*, int& jobs) {
    // Recorded before jobs is overwritten, so the list holds the number the dialog opened with.
    JobsAsked.push_back(jobs);
    if (JobsAnswers.empty()) return false;
    jobs = JobsAnswers.front();
    JobsAnswers.pop_front();
    return true;
}

// OpenAnswer is a plain field, not a queue: it stays in force for every later open call until the
// test changes it.
TOpenOutcome TScriptedShell::OpenFile(const std::string& path) {
    Calls.push_back({"OpenFile", path, {}});
    return OpenAnswer;
}

TOpenOutcome TScriptedShell::OpenFileWith(const std::string& applicationId,
                                          const std::string& path) {
    Calls.push_back({"OpenFileWith", path, applicationId});
    return OpenAnswer;
}

std::vector<TApplicationEntry> TScriptedShell::ApplicationsFor(const std::string& path) {
    Calls.push_back({"ApplicationsFor", path, {}});
    return Applications;
}

TOpenOutcome TScriptedShell::OpenAddress(const QString& address) {
    Calls.push_back({"OpenAddress", address.toStdString(), {}});
    return OpenAnswer;
}

// Calls answered before returning, so a test sees the outcome without running the event loop.
void TScriptedShell::ShowItemProperties(const std::string& path, QObject*, TAnswered answered) {
    Calls.push_back({"ShowItemProperties", path, {}});
    answered(FileManagerAnswers);
}

void TScriptedShell::ShowItems(const std::string& path, QObject*, TAnswered answered) {
    Calls.push_back({"ShowItems", path, {}});
    answered(FileManagerAnswers);
}

// Both paths and the settings file must be in place before Create, because the window reads its
// settings as it starts. The file is written only when writeSettings is true; settingsText alone
// has no effect.
TWindowFixture::TWindowFixture(const std::string& settingsText, bool writeSettings,
                               TShellFactory shell)
    : shellFactory_(std::move(shell)) {
    SetProgramFolderForTesting(programFolder_.Path());
    SetIniFileNameForTesting(SettingsFile());
    if (writeSettings) programFolder_.Write("Twinfold.ini", settingsText);
    Create();
}

TWindowFixture::~TWindowFixture() {
    // The window goes first, while the program folder and settings path it works with are still
    // set.
    form_.reset();
    SetIniFileNameForTesting({});
    SetProgramFolderForTesting({});
}

void TWindowFixture::Create() {
    // One phrase table serves every window of the test program; each starts from English.
    Translator.RestoreDefaults();
    auto dialogs = std::make_unique<TScriptedDialogs>();
    // Taken before the move below, which hands the object to the window and empties the local
    // pointer.
    dialogs_ = dialogs.get();
    std::unique_ptr<TDesktopShell> shell;
    // Stays null when a factory makes the shell, and drops the pointer to the previous window's
    // shell after Reopen.
    shell_ = nullptr;
    if (shellFactory_) {
        shell = shellFactory_();
    } else {
        auto scripted = std::make_unique<TScriptedShell>();
        shell_ = scripted.get();
        shell = std::move(scripted);
    }
    form_ = std::make_unique<TMainWindow>(std::move(dialogs), std::move(shell));
    form_->show();
}

// Closing comes before destroying so that the window can save its settings for the next one.
// Create then makes new dialogs and a new shell: queued answers and records are lost, and
// references from Dialogs() or Shell() taken earlier no longer hold.
void TWindowFixture::Reopen() {
    form_->close();
    form_.reset();
    Create();
}

// Returns true as soon as no search is running, even if none was started, and false when the time
// runs out.
bool TWindowFixture::WaitForSearch(int timeoutMs) {
    return QTest::qWaitFor([this] { return !form_->SearchRunning(); }, timeoutMs);
}

bool TWindowFixture::WaitForDeletion(int timeoutMs) {
    return QTest::qWaitFor([this] { return !form_->OperationRunning(); }, timeoutMs);
}

QString TWindowFixture::StatusText() { return Find<QLabel>("sbStatus")->text(); }

QString ShownText(const QAction* item) {
    return DisplayText(WithoutAccessMark(item->text().toStdString()));
}

// Compares with the text as shown, so callers pass captions without access marks. The first match
// wins; a caller that triggers the item at once relies on its being there.
QAction* LanguageItem(TWindowFixture& window, const QString& caption) {
    for (QAction* item : window.Find<QMenu>("mnuLanguages")->actions())
        if (ShownText(item) == caption) return item;
    return nullptr;
}

void InitWindowTests() {
    InstallMainThreadWakeup();
    // Reopen closes what may be the only window, and Qt would otherwise ask the application to
    // quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

// The y and z files are all 5 bytes long but differ in content, so size alone cannot separate
// their groups; the x files have 3 bytes. Groups x and y also span two folders.
TThreeGroupTree::TThreeGroupTree() {
    for (const char* name : {"a/x1", "a/x2", "b/x3"}) root.Write(name, "abc");
    for (const char* name : {"b/y1", "c/y2"}) root.Write(name, "hello");
    for (const char* name : {"c/z1", "c/z2"}) root.Write(name, "zzz!!");
}

void Search(TWindowFixture& window, const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        // Pushed at the back, one for each AddSearchPlace. An answer left over in Folders would be
        // taken first, so the queue should be empty on entry.
        window.Dialogs().Folders.push_back(place);
        window.Form().AddSearchPlace();
    }
    window.Find<QLineEdit>("edFileMask")->setText("*.*");
    window.Form().OnStartOrStopSearch();
    // A failing QVERIFY leaves only this function; the calling test goes on with its next line.
    QVERIFY(window.WaitForSearch());
}

void Search(TWindowFixture& window, const std::string& place) {
    Search(window, std::vector<std::string>{place});
}

// Needs the exact full path. The row is the item's position in the model, so look it up again
// after the items change.
int RowOf(const TResultsModel& items, const std::string& path) {
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i).FullPath() == path) return i;
    return -1;
}

}  // namespace twinfold::test
