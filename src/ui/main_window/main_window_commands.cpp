// SPDX-License-Identifier: MIT
// The main window's command and menu tables.
#include "ui/main_window/main_window_commands.h"

#include "engine/result_marking.h"
#include "operations/operation_kinds.h"
#include "ui/common/keep_rule_texts.h"
#include "ui/common/pictures.h"
#include "ui/main_window/main_window.h"

namespace twinfold {

namespace {

// Builds two fixed tables, one of commands and one of menus, and gives the rest of the program
// views of them and lookups by name. The command table is a written list followed by one generated
// "show plan" entry for each operation kind, and the menu table refers to commands and to its own
// submenus by name alone. A name therefore has to be spelled the same in both tables, as the
// compiler cannot check the link. Each table is made on the first call that needs it and is not
// changed afterwards, so views and pointers into it stay valid.
QIcon TrashIcon() { return QIcon::fromTheme("user-trash"); }

// An entry of "Show what would be done": the operation's own caption.
TCommand PlanCommand(const TOperationKind& operation) {
    // The operation passed in must be an element of this very table, not a copy of one, because
    // its place is worked out from its address below.
    const auto& kinds = OperationKinds();
    // The handler is a plain function pointer, so its lambda can capture nothing and cannot
    // remember the operation; the tag carries it instead. Subtracting the table's start from the
    // element's address gives the index: the third operation gets tag 2, and OnShowPlan reads
    // OperationKinds()[2] after checking the range. PlanPossible keeps the entry disabled until
    // the list exists and shows a marked file, and while an operation, a loading result file or
    // another plan is under way.
    return {.Name = operation.PlanCommandName,
            .Caption = operation.Command,
            .Run = [](TMainWindow& f, QAction& a) { f.OnShowPlan(&a); },
            .EnabledWhen = [](const TMainWindow& f) { return f.PlanPossible(); },
            .Tag = int(&operation - kinds.data())};
}

// The commands, and an entry of "Show what would be done" for each operation, its place in
// OperationKinds as tag.
std::vector<TCommand> WithPlanCommands(std::vector<TCommand> commands) {
    // The loop variable has to stay a reference: PlanCommand computes the tag from the element's
    // address, and a copy on the stack would give a meaningless number. The plan commands go after
    // the written ones, in the operations' own order.
    for (const TOperationKind& operation : OperationKinds())
        commands.push_back(PlanCommand(operation));
    // The parameter is the function's own vector, so returning it moves the entries out and does
    // not copy them again.
    return commands;
}

// Names the entries of the "mnuShowPlan" submenu. They come from the same PlanCommandName that
// PlanCommand uses, so a new operation kind gets its command and its menu entry together, with no
// edit to either table here.
std::vector<const char*> PlanEntries() {
    std::vector<const char*> entries;
    // Only the name pointers are kept, not their text, so the names must live as long as the menu
    // table does.
    for (const TOperationKind& operation : OperationKinds())
        entries.push_back(operation.PlanCommandName);
    return entries;
}

// The table is a local static: the first caller builds it, the language makes that safe when
// threads race to be first, and later callers get the same object. The handlers and conditions are
// captureless lambdas that receive the window as an argument, so the table holds no window and can
// be made before one exists.
const std::vector<TCommand>& Commands() {
    using F = TMainWindow;
    using P = TPhraseId;
    // Entries without field names are read in TCommand's order: Name, Caption, Run, Shortcut,
    // OnKeypad, EnabledWhen, Icon, Tag, Hidden. In "mnuVideoFiles" the filler {}, false, nullptr,
    // nullptr is there only to reach Tag, which becomes 1. A field inserted in the middle of
    // TCommand would shift these values, so new ones belong at the end. Named fields must follow
    // the same order, but may skip some. Tags matter only to the handler that reads them: the mask
    // presets use 0 to 5, and the plan commands count from 0 again without a clash.
    static const std::vector<TCommand> commands = WithPlanCommands({
        // File
        {.Name = "mnuOpenResults",
         .Caption = P::OpenResultsCommand,
         .Run = [](F& f, QAction&) { f.OnOpenResults(); },
         .Shortcut = QKeySequence(Qt::ControlModifier | Qt::Key_O),
         .EnabledWhen =
             [](const F& f) {
                 // Loading and operating on the list are kept apart from both sides: this entry is
                 // disabled while an operation runs, and ActOnMarked returns at once while a
                 // result file loads. A running operation finds its rows in the list by path as
                 // files are processed.
                 return !f.SearchRunning() && !f.OperationRunning() && !f.ResultFileLoading();
             }},
        {.Name = "mnuLastResult",
         .Caption = P::LastResultCommand,
         .Run = [](F& f, QAction&) { f.OnLastResult(); },
         .EnabledWhen =
             [](const F& f) {
                 // The same condition as for "mnuOpenResults", written out a second time because
                 // each entry has its own lambda. A change to when results may be loaded has to be
                 // made in both.
                 return !f.SearchRunning() && !f.OperationRunning() && !f.ResultFileLoading();
             }},
        {"mnuProperties", P::PropertiesCommand, [](F& f, QAction&) { f.OnProperties(); }},
        {"mnuView", P::ViewCommand, [](F&, QAction&) {}, {}, false, nullptr, nullptr, -1, true},
        {"mnuLaunch", P::LaunchCommand, [](F& f, QAction&) { f.OnOpenFile(); }},
        {"mnuOpenDeletionLog", P::OpenDeletionLogCommand,
         [](F& f, QAction&) { f.OnOpenDeletionLog(); }},
        {"mnuExit", P::ExitCommand, [](F& f, QAction&) { f.OnExit(); }},
        // Parameters, and the file-mask presets (told apart by their tags)
        {"mnuImageFiles",
         P::ImageFiles,
         [](F& f, QAction& a) { f.OnMaskPreset(&a); },
         {},
         false,
         nullptr,
         nullptr,
         0},
        {"mnuVideoFiles",
         P::VideoFiles,
         [](F& f, QAction& a) { f.OnMaskPreset(&a); },
         {},
         false,
         nullptr,
         nullptr,
         1},
        {"mnuMusicalFiles",
         P::MusicalFiles,
         [](F& f, QAction& a) { f.OnMaskPreset(&a); },
         {},
         false,
         nullptr,
         nullptr,
         2},
        {"mnuDocuments",
         P::Documents,
         [](F& f, QAction& a) { f.OnMaskPreset(&a); },
         {},
         false,
         nullptr,
         nullptr,
         3},
        {"mnuCompressedFiles",
         P::CompressedFiles,
         [](F& f, QAction& a) { f.OnMaskPreset(&a); },
         {},
         false,
         nullptr,
         nullptr,
         4},
        {"mnuAnyFiles",
         P::AnyFiles,
         [](F& f, QAction& a) { f.OnMaskPreset(&a); },
         {},
         false,
         nullptr,
         nullptr,
         5},
        {"mnuSpecifyFolder", P::AddPlace, [](F& f, QAction&) { f.OnAddPlace(); }},
        {"mnuFilters", P::FiltersCommand, [](F& f, QAction&) { f.OnFilters(); }},
        {"mnuJobs", P::RequestsInFlightCommand, [](F& f, QAction&) { f.OnJobs(); }},
        {.Name = "mnuConfirmDelete",
         .Caption = P::AskBeforeDeletingForGood,
         .Run = [](F& f, QAction& a) { f.OnConfirmDeleteToggled(a.isChecked()); },
         .CheckedWhen = [](const F& f) { return f.ConfirmDelete(); }},
        {.Name = "mnuRemoveEmptiedFolders",
         .Caption = P::RemoveEmptiedFolders,
         .Run = [](F& f, QAction& a) { f.OnRemoveEmptiedFoldersToggled(a.isChecked()); },
         .CheckedWhen = [](const F& f) { return f.RemoveEmptiedFolders(); }},
        // Operations
        {"mnuStartSearch",
         P::StartSearchCommand,
         [](F& f, QAction&) { f.OnStartOrStopSearch(); },
         {},
         false,
         nullptr,
         StartSearchImage},
        {.Name = "mnuStopSearch",
         .Caption = P::StopSearchCommand,
         .Run = [](F& f, QAction&) { f.OnStopSearch(); },
         .Shortcut = QKeySequence(Qt::Key_Escape),
         .EnabledWhen = [](const F& f) { return f.SearchRunning(); }},
        {.Name = "mnuDeleteFiles",
         .Caption = P::DeleteFilesCommand,
         .Run = [](F& f, QAction&) { f.ActOnMarked(TOperation::Delete); },
         .Shortcut = QKeySequence(Qt::ShiftModifier | Qt::Key_Delete),
         .Icon = DeleteFilesImage,
         .InResultsList = true},
        {.Name = "mnuMoveToTrash",
         .Caption = P::MoveToTrashCommand,
         .Run = [](F& f, QAction&) { f.ActOnMarked(TOperation::Trash); },
         .Shortcut = QKeySequence(Qt::Key_Delete),
         .Icon = TrashIcon,
         .InResultsList = true},
        {"mnuReplaceByHardLinks", P::ReplaceByHardLinksCommand,
         [](F& f, QAction&) { f.ActOnMarked(TOperation::HardLink); }},
        {"mnuReplaceByReflinks", P::ReplaceByReflinksCommand,
         [](F& f, QAction&) { f.ActOnMarked(TOperation::Reflink); }},
        {"mnuMoveToFolder", P::MoveToFolderCommand,
         [](F& f, QAction&) { f.ActOnMarked(TOperation::MoveToFolder); }},
        {"mnuSaveToList",
         P::SaveToListCommand,
         [](F& f, QAction&) { f.OnSaveList(); },
         {},
         false,
         nullptr,
         SaveToListImage},
        {"mnuSkippedFolders",
         P::ShowSkippedFoldersCommand,
         [](F& f, QAction&) { f.OnSkippedFolders(); },
         {},
         false,
         [](const F& f) { return f.HasSkippedFolders(); }},
        // Mark
        {"mnuSelectAll", P::SelectAll, [](F& f, QAction&) { f.OnMarkAll(); },
         QKeySequence(Qt::ControlModifier | Qt::Key_A)},
        {.Name = "mnuUnselectAll",
         .Caption = P::UnselectAll,
         .Run = [](F& f, QAction&) { f.OnUnmarkAll(); },
         .Shortcut = QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus),
         .OnKeypad = true,
         .AlternateShortcut = QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_A)},
        {.Name = "mnuInvertSelection",
         .Caption = P::InvertSelection,
         .Run = [](F& f, QAction&) { f.OnInvertMarks(); },
         .Shortcut = QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk),
         .OnKeypad = true,
         .AlternateShortcut = QKeySequence(Qt::ControlModifier | Qt::Key_I)},
        {"mnuSelectDuplicates1", P::SelectDuplicates,
         [](F& f, QAction&) { f.MarkBy(MarkDuplicates); }},
        {"mnuSelectDuplicates2", P::SelectDuplicatesWithSameName,
         [](F& f, QAction&) { f.MarkBy(MarkDuplicatesWithTheSameName); }},
        {.Name = "mnuSelectKeeping",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.OnMarkKeeping(); },
         .CaptionText = [] { return KeepingDialogCaption(true); }},
        {.Name = "mnuSelectKeepingOldest",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.OnMarkKeepingRule(TKeepCriterion::Oldest); },
         .CaptionText = [] { return KeepingCaption(TKeepCriterion::Oldest); }},
        {.Name = "mnuSelectKeepingNewest",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.OnMarkKeepingRule(TKeepCriterion::Newest); },
         .CaptionText = [] { return KeepingCaption(TKeepCriterion::Newest); }},
        {.Name = "mnuSelectKeepingShortest",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.OnMarkKeepingRule(TKeepCriterion::ShortestPath); },
         .CaptionText = [] { return KeepingCaption(TKeepCriterion::ShortestPath); }},
        // The results' filter and the groups' order.
        {"mnuFilterResults", P::FilterResultsCommand, [](F& f, QAction&) { f.OnFilterResults(); },
         QKeySequence(Qt::ControlModifier | Qt::Key_F)},
        // The file list and the folders view, and the commands on a folder row.
        {"mnuFilesView", P::FilesViewCommand, [](F& f, QAction&) { f.OnShowFilesView(); },
         QKeySequence(Qt::ControlModifier | Qt::Key_1)},
        {"mnuFoldersView", P::FoldersViewCommand, [](F& f, QAction&) { f.OnShowFoldersView(); },
         QKeySequence(Qt::ControlModifier | Qt::Key_2)},
        {.Name = "mnuMarkCopiesInFolder",
         .Caption = P::MarkCopiesInFolderCommand,
         .Run = [](F& f, QAction&) { f.OnMarkCopiesInFolder(); },
         .Shortcut = QKeySequence(Qt::ControlModifier | Qt::Key_M),
         .EnabledWhen = [](const F& f) { return f.FolderChosen() && !f.OperationRunning(); }},
        // The same in the folder row's menu (one action has one menu's short-cut).
        {.Name = "pmMarkCopiesInFolder",
         .Caption = P::MarkCopiesInFolderCommand,
         .Run = [](F& f, QAction&) { f.OnMarkCopiesInFolder(); },
         .EnabledWhen = [](const F& f) { return f.FolderChosen() && !f.OperationRunning(); }},
        {.Name = "mnuShowFolderFiles",
         .Caption = P::ShowFolderFilesCommand,
         .Run = [](F& f, QAction&) { f.OnShowFolderFiles(); },
         .EnabledWhen = [](const F& f) { return f.FolderChosen(); }},
        {.Name = "mnuOpenFolder",
         .Caption = P::OpenCommand,
         .Run = [](F& f, QAction&) { f.OnOpenFolder(); },
         .EnabledWhen = [](const F& f) { return f.FolderChosen(); }},
        {.Name = "mnuShowFolderInFileManager",
         .Caption = P::ShowInFileManagerCommand,
         .Run = [](F& f, QAction&) { f.OnShowFolderInFileManager(); },
         .EnabledWhen = [](const F& f) { return f.FolderChosen(); }},
        {.Name = "mnuSortByName",
         .Caption = P::NameOrder,
         .Run = [](F& f, QAction&) { f.OnSortGroups(TGroupOrder::Name); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Name; }},
        {.Name = "mnuSortByDate",
         .Caption = P::DateOrder,
         .Run = [](F& f, QAction&) { f.OnSortGroups(TGroupOrder::Date); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Date; }},
        {.Name = "mnuSortBySize",
         .Caption = P::SizeOrder,
         .Run = [](F& f, QAction&) { f.OnSortGroups(TGroupOrder::Size); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Size; }},
        {.Name = "mnuSortByFolder",
         .Caption = P::FolderOrder,
         .Run = [](F& f, QAction&) { f.OnSortGroups(TGroupOrder::Folder); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Folder; }},
        {.Name = "mnuSortByCount",
         .Caption = P::NumberOfFilesOrder,
         .Run = [](F& f, QAction&) { f.OnSortGroups(TGroupOrder::Count); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Count; }},
        {.Name = "mnuSortByList",
         .Caption = P::ListOrder,
         .Run = [](F& f, QAction&) { f.OnSortGroups(TGroupOrder::List); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::List; }},
        // Help; F1 works wherever the focus is in the window, edit boxes and lists included.
        {"mnuContents", P::ContentsCommand, [](F& f, QAction&) { f.OnHelpContents(); },
         QKeySequence(Qt::Key_F1)},
        {"mnuHomePage", P::HomePageCommand, [](F& f, QAction&) { f.OnHomePage(); }},
        {"mnuFeedback", P::FeedbackCommand, [](F& f, QAction&) { f.OnFeedback(); }},
        {"mnuAbout", P::AboutCommand, [](F& f, QAction&) { f.OnAbout(); }},
        // The places panel's menu
        {"mnuRemoveDir", P::RemovePlace, [](F& f, QAction&) { f.OnRemovePlace(); }},
        {.Name = "mnuChangeDir",
         .Caption = P::ChangePlace,
         .Run = [](F& f, QAction&) { f.OnChangePlace(); },
         .EnabledWhen = [](const F& f) { return !f.MenuPlaceInner(); }},
        {.Name = "mnuExcludeDir",
         .Caption = P::ExcludedPlace,
         .Run = [](F& f, QAction&) { f.OnExcludePlace(); },
         .CheckedWhen = [](const F& f) { return f.MenuPlaceExcluded(); }},
        {.Name = "mnuProtectDir",
         .Caption = P::ProtectedPlace,
         .Run = [](F& f, QAction&) { f.OnProtectPlace(); },
         .EnabledWhen = [](const F& f) { return !f.MenuPlaceProtectedAbove(); },
         .CheckedWhen = [](const F& f) { return f.MenuPlaceProtected(); }},
    });
    // FindCommand hands out addresses of these elements, which hold only because nothing is added
    // to the vector once it is built.
    return commands;
}

// The menus form a tree through names, so a submenu may stand after the menu that contains it:
// "mnuFile" names "mnuSortGroups" before that is defined. "mnuLanguages" has no entries here, as
// they are known only at run time. Marking the copies in a folder appears under two names, one in
// "mnuMark" and one in "pmFolders", since an action carries one menu's short-cut.
const std::vector<TMenuDefinition>& Menus() {
    using P = TPhraseId;
    // A menu marked kSub is reached only through its name in another menu's entries.
    // "mnuFileMask", for example, is listed in "mnuParameters"; a new submenu needs such an entry
    // as well as its own definition.
    constexpr TMenuKind kBar = TMenuKind::MenuBar, kSub = TMenuKind::Submenu;
    // PlanEntries runs once, while this table is being built. It reads OperationKinds and not
    // Commands, so neither table has to be made before the other.
    static const std::vector<TMenuDefinition> menus = {
        {"mnuFile",
         P::FileMenu,
         {"mnuOpenResults", "mnuLastResult", "-", "mnuProperties", "mnuView", "mnuLaunch", "-",
          "mnuFilterResults", "mnuSortGroups", "mnuFilesView", "mnuFoldersView", "-",
          "mnuOpenDeletionLog", "-", "mnuExit"},
         kBar},
        {"mnuSortGroups",
         P::SortGroupsMenu,
         {"mnuSortByName", "mnuSortByDate", "mnuSortBySize", "mnuSortByFolder", "mnuSortByCount",
          "-", "mnuSortByList"},
         kSub},
        {"mnuParameters",
         P::ParametersMenu,
         {"mnuFileMask", "mnuFilters", "mnuJobs", "mnuSpecifyFolder", "mnuConfirmDelete",
          "mnuRemoveEmptiedFolders", "mnuLanguages"},
         kBar},
        {"mnuFileMask",
         P::FileMaskMenu,
         {"mnuImageFiles", "mnuVideoFiles", "mnuMusicalFiles", "mnuDocuments", "mnuCompressedFiles",
          "mnuAnyFiles"},
         kSub},
        {"mnuLanguages", P::LanguagesMenu, {}, kSub},
        {"mnuOperations",
         P::OperationsMenu,
         {"mnuStartSearch", "mnuStopSearch", "mnuDeleteFiles", "mnuMoveToTrash",
          "mnuReplaceByHardLinks", "mnuReplaceByReflinks", "mnuMoveToFolder", "mnuShowPlan",
          "mnuSaveToList", "-", "mnuSkippedFolders"},
         kBar},
        {"mnuShowPlan", P::PlanMenu, PlanEntries(), kSub},
        {"mnuMark",
         P::MarkMenu,
         {"mnuSelectAll", "mnuUnselectAll", "mnuInvertSelection", "mnuSelectDuplicates1",
          "mnuSelectDuplicates2", "-", "mnuSelectKeeping", "mnuSelectKeepingOldest",
          "mnuSelectKeepingNewest", "mnuSelectKeepingShortest", "-", "mnuMarkCopiesInFolder"},
         kBar},
        {"mnuHelp",
         P::HelpMenu,
         {"mnuContents", "mnuHomePage", "mnuFeedback", "-", "mnuAbout"},
         kBar},
        {"pmFolders",
         P::FoldersView,
         {"pmMarkCopiesInFolder", "mnuShowFolderFiles", "-", "mnuOpenFolder",
          "mnuShowFolderInFileManager"},
         TMenuKind::Popup},
        {"pmCategories",
         P::PlacesPanelName,
         {"mnuRemoveDir", "mnuChangeDir", "mnuProtectDir", "mnuExcludeDir"},
         TMenuKind::Popup},
    };
    return menus;
}

}  // namespace

// The span copies nothing and owns nothing; it is sound because the vector behind it is static.
// Were Commands to return by value, the span would point at freed memory.
std::span<const TCommand> MainWindowCommands() { return Commands(); }
// The entries come as bare names. A caller has to tell a separator "-" from a command and from a
// submenu, for which FindCommand and FindMenu can be asked in turn.
std::span<const TMenuDefinition> MainWindowMenus() { return Menus(); }

// Walks the table from the start and compares the text, not the pointers, with case counting. The
// first match wins, so a second command with a name already in use could not be reached here. The
// generated plan commands are found like the written ones.
const TCommand* FindCommand(std::string_view name) {
    // Taken by reference, so that the address returned is that of the table's element and not of a
    // local copy that ends with the loop.
    for (const TCommand& command : Commands())
        if (name == command.Name) return &command;
    // An unknown name is an ordinary outcome and not an error, so callers must test for null
    // before using the result.
    return nullptr;
}

// The counterpart of FindCommand for menus, with the same exact comparison. It finds menus of each
// kind, so "pmFolders" is found as well as "mnuFile".
const TMenuDefinition* FindMenu(std::string_view name) {
    // A reference here too, for the same reason: the caller keeps a pointer into the static table.
    for (const TMenuDefinition& menu : Menus())
        if (name == menu.Name) return &menu;
    // Reached for a command's name as well: "mnuExit" is an entry of a menu but not a menu, and
    // gives null, as "-" does.
    return nullptr;
}

}  // namespace twinfold
