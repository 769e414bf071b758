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
#include "engine/scan_filters.h"
#include "i18n/phrase_ids.h"
#include "operations/checked_removal.h"
#include "operations/file_request.h"
#include "operations/group_list_writer.h"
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
class TExtendedListView;
class TFilesOperation;
class TFindUtility;
class TFoldersView;
struct TFolderRow;
class TKeypadShortcuts;
struct TCommand;
struct TMenuSpec;
class THelpWindow;
class TPlacesPanel;
class TThread;
class TfrmAbout;
class TfrmInformation;
struct TButtonCategory;
struct TListingFailure;
struct TUnreadFile;
struct TResultRow;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Reads the settings and applies the language at once; dialogs and the desktop shell may
    // be replaced by tests.
    explicit TMainForm(std::unique_ptr<TDialogs> dialogs = nullptr,
                       std::unique_ptr<TDesktopShell> shell = nullptr);
    ~TMainForm() override;

    TExtendedListView* ResultsView() const { return FResultsView; }
    // The folders view beside the list, and the tabs that switch between them.
    TFoldersView* FoldersView() const { return FFoldersView; }
    QTabWidget* ResultsTabs() const { return tbResults; }
    bool FoldersViewShown() const;
    // The folders view is shown with a folder row current: its commands apply.
    bool FolderChosen() const;
    TGroupOrder GroupOrder() const;
    TPlacesPanel* Places() const { return cbFolders; }
    QMenu* PlacesMenu() const { return pmCategories; }
    // The search of the last start, or none; it stays after it ended until the next start.
    TFindUtility* SearchThread() const { return FSearchThread.get(); }
    bool SearchRunning() const;
    // The worker of the last delete, trash, link or move command, kept the same way.
    TFilesOperation* DeleteThread() const { return FDeleteThread.get(); }
    bool DeletionRunning() const;
    TfrmInformation* Information() const { return frmInformation; }
    TButtonCategory* HotCategory() const { return FHotCategory; }
    TButtonCategory* MenuCategory() const { return FMenuCategory; }
    const std::string& LanguageFile() const { return FLanguageFile; }
    TfrmAbout* AboutBox() const { return frmAbout; }
    // The help window once it was opened, or none.
    THelpWindow* HelpWindow() const { return FHelpWindow.get(); }

    // Called with each new search thread once its handlers are attached, just before it
    // starts; tests wrap the handlers here. May be empty.
    std::function<void(TFindUtility&)> FOnSearchStarting;

    // A command's action and a menu of the tables, by object name; null when there is none.
    QAction* Command(const char* name) const;
    QMenu* Menu(const char* name) const;
    // Enables each command whose EnabledWhen says so; run whenever the state it asks changes.
    void UpdateCommands();
    bool HasSkippedFolders() const { return !FSkippedFolders.empty() || !FUnreadFiles.empty(); }
    // Whether "Delete files" asks before it removes files for good.
    bool ConfirmDelete() const { return FConfirmDelete; }
    // Whether a removal, link or move run removes the folders it emptied afterwards.
    bool RemoveEmptiedFolders() const { return FRemoveEmptiedFolders; }
    // Requests a search keeps in flight; 0: automatic (TFindUtility::Jobs).
    int Jobs() const { return FJobs; }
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
    std::vector<std::string> ExcludedPlaces() const { return FExcludedFolders; }
    // The keep rules the dialog chose last (or the default ones).
    const TKeepRules& KeepRules() const { return FKeepRules; }
    // The protected folders, in the same way: nothing in them is marked or removed.
    std::vector<std::string> ProtectedPlaces() const { return FProtectedFolders; }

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
    // Hands the lists to a new deletion worker and starts it: the files, and the copies of their
    // groups that are to stay (TFileRequest::KeptGroup); a move's target folder.
    void StartDeletion(std::vector<TFileRequest> requests,
                       std::vector<std::vector<TKeptCopy>> keptCopies, TRemovalKind kind,
                       const std::string& targetFolder = {});
    void FileProcessed(TFilesOperation& sender, const std::string& fileName, bool deleted);
    void DeletionTerminated(TFilesOperation& sender);

public Q_SLOTS:
    void mnuExitClick();
    void mnuImageFilesClick(QAction* sender);
    void mnuSpecifyFolderClick();
    void mnuChangeDirClick();
    void mnuRemoveDirClick();
    void English1Click(QAction* sender);
    void btnStartSearchClick();
    // Stops a running search as the close query's Yes does, and the window goes on.
    void mnuStopSearchClick();
    void btnDeleteFilesClick();
    void mnuMoveToTrashClick();
    void mnuReplaceByHardLinksClick();
    void mnuReplaceByReflinksClick();
    void mnuMoveToFolderClick();
    void mnuRemoveEmptiedFoldersClick(bool checked);
    void btnSaveToListClick();
    // File > Open results: a result file chosen in a dialog, read into the list.
    void mnuOpenResultsClick();
    // Reads a result file into the list: on a worker, each file checked first (a file
    // changed or gone since is left out); the status line shows the progress and then what
    // was left out. Nothing happens while a search, an operation or another file runs.
    void OpenResultFile(const std::string& path);
    bool ResultFileLoading() const;
    // File > Last result: the last result kept (LastResultPath), read as a result file.
    void mnuLastResultClick();
    // At the start: asks whether to open the last result kept, naming its places and its
    // age, and opens it on Yes. Nothing when there is none.
    void OfferLastResult();
    // The reading of the last result file, kept after it ended until the next one.
    TResultFileLoad* ResultLoad() const { return FResultLoad.get(); }
    void mnuSkippedFoldersClick();
    void mnuFiltersClick();
    void mnuJobsClick();
    void mnuSelectAllClick();
    void mnuUnselectAllClick();
    void mnuInvertSelectionClick();
    void mnuSelectDuplicates1Click();
    void mnuSelectDuplicates2Click();
    // The keep rules dialog, then its rules; or one criterion alone.
    void mnuSelectKeepingClick();
    void mnuSelectKeepingRuleClick(TKeepCriterion criterion);
    void mnuConfirmDeleteClick(bool checked);
    void mnuProtectDirClick();
    void mnuExcludeDirClick();
    void mnuPropertiesClick();
    void mnuLaunchClick();
    // Opens the deletion log with the desktop's viewer, or says where it will be written.
    void mnuOpenDeletionLogClick();
    void mnuContentsClick();
    void mnuHomePageClick();
    void mnuFeedbackClick();
    void mnuAboutClick();
    // The results' filter box (Ctrl+F), and the groups' order (also a click on a caption).
    void mnuFilterResultsClick();
    // Ctrl+1 and Ctrl+2: the file list, the folders view.
    void mnuFilesViewClick();
    void mnuFoldersViewClick();
    // The folders view's commands on its current row: marks every file of the subtree that
    // has an unmarked copy outside it (result_marking.h); the list narrowed to the subtree;
    // the folder opened, or shown in the file manager.
    void mnuMarkCopiesInFolderClick();
    void mnuShowFolderFilesClick();
    void mnuOpenFolderClick();
    void mnuShowFolderInFileManagerClick();
    void mnuSortGroupsClick(TGroupOrder order);
    void ApplyResultsFilter();

    void cbFoldersMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void cbFoldersMouseMove(int x, int y);
    void cbFoldersMouseLeave();
    // The keyboard's (or an assistive technology's) counterparts of the clicks on a row.
    void cbFoldersRowActivated(int index);
    void cbFoldersRowRemovalRequested(int index);
    void cbFoldersRowProtectionRequested(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    // Pauses a running worker, asks the question (a phrase number) and on Yes stops the worker
    // and waits for it; false when the user answered No and the worker goes on.
    bool AskToStop(TThread& worker, TPhraseId question);
    void FormClose();
    // Every other window of the program, once the main window closes.
    void CloseOtherWindows();
    // A modal question or dialog is open: commands that reach the window past it (from
    // assistive technology, which is not blocked by it) do nothing.
    bool ModalDialogOpen() const;
    // Enter and Alt+Enter on the results list; the key goes on to the list in any case.
    void FormKeyDown(const QKeyEvent& key);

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
    QMenu* AddMenu(const TMenuSpec& spec, QMenu* parent);
    void ApplyCommandTexts();

    void ShowMessageLater(const QString& text, TMessageKind kind);
    void ShowResultFileProgress();
    void ResultFileLoaded();
    // At closing: the rows shown, with their marks, as the last result.
    void KeepLastResult();
    // The rows' protection from the panel's protected places.
    void ApplyProtection();
    // The panel from the protected and excluded folders: which places are one of them (by
    // the folder, not its spelling), and an inner row for each that is no place.
    void ShowFolderEntries();
    // The places menu's protection item names the protected folder the row lies in.
    void ShowMenuPlaceProtection();
    // Whether another place row than the one given names the folder.
    bool OtherPlaceNames(const TButtonCategory* except, const std::string& folder) const;
    // Marks by the rules; the status tells the marks, and the groups left without one.
    void MarkKeeping(const TKeepRules& rules);
    std::string MarkedStatus() const;
    void ShowMarkedStatus();
    // Qt's own texts and the help page follow the language of the texts.
    void UseTextsLocale(const QLocale& locale);
    // The delete command for every kind of operation on the marked files.
    void RemoveMarkedFiles(TRemovalKind kind);
    // The folder a move goes to, chosen by the user and not inside a searched place; empty
    // when there is none.
    std::string ChooseMoveTarget();
    // The places of the panel that are searched (not excluded), in panel order.
    std::vector<std::string> SearchedPlaces() const;
    // The questions before a removal: whole groups, and a deletion for good. False when the
    // user stopped it; skipWholeGroups and kind as the user chose.
    // Marked empty files: leave them out (unmarked), go on with them, or stop. False: stop.
    bool AskAboutEmptyFiles();
    bool AskAboutWholeGroups(bool& skipWholeGroups);
    bool AskBeforeDeletingForGood(const std::vector<TFileRequest>& requests, TRemovalKind& kind);
    void FlushRemovedRows();
    void ShowDeletionReport(const TFilesOperation& deletion);
    // What a run did, for the status line, in the words of the language shown when it is
    // made: the files acted on, the bytes freed or moved, the emptied folders, the files kept.
    // Empty for a run stopped before it did anything.
    std::function<std::string()> DoneText(const TFilesOperation& sender) const;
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
    // showEntries false: the caller shows the protected and excluded folders once after a
    // batch of places (ShowFolderEntries).
    TButtonCategory* InsertPlace(const std::string& folder, bool showEntries = true);
    void InsertPlaces(std::vector<std::string> folders);
    QColor RestColor(const TButtonCategory* category) const;

    // The selected result's file; when there is none, the message that asks for one.
    bool SelectedFileOrAsk(std::string& folder, std::string& name);
    void RunFileCommand(const TFileMenuChoice& choice, const std::string& folder,
                        const std::string& name);
    void ShowOwnProperties(const std::string& folder, const std::string& name);
    // A short message when opening failed; nothing when it worked.
    void ReportOpen(const TOpenOutcome& outcome, const std::string& path, TPhraseId failurePhrase);
    void Warn(const QString& text);
    void OpenAddress(const QString& address);

    std::unique_ptr<TDialogs> FDialogs;
    // The filters of the filters window (the exclude mask and the excluded places come from
    // their own controls when a search starts); kept in the settings.
    TScanFilters FFilters;
    std::unique_ptr<TDesktopShell> FShell;
    std::unique_ptr<THelpWindow> FHelpWindow;
    TfrmAbout* frmAbout = nullptr;
    std::unique_ptr<TFindUtility> FSearchThread;
    std::unique_ptr<TFilesOperation> FDeleteThread;
    std::unique_ptr<TKilledRunsRecovery> FRecoveryThread;
    TfrmInformation* frmInformation = nullptr;
    // Rows of removed files leave the list when this fires, at most every 50 ms.
    QTimer* FRemovalTimer = nullptr;
    // The name the save dialog confirmed last in this run.
    std::string FSaveFileName;
    // The search the results come from (a result file's record when they were read from one),
    // for the header of a saved JSON list.
    TSearchRecord FResultSearch;
    std::unique_ptr<TResultFileLoad> FResultLoad;
    bool FResultLoadFinished = false;
    // While an operation compares files from a result file: shows the pair being compared.
    QTimer* FCompareTimer = nullptr;
    QTimer* FResultLoadTimer = nullptr;
    // The result file the open dialog confirmed last in this run.
    std::string FOpenFileName;
    // The folders the last completed search could not list (or only in part), and the files it
    // could not read.
    std::vector<TListingFailure> FSkippedFolders;
    std::vector<TUnreadFile> FUnreadFiles;
    // The rows of the running search's results, made by its worker once the comparison is
    // done (none when it was stopped); taken by SearchTerminated.
    std::shared_ptr<std::vector<TResultRow>> FPreparedItems;
    TExtendedListView* FResultsView = nullptr;
    QTabWidget* tbResults = nullptr;
    TFoldersView* FFoldersView = nullptr;
    // The folder rows the search's worker makes, as FPreparedItems.
    std::shared_ptr<std::vector<TFolderRow>> FPreparedFolders;
    // The rows the list had when the folder rows were made: fewer, and they are out of date.
    int FFolderRowsOf = -1;
    // "Show its files": the folder, and the text the filter box shows for it.
    std::string FFolderFilter;
    QString FFolderFilterText;
    TButtonCategory* FHotCategory = nullptr;
    TButtonCategory* FMenuCategory = nullptr;
    std::string FLanguageFile;
    TKeepRules FKeepRules = DefaultKeepRules();
    bool FConfirmDelete = true;
    int FJobs = 0;
    bool FRemoveEmptiedFolders = false;
    // The folder the last move went to in this run; the next move's chooser opens there.
    std::string FMoveTarget;
    // The protected and the excluded folders (ProtectedPlaces, ExcludedPlaces), each as
    // written; the panel shows them (ShowFolderEntries).
    std::vector<std::string> FProtectedFolders;
    std::vector<std::string> FExcludedFolders;
    // The protected places when the running search started; its worker marks the rows by them.
    std::vector<std::string> FSearchProtection;
    // The language of the texts shown: English, or the one a language file's name tells.
    QLocale FTextsLocale{QLocale::English};
    // The window's place at the last close (its client area; invalid: none stored).
    QRect FStoredPlacement;
    bool FStoredMaximized = false;
    // The full paths of the language files of the Languages menu, by tag - 1.
    std::vector<std::string> FLanguageFiles;

    std::function<std::string()> FStatusComposer;
    QLabel* sbStatus = nullptr;
    QLabel* sbCounts = nullptr;        // the running search's counts
    QProgressBar* pbSearch = nullptr;  // how far its comparison is
    QTimer* FProgressTimer = nullptr;  // refreshes both while the search runs
    TAnchoredPanel* pnlBottom = nullptr;
    QLabel* lblFileMask = nullptr;
    QLineEdit* edFileMask = nullptr;
    QLabel* lblExclude = nullptr;
    QLineEdit* edExcludeMask = nullptr;
    QPushButton* btnStartSearch = nullptr;
    TPlacesPanel* cbFolders = nullptr;
    QGroupBox* gbFiles = nullptr;
    QFrame* pnlMoving = nullptr;
    QPushButton* btnDeleteFiles = nullptr;
    QPushButton* btnSaveToList = nullptr;
    QMenu* pmCategories = nullptr;  // the places menu, made with the other menus
    // Above the results: the filter box, and how many files it shows.
    QLineEdit* edResultsFilter = nullptr;
    QLabel* lblShownFiles = nullptr;
    QTimer* FFilterTimer = nullptr;
    TKeypadShortcuts* FKeypadShortcuts = nullptr;
};

}  // namespace twinfold
