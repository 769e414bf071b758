// SPDX-License-Identifier: MIT
// The main window: places, file mask, search, results and their marks, menus, settings and
// languages. Built in code; every handler runs on the main thread.
#pragma once

#include <QLocale>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/keep_rules.h"
#include "engine/place_list.h"
#include "engine/result_marking.h"
#include "engine/scan_filters.h"
#include "i18n/phrase_ids.h"
#include "operations/checked_removal.h"
#include "operations/file_request.h"
#include "operations/group_list_writer.h"
#include "operations/operation_request.h"
#include "ui/desktop/desktop_shell.h"
#include "ui/dialogs/modal_dialogs.h"
#include "ui/results/file_menu.h"
#include "ui/results/shown_results.h"

class QAction;
class QBoxLayout;
class QEvent;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTabWidget;
class QPushButton;
class QTimer;

namespace twinfold {
class TResultFileLoad;
}

namespace twinfold {

class TAnchoredPanel;
class TResultsView;
class TOperationWorker;
class TPlanWorker;
struct TOperationPlan;
class TSearchThread;
class TFoldersView;
struct TFolderRow;
class TKeypadShortcuts;
struct TCommand;
struct TMenuDefinition;
class THelpWindow;
class TPlacesPanel;
class TThread;
class TAboutBox;
class TReportWindow;
struct TPlaceRow;
struct TListingFailure;
struct TUnreadFile;
struct TResultRow;

class TMainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Reads the settings and applies the language at once; dialogs and the desktop shell may
    // be replaced by tests.
    explicit TMainWindow(std::unique_ptr<TDialogs> dialogs = nullptr,
                         std::unique_ptr<TDesktopShell> shell = nullptr);
    ~TMainWindow() override;

    TResultsView* ResultsView() const { return resultsView_; }
    // The folders view beside the list, and the tabs that switch between them.
    TFoldersView* FoldersView() const { return foldersView_; }
    QTabWidget* ResultsTabs() const { return resultsTabs_; }
    bool FoldersViewShown() const;
    // The folders view is shown with a folder row current: its commands apply.
    bool FolderChosen() const;
    TGroupOrder GroupOrder() const;
    TPlacesPanel* Places() const { return placesPanel_; }
    // The places and their protected and excluded folders; the panel shows every change.
    TPlaceList& PlaceList() { return placeList_; }
    const TPlaceList& PlaceList() const { return placeList_; }
    QMenu* PlacesMenu() const { return placesMenu_; }
    // The search of the last start, or none; it stays after it ended until the next start.
    TSearchThread* SearchThread() const { return searchThread_.get(); }
    bool SearchRunning() const;
    // The worker of the last delete, trash, link or move command, kept the same way.
    TOperationWorker* OperationWorker() const { return operationWorker_.get(); }
    bool OperationRunning() const;
    // Files are marked and nothing acts on them: a plan can be shown.
    bool PlanPossible() const;
    TReportWindow* ReportWindow() const { return reportWindow_; }
    TPlaceRow* HotRow() const { return hotRow_; }
    TPlaceRow* MenuRow() const { return menuRow_; }
    const std::string& LanguageFile() const { return languageFile_; }
    TAboutBox* AboutBox() const { return aboutBox_; }
    // The help window once it was opened, or none.
    THelpWindow* HelpWindow() const { return helpWindow_.get(); }

    // Called with each new search thread once its handlers are attached, just before it
    // starts; tests wrap the handlers here. May be empty.
    void SetOnSearchStarting(std::function<void(TSearchThread&)> hook) {
        onSearchStarting_ = std::move(hook);
    }

    // A command's action and a menu of the tables, by object name; null when there is none.
    QAction* Command(const char* name) const;
    QMenu* Menu(const char* name) const;
    // Enables each command whose EnabledWhen says so; run whenever the state it asks changes.
    void UpdateCommands();
    bool HasSkippedFolders() const { return !skippedFolders_.empty() || !unreadFiles_.empty(); }
    // Whether "Delete files" asks before it removes files for good.
    bool ConfirmDelete() const { return confirmDelete_; }
    // Whether a removal, link or move run removes the folders it emptied afterwards.
    bool RemoveEmptiedFolders() const { return removeEmptiedFolders_; }
    // Requests a search keeps in flight; 0: automatic (TSearchRequest::Jobs).
    int Jobs() const { return jobs_; }
    // Whether the place the places menu is open for is protected (by its own entry or a
    // protected folder it lies in), or excluded.
    bool MenuPlaceProtected() const;
    bool MenuPlaceExcluded() const;
    // Whether it lies in a protected folder of its own: its protection is that folder's.
    bool MenuPlaceProtectedAbove() const;
    // Whether the places menu is open for an inner row (a folder that is no place).
    bool MenuPlaceInner() const;
    // The excluded folders, as the settings file or the places menu gave them: places, or
    // folders anywhere else (below a place, reached by a link); not searched wherever the
    // search reaches them.
    std::vector<std::string> ExcludedPlaces() const { return placeList_.ExcludedFolders(); }
    // The keep rules the dialog chose last (or the default ones).
    const TKeepRules& KeepRules() const { return keepRules_; }
    // The protected folders, in the same way: nothing in them is marked or removed.
    std::vector<std::string> ProtectedPlaces() const { return placeList_.ProtectedFolders(); }

    // Where the places menu opens for a press at (x, y) of the places panel.
    QPoint PlacesMenuPoint(int x, int y) const;

    // Places (and which are protected), mask, language, keep rules and whether to ask before
    // deleting for good; read at creation and written at every close.
    void LoadSettings();
    void SaveSettings();

    void ApplyPhrases();
    void InitLanguage();
    // The help page in the language of the texts (Twinfold.de.html for a German language
    // file), else the English one; empty when neither is shipped.
    std::string HelpPage() const;
    void BuildLanguageMenu();

    void AddSearchPlace();
    // Where the folder picker of a new place starts.
    std::string PickerStart() const;
    // Folders from outside: the program's arguments, places for this run only (not stored,
    // and left out where the panel has them already); dropped folders, places as any other.
    void AddPlacesForThisRun(const std::vector<std::string>& folders);
    void AddDroppedPlaces(const std::vector<std::string>& paths);
    void ShowSearchFolder(const std::string& folder);
    void ShowComparedFiles(const std::string& first, const std::string& second);
    void SearchTerminated();

    // The file actions on a result's file (folder ending with "/", name).
    void ShowFileProperties(const std::string& folder, const std::string& name);
    void LaunchFile(const std::string& folder, const std::string& name);
    // A web page by number (20 support, 21 home page, 24 contact ...): the web site's page, or
    // the matching part of the help page when the build names no site.
    void OpenWebPage(uint32_t number);
    // The help page at a section (an anchor name; empty: the top).
    void ShowHelp(const QString& section);
    // Hands the request (its kind, files, kept copies and a move's target folder) to a new
    // operation worker, with the window's options and questions, and starts it.
    void StartOperation(TOperationRequest request);
    void FileProcessed(const std::string& fileName, bool deleted);
    void OperationTerminated(TOperationWorker& sender);

public Q_SLOTS:
    void OnExit();
    void OnMaskPreset(QAction* sender);
    void OnAddPlace();
    void OnChangePlace();
    void OnRemovePlace();
    void OnLanguageChosen(QAction* sender);
    void OnStartOrStopSearch();
    // Stops a running search as the close query's Yes does, and the window goes on.
    void OnStopSearch();
    // An operation on the marked files (operation_kinds.h), after its questions: what the
    // commands of every operation run.
    void ActOnMarked(TOperation kind);
    // Operations > Show what would be done: the plan of the operation the sender's tag names
    // (its place in OperationKinds) in the report window; nothing is done.
    void OnShowPlan(QAction* sender);
    void OnRemoveEmptiedFoldersToggled(bool checked);
    void OnSaveList();
    // File > Open results: a result file chosen in a dialog, read into the list.
    void OnOpenResults();
    // Reads a result file into the list: on a worker, each file checked first (a file
    // changed or gone since is left out); the status line shows the progress and then what
    // was left out. Nothing happens while a search, an operation or another file runs.
    void OpenResultFile(const std::string& path);
    bool ResultFileLoading() const;
    // File > Last result: the last result kept (LastResultPath), read as a result file.
    void OnLastResult();
    // At the start: asks whether to open the last result kept, naming its places and its
    // age, and opens it on Yes. Nothing when there is none.
    void OfferLastResult();
    // The reading of the last result file, kept after it ended until the next one.
    TResultFileLoad* ResultLoad() const { return resultLoad_.get(); }
    void OnSkippedFolders();
    void OnFilters();
    void OnJobs();
    void OnMarkAll();
    void OnUnmarkAll();
    void OnInvertMarks();
    // A marking rule of result_marking.h applied to the shown rows (the hidden ones keep their
    // marks): what each Mark command of the table runs.
    void MarkBy(const TMarkingRule& rule);
    // The keep rules dialog, then its rules; or one criterion alone.
    void OnMarkKeeping();
    void OnMarkKeepingRule(TKeepCriterion criterion);
    void OnConfirmDeleteToggled(bool checked);
    void OnProtectPlace();
    void OnExcludePlace();
    void OnProperties();
    void OnOpenFile();
    // Opens the deletion log with the desktop's viewer, or says where it will be written.
    void OnOpenDeletionLog();
    void OnHelpContents();
    void OnHomePage();
    void OnFeedback();
    void OnAbout();
    // The results' filter box (Ctrl+F), and the groups' order (also a click on a caption).
    void OnFilterResults();
    // Ctrl+1 and Ctrl+2: the file list, the folders view.
    void OnShowFilesView();
    void OnShowFoldersView();
    // The folders view's commands on its current row: marks every file of the subtree that
    // has an unmarked copy outside it (result_marking.h); the list narrowed to the subtree;
    // the folder opened, or shown in the file manager.
    void OnMarkCopiesInFolder();
    void OnShowFolderFiles();
    void OnOpenFolder();
    void OnShowFolderInFileManager();
    void OnSortGroups(TGroupOrder order);
    void ApplyResultsFilter();

    void OnPlacesMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void OnPlacesMouseMove(int x, int y);
    void OnPlacesMouseLeave();
    // The keyboard's (or an assistive technology's) counterparts of the clicks on a row.
    void OnPlaceRowActivated(int index);
    void OnPlaceRowRemovalRequested(int index);
    void OnPlaceRowProtectionRequested(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateContents();
    bool MayClose();
    // Pauses a running worker, asks the question (a phrase number) and on Yes stops the worker
    // and waits for it; false when the user answered No and the worker goes on.
    bool AskToStop(TThread& worker, TPhraseId question);
    void SaveAndCloseOthers();
    // Every other window of the program, once the main window closes.
    void CloseOtherWindows();
    // A modal question or dialog is open: commands that reach the window past it (from
    // assistive technology, which is not blocked by it) do nothing.
    bool ModalDialogOpen() const;
    // Enter and Alt+Enter on the results list; the key goes on to the list in any case.
    void OnKeyDown(const QKeyEvent& key);

    void CreateComponents();
    // The stored place, fitted to the screens there are now, or on a first run a size that
    // shows a usual path whole in the Location column, centred.
    void PlaceWindow();
    // The menus from the command and menu tables (main_window_commands.h).
    void CreateMenus();
    QAction* AddCommand(QMenu* menu, const TCommand& command);
    // The commands whose short-cuts work in the results list, added to it.
    void AttachListShortcuts();
    void CreateResultsFilter(QBoxLayout* layout);
    void CreateFoldersView();
    void ApplyFoldersPhrases();
    bool FilterBoxKey(QEvent* event);
    void ShowShownFiles();
    // While the filter hides marked files: says the operation leaves them, and asks.
    bool AskAboutHiddenMarks();
    QMenu* AddMenu(const TMenuDefinition& definition, QMenu* parent);
    void ApplyCommandTexts();

    void ShowMessageLater(const QString& text, TMessageKind kind);
    void ShowResultFileProgress();
    void ResultFileLoaded();
    // At closing: the rows shown, with their marks, as the last result.
    void KeepLastResult();
    // The rows' protection from the panel's protected places.
    void ApplyProtection();
    // The panel made to show the place list, after each of its changes.
    void ShowPlaces();
    // The list's row the places menu is open for; null when there is none.
    const TPlaceListRow* MenuPlace() const;
    // The places menu's protection item names the protected folder the row lies in.
    void ShowMenuPlaceProtection();
    // Marks by the rules; the status tells the marks, and the groups left without one.
    void MarkKeeping(const TKeepRules& rules);
    std::string MarkedStatus() const;
    void ShowMarkedStatus();
    // Qt's own texts and the help page follow the language of the texts.
    void UseTextsLocale(const QLocale& locale);
    // The folder a move goes to, chosen by the user and not inside a searched place; empty
    // when there is none.
    std::string ChooseMoveTarget();
    // The places that are searched (not excluded), in their order.
    std::vector<std::string> SearchedPlaces() const { return placeList_.SearchedPlaces(); }
    // The questions before a removal: whole groups, and a deletion for good. False when the
    // user stopped it; skipWholeGroups and kind as the user chose.
    // Marked empty files: leave them out (unmarked), go on with them, or stop. False: stop.
    bool AskAboutEmptyFiles();
    bool AskAboutWholeGroups(bool& skipWholeGroups);
    bool AskBeforeDeletingForGood(TOperationRequest& request);
    void FlushRemovedRows();
    // The window's part of a request: the protected and the searched places.
    void AddPlaces(TOperationRequest& request) const;
    // An operation runs, a result file loads, or a plan is being made.
    bool PlanWaits() const;
    void ShowPlan(const TOperationPlan& plan);
    // With no file marked among those shown, the status line says what the operation wants
    // marked, and true.
    bool SaidNothingMarked(const TOperationKind& operation);
    void ShowOperationReport(const TOperationWorker& deletion);
    // What a run did, for the status line, in the words of the language shown when it is
    // made: the files acted on, the bytes freed or moved, the emptied folders, the files kept.
    // Empty for a run stopped before it did anything.
    std::function<std::string()> DoneText(const TOperationWorker& sender) const;
    // What the last start found of removals that were killed, put back; runs off the main
    // thread, and its report comes when it is done.
    void RecoverKilledRuns();

    // The filters for a search that starts now, and the words that say which are active
    // (empty when none is).
    TScanFilters SearchFilters() const;
    std::string FilterSummary(const TScanFilters& filters) const;
    // What a finished search's filters left out, for its completion text; empty without any.
    std::string FilteredOut(const TScanFilters& filters, uint64_t leftOut, uint64_t foldersLeftOut,
                            const std::vector<std::string>& places) const;
    // The running search's counts and progress, read from its counters (never sent per file).
    void ShowSearchCounts();
    // Shown at the start of a search, hidden at its end.
    void ShowSearchProgress(bool shown);
    void SetStatus(const std::string& text);
    // A status text made of phrases, made again after a language switch (until the next
    // SetStatus).
    void SetComposedStatus(std::function<std::string()> compose);
    // The search button starts a search, and stops the one that runs.
    void UpdateSearchButton();
    void SetStatusAlarm(bool alarm);
    QString Caption() const { return windowTitle(); }

    // The selected result's file; when there is none, the message that asks for one.
    bool SelectedFileOrAsk(std::string& folder, std::string& name);
    void RunFileCommand(const TFileMenuChoice& choice, const std::string& folder,
                        const std::string& name);
    void ShowOwnProperties(const std::string& folder, const std::string& name);
    // A short message when opening failed; nothing when it worked.
    void ReportOpen(const TOpenOutcome& outcome, const std::string& path, TPhraseId failurePhrase);
    void Warn(const QString& text);
    void OpenAddress(const QString& address);

    std::unique_ptr<TDialogs> dialogs_;
    // The filters of the filters window (the exclude mask and the excluded places come from
    // their own controls when a search starts); kept in the settings.
    TScanFilters filters_;
    std::unique_ptr<TDesktopShell> shell_;
    std::unique_ptr<THelpWindow> helpWindow_;
    TAboutBox* aboutBox_ = nullptr;
    std::unique_ptr<TSearchThread> searchThread_;
    std::unique_ptr<TOperationWorker> operationWorker_;
    std::unique_ptr<TKilledRunsRecovery> recoveryThread_;
    // The plan of Show what would be done, while it is made and until the next one.
    std::unique_ptr<TPlanWorker> planWorker_;
    TReportWindow* reportWindow_ = nullptr;
    // Rows of removed files leave the list when this fires, at most every 50 ms.
    QTimer* removalTimer_ = nullptr;
    // The name the save dialog confirmed last in this run.
    std::string saveFileName_;
    // The search the results come from (a result file's record when they were read from one),
    // for the header of a saved JSON list.
    TSearchRecord resultSearch_;
    std::unique_ptr<TResultFileLoad> resultLoad_;
    std::function<void(TSearchThread&)> onSearchStarting_;
    bool resultLoadFinished_ = false;
    // While an operation compares files from a result file: shows the pair being compared.
    QTimer* compareTimer_ = nullptr;
    QTimer* resultLoadTimer_ = nullptr;
    // The result file the open dialog confirmed last in this run.
    std::string openFileName_;
    // The folders the last completed search could not list (or only in part), and the files it
    // could not read.
    std::vector<TListingFailure> skippedFolders_;
    std::vector<TUnreadFile> unreadFiles_;
    // The rows of the running search's results, made by its worker once the comparison is
    // done (none when it was stopped); taken by SearchTerminated.
    std::shared_ptr<std::vector<TResultRow>> preparedItems_;
    TResultsView* resultsView_ = nullptr;
    QTabWidget* resultsTabs_ = nullptr;
    TFoldersView* foldersView_ = nullptr;
    // The folder rows the search's worker makes, as preparedItems_.
    std::shared_ptr<std::vector<TFolderRow>> preparedFolders_;
    // The rows the list had when the folder rows were made: fewer, and they are out of date.
    int folderRowsOf_ = -1;
    // "Show its files": the folder, and the text the filter box shows for it.
    std::string folderFilter_;
    QString folderFilterText_;
    TPlaceRow* hotRow_ = nullptr;
    TPlaceRow* menuRow_ = nullptr;
    std::string languageFile_;
    TKeepRules keepRules_ = DefaultKeepRules();
    bool confirmDelete_ = true;
    int jobs_ = 0;
    bool removeEmptiedFolders_ = false;
    // The folder the last move went to in this run; the next move's chooser opens there.
    std::string moveTarget_;
    // The places, and the protected and the excluded folders as written; the panel shows
    // them (ShowPlaces).
    TPlaceList placeList_;
    // The language of the texts shown: English, or the one a language file's name tells.
    QLocale textsLocale_{QLocale::English};
    // The window's place at the last close (its client area; invalid: none stored).
    QRect storedPlacement_;
    bool storedMaximized_ = false;
    // The full paths of the language files of the Languages menu, by tag - 1.
    std::vector<std::string> languageFiles_;

    std::function<std::string()> statusComposer_;
    QLabel* statusLabel_ = nullptr;
    QLabel* countsLabel_ = nullptr;           // the running search's counts
    QProgressBar* searchProgress_ = nullptr;  // how far its comparison is
    QTimer* progressTimer_ = nullptr;         // refreshes both while the search runs
    TAnchoredPanel* bottomPanel_ = nullptr;
    QLabel* fileMaskLabel_ = nullptr;
    QLineEdit* fileMaskEdit_ = nullptr;
    QLabel* excludeLabel_ = nullptr;
    QLineEdit* excludeMaskEdit_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    TPlacesPanel* placesPanel_ = nullptr;
    QGroupBox* resultsBox_ = nullptr;
    QFrame* movingPanel_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* saveListButton_ = nullptr;
    QMenu* placesMenu_ = nullptr;  // the places menu, made with the other menus
    // Above the results: the filter box, and how many files it shows.
    QLineEdit* resultsFilterEdit_ = nullptr;
    QLabel* shownFilesLabel_ = nullptr;
    QTimer* filterTimer_ = nullptr;
    TKeypadShortcuts* keypadShortcuts_ = nullptr;
};

}  // namespace twinfold
