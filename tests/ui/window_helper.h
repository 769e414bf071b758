// SPDX-License-Identifier: MIT
// Shared fixture of the window tests: scripted dialogs, temporary folders with real files,
// and a main window whose program folder and settings file lie in a temporary folder.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_tree.h"
#include "ui/desktop/desktop_shell.h"
#include "ui/dialogs/modal_dialogs.h"
#include "ui/main_window/main_window.h"
#include "ui/results/results_model.h"

namespace twinfold::test {

// Answers the window's dialogs from queues and records every question asked.
class TScriptedDialogs : public TDialogs {
public:
    struct Browse {
        QString Title;
        std::string InitialFolder;
    };
    struct Message {
        QString Text;
        QString Title;
        TMessageKind Kind;
        QString OtherAnswer;  // the third answer of a question that has one
    };
    struct KeepRulesAsked {
        QString Title;
        TKeepRules Shown;  // what the dialog started from
        std::vector<std::string> Places;
    };

    struct Save {
        std::string InitialName;
        QString DefaultExtension;
        QString Filter;
    };

    std::deque<std::string> Folders;     // answers of the folder picker; empty = cancelled
    std::deque<std::string> SaveNames;   // answers of the save dialog; none left = cancelled
    std::deque<std::string> OpenNames;   // answers of the open dialog; none left = cancelled
    std::deque<TMessageAnswer> Answers;  // answers of questions; none left = No
    // Answers of the keep rules dialog, as the user leaves it; none left = cancelled. Unset
    // rules: the dialog confirmed as it opened.
    std::deque<std::optional<TKeepRules>> KeepRulesAnswers;
    std::vector<Browse> Browses;
    std::vector<Message> Messages;
    std::vector<Save> Saves;
    // What the filters window does, in turn; none left = cancelled.
    std::deque<std::function<void(TScanFilters&)>> FilterEdits;
    // Numbers given in the requests-in-flight dialog, in turn; none left = cancelled. Asked
    // records the number it opened with.
    std::deque<int> JobsAnswers;
    std::vector<int> JobsAsked;
    std::vector<KeepRulesAsked> KeepRulesDialogs;

    std::string BrowseForFolder(QWidget* owner, const QString& title,
                                const std::string& initialFolder) override;
    TMessageAnswer MessageBox(QWidget* owner, const QString& text, const QString& title,
                              TMessageKind kind) override;
    TMessageAnswer Question(QWidget* owner, const QString& text, const QString& title,
                            const QString& otherAnswer) override;
    bool ChooseKeepRules(QWidget* owner, const QString& title, TKeepRules& rules,
                         const std::vector<std::string>& places) override;
    std::string SaveFileName(QWidget* owner, const std::string& initialName,
                             const QString& defaultExtension, const QString& filter) override;
    std::string OpenFileName(QWidget* owner, const std::string& initialName,
                             const QString& filter) override;
    bool EditFilters(QWidget* owner, TScanFilters& filters) override;
    bool EditJobs(QWidget* owner, int& jobs) override;
};

// Records what the window hands to the desktop, and answers from fields the test sets.
class TScriptedShell : public TDesktopShell {
public:
    struct Call {
        std::string What;  // "OpenFile", "OpenFileWith", "OpenAddress", "ShowItemProperties",
                           // "ShowItems", "ApplicationsFor"
        std::string Path;  // the path, or the address
        std::string ApplicationId;
    };

    std::vector<Call> Calls;
    TOpenOutcome OpenAnswer;         // of OpenFile, OpenFileWith and OpenAddress
    bool FileManagerAnswers = true;  // of ShowItemProperties and ShowItems
    std::vector<TApplicationEntry> Applications;

    TOpenOutcome OpenFile(const std::string& path) override;
    TOpenOutcome OpenFileWith(const std::string& applicationId, const std::string& path) override;
    std::vector<TApplicationEntry> ApplicationsFor(const std::string& path) override;
    TOpenOutcome OpenAddress(const QString& address) override;
    void ShowItemProperties(const std::string& path, QObject* context, TAnswered answered) override;
    void ShowItems(const std::string& path, QObject* context, TAnswered answered) override;
};

using TShellFactory = std::function<std::unique_ptr<TDesktopShell>()>;

using testing::ReadWholeFile;
using testing::TTempTree;

// A window over a temporary program folder and settings file. The folder and the settings
// path stay set until the next fixture.
class TWindowFixture {
public:
    // settingsText, when given, is written as the settings file before the window reads it.
    // shell makes the window's desktop shell; without it the window gets a TScriptedShell.
    explicit TWindowFixture(const std::string& settingsText = {}, bool writeSettings = false,
                            TShellFactory shell = {});
    ~TWindowFixture();

    void Reopen();  // closes the window (saving) and creates a new one on the same files
    TMainWindow& Form() { return *form_; }
    TScriptedDialogs& Dialogs() { return *dialogs_; }
    // The window's shell when it is the scripted one (no factory given), else none.
    TScriptedShell* Shell() { return shell_; }
    const TTempTree& Folder() const { return programFolder_; }
    std::string SettingsFile() const { return programFolder_.Path() + "Twinfold.ini"; }

    template <class T>
    T* Find(const char* name) {
        return form_->findChild<T*>(name);
    }

    // Waits (running the event loop) until the last search has ended.
    bool WaitForSearch(int timeoutMs = 20000);
    // Waits the same way for the last deletion or move to the trash.
    bool WaitForDeletion(int timeoutMs = 20000);
    QString StatusText();

private:
    void Create();

    TTempTree programFolder_;
    TShellFactory shellFactory_;
    TScriptedDialogs* dialogs_ = nullptr;
    TScriptedShell* shell_ = nullptr;
    std::unique_ptr<TMainWindow> form_;
};

// A menu item's text as the menu shows it, without the mark of its access letter.
QString ShownText(const QAction* item);

// The item of the Language menu whose text is caption, or null.
QAction* LanguageItem(TWindowFixture& window, const QString& caption);

// Calls once per test program, in initTestCase: the worker's calls reach the event loop.
void InitWindowTests();

using testing::UseOwnHome;
using testing::UserHome;

// Three groups, rows 0-2, 3-4 and 5-6: x1 to x3, y1 and y2, z1 and z2.
struct TThreeGroupTree {
    TTempTree root;
    TThreeGroupTree();
    std::string Path(const std::string& relative) const { return root.Path(relative); }
};

// Adds the places through the folder picker (none: the window's own places stay), searches
// every file (*.*) and waits until the search has ended.
void Search(TWindowFixture& window, const std::vector<std::string>& places = {});
void Search(TWindowFixture& window, const std::string& place);

// The row that shows the file, or -1.
int RowOf(const TResultsModel& items, const std::string& path);

}  // namespace twinfold::test
