// SPDX-License-Identifier: MIT
// The main window's command and menu tables.
#include "ui/main_window/main_window_commands.h"

#include "ui/common/keep_rule_texts.h"
#include "ui/common/pictures.h"
#include "ui/main_window/main_form.h"

namespace twinfold {

namespace {

QIcon TrashIcon() { return QIcon::fromTheme("user-trash"); }

const std::vector<TCommand>& Commands() {
    using F = TMainForm;
    using P = TPhraseId;
    static const std::vector<TCommand> commands = {
        // File
        {.Name = "mnuOpenResults",
         .Caption = P::OpenResultsCommand,
         .Run = [](F& f, QAction&) { f.mnuOpenResultsClick(); },
         .Shortcut = QKeySequence(Qt::ControlModifier | Qt::Key_O),
         .EnabledWhen =
             [](const F& f) {
                 return !f.SearchRunning() && !f.DeletionRunning() && !f.ResultFileLoading();
             }},
        {.Name = "mnuLastResult",
         .Caption = P::LastResultCommand,
         .Run = [](F& f, QAction&) { f.mnuLastResultClick(); },
         .EnabledWhen =
             [](const F& f) {
                 return !f.SearchRunning() && !f.DeletionRunning() && !f.ResultFileLoading();
             }},
        {"mnuProperties", P::PropertiesCommand, [](F& f, QAction&) { f.mnuPropertiesClick(); }},
        {"mnuView", P::ViewCommand, [](F&, QAction&) {}, {}, false, nullptr, nullptr, -1, true},
        {"mnuLaunch", P::LaunchCommand, [](F& f, QAction&) { f.mnuLaunchClick(); }},
        {"mnuOpenDeletionLog", P::OpenDeletionLogCommand,
         [](F& f, QAction&) { f.mnuOpenDeletionLogClick(); }},
        {"mnuExit", P::ExitCommand, [](F& f, QAction&) { f.mnuExitClick(); }},
        // Parameters, and the file-mask presets (told apart by their tags)
        {"mnuImageFiles",
         P::ImageFiles,
         [](F& f, QAction& a) { f.mnuImageFilesClick(&a); },
         {},
         false,
         nullptr,
         nullptr,
         0},
        {"mnuVideoFiles",
         P::VideoFiles,
         [](F& f, QAction& a) { f.mnuImageFilesClick(&a); },
         {},
         false,
         nullptr,
         nullptr,
         1},
        {"mnuMusicalFiles",
         P::MusicalFiles,
         [](F& f, QAction& a) { f.mnuImageFilesClick(&a); },
         {},
         false,
         nullptr,
         nullptr,
         2},
        {"mnuDocuments",
         P::Documents,
         [](F& f, QAction& a) { f.mnuImageFilesClick(&a); },
         {},
         false,
         nullptr,
         nullptr,
         3},
        {"mnuCompressedFiles",
         P::CompressedFiles,
         [](F& f, QAction& a) { f.mnuImageFilesClick(&a); },
         {},
         false,
         nullptr,
         nullptr,
         4},
        {"mnuAnyFiles",
         P::AnyFiles,
         [](F& f, QAction& a) { f.mnuImageFilesClick(&a); },
         {},
         false,
         nullptr,
         nullptr,
         5},
        {"mnuSpecifyFolder", P::AddPlace, [](F& f, QAction&) { f.mnuSpecifyFolderClick(); }},
        {"mnuFilters", P::FiltersCommand, [](F& f, QAction&) { f.mnuFiltersClick(); }},
        {"mnuJobs", P::RequestsInFlightCommand, [](F& f, QAction&) { f.mnuJobsClick(); }},
        {.Name = "mnuConfirmDelete",
         .Caption = P::AskBeforeDeletingForGood,
         .Run = [](F& f, QAction& a) { f.mnuConfirmDeleteClick(a.isChecked()); },
         .CheckedWhen = [](const F& f) { return f.ConfirmDelete(); }},
        {.Name = "mnuRemoveEmptiedFolders",
         .Caption = P::RemoveEmptiedFolders,
         .Run = [](F& f, QAction& a) { f.mnuRemoveEmptiedFoldersClick(a.isChecked()); },
         .CheckedWhen = [](const F& f) { return f.RemoveEmptiedFolders(); }},
        // Operations
        {"mnuStartSearch",
         P::StartSearchCommand,
         [](F& f, QAction&) { f.btnStartSearchClick(); },
         {},
         false,
         nullptr,
         StartSearchImage},
        {.Name = "mnuStopSearch",
         .Caption = P::StopSearchCommand,
         .Run = [](F& f, QAction&) { f.mnuStopSearchClick(); },
         .Shortcut = QKeySequence(Qt::Key_Escape),
         .EnabledWhen = [](const F& f) { return f.SearchRunning(); }},
        {.Name = "mnuDeleteFiles",
         .Caption = P::DeleteFilesCommand,
         .Run = [](F& f, QAction&) { f.btnDeleteFilesClick(); },
         .Shortcut = QKeySequence(Qt::ShiftModifier | Qt::Key_Delete),
         .Icon = DeleteFilesImage,
         .InResultsList = true},
        {.Name = "mnuMoveToTrash",
         .Caption = P::MoveToTrashCommand,
         .Run = [](F& f, QAction&) { f.mnuMoveToTrashClick(); },
         .Shortcut = QKeySequence(Qt::Key_Delete),
         .Icon = TrashIcon,
         .InResultsList = true},
        {"mnuReplaceByHardLinks", P::ReplaceByHardLinksCommand,
         [](F& f, QAction&) { f.mnuReplaceByHardLinksClick(); }},
        {"mnuReplaceByReflinks", P::ReplaceByReflinksCommand,
         [](F& f, QAction&) { f.mnuReplaceByReflinksClick(); }},
        {"mnuMoveToFolder", P::MoveToFolderCommand,
         [](F& f, QAction&) { f.mnuMoveToFolderClick(); }},
        {"mnuSaveToList",
         P::SaveToListCommand,
         [](F& f, QAction&) { f.btnSaveToListClick(); },
         {},
         false,
         nullptr,
         SaveToListImage},
        {"mnuSkippedFolders",
         P::ShowSkippedFoldersCommand,
         [](F& f, QAction&) { f.mnuSkippedFoldersClick(); },
         {},
         false,
         [](const F& f) { return f.HasSkippedFolders(); }},
        // Mark
        {"mnuSelectAll", P::SelectAll, [](F& f, QAction&) { f.mnuSelectAllClick(); },
         QKeySequence(Qt::ControlModifier | Qt::Key_A)},
        {.Name = "mnuUnselectAll",
         .Caption = P::UnselectAll,
         .Run = [](F& f, QAction&) { f.mnuUnselectAllClick(); },
         .Shortcut = QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus),
         .OnKeypad = true,
         .AlternateShortcut = QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_A)},
        {.Name = "mnuInvertSelection",
         .Caption = P::InvertSelection,
         .Run = [](F& f, QAction&) { f.mnuInvertSelectionClick(); },
         .Shortcut = QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk),
         .OnKeypad = true,
         .AlternateShortcut = QKeySequence(Qt::ControlModifier | Qt::Key_I)},
        {"mnuSelectDuplicates1", P::SelectDuplicates,
         [](F& f, QAction&) { f.mnuSelectDuplicates1Click(); }},
        {"mnuSelectDuplicates2", P::SelectDuplicatesWithSameName,
         [](F& f, QAction&) { f.mnuSelectDuplicates2Click(); }},
        {.Name = "mnuSelectKeeping",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.mnuSelectKeepingClick(); },
         .CaptionText = [] { return KeepingDialogCaption(true); }},
        {.Name = "mnuSelectKeepingOldest",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.mnuSelectKeepingRuleClick(TKeepCriterion::Oldest); },
         .CaptionText = [] { return KeepingCaption(TKeepCriterion::Oldest); }},
        {.Name = "mnuSelectKeepingNewest",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.mnuSelectKeepingRuleClick(TKeepCriterion::Newest); },
         .CaptionText = [] { return KeepingCaption(TKeepCriterion::Newest); }},
        {.Name = "mnuSelectKeepingShortest",
         .Caption = P::SelectDuplicatesKeeping,
         .Run = [](F& f, QAction&) { f.mnuSelectKeepingRuleClick(TKeepCriterion::ShortestPath); },
         .CaptionText = [] { return KeepingCaption(TKeepCriterion::ShortestPath); }},
        // The results' filter and the groups' order.
        {"mnuFilterResults", P::FilterResultsCommand,
         [](F& f, QAction&) { f.mnuFilterResultsClick(); },
         QKeySequence(Qt::ControlModifier | Qt::Key_F)},
        {.Name = "mnuSortByName",
         .Caption = P::NameOrder,
         .Run = [](F& f, QAction&) { f.mnuSortGroupsClick(TGroupOrder::Name); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Name; }},
        {.Name = "mnuSortByDate",
         .Caption = P::DateOrder,
         .Run = [](F& f, QAction&) { f.mnuSortGroupsClick(TGroupOrder::Date); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Date; }},
        {.Name = "mnuSortBySize",
         .Caption = P::SizeOrder,
         .Run = [](F& f, QAction&) { f.mnuSortGroupsClick(TGroupOrder::Size); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Size; }},
        {.Name = "mnuSortByFolder",
         .Caption = P::FolderOrder,
         .Run = [](F& f, QAction&) { f.mnuSortGroupsClick(TGroupOrder::Folder); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Folder; }},
        {.Name = "mnuSortByCount",
         .Caption = P::NumberOfFilesOrder,
         .Run = [](F& f, QAction&) { f.mnuSortGroupsClick(TGroupOrder::Count); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::Count; }},
        {.Name = "mnuSortByList",
         .Caption = P::ListOrder,
         .Run = [](F& f, QAction&) { f.mnuSortGroupsClick(TGroupOrder::List); },
         .CheckedWhen = [](const F& f) { return f.GroupOrder() == TGroupOrder::List; }},
        // Help; F1 works wherever the focus is in the window, edit boxes and lists included.
        {"mnuContents", P::ContentsCommand, [](F& f, QAction&) { f.mnuContentsClick(); },
         QKeySequence(Qt::Key_F1)},
        {"mnuHomePage", P::HomePageCommand, [](F& f, QAction&) { f.mnuHomePageClick(); }},
        {"mnuFeedback", P::FeedbackCommand, [](F& f, QAction&) { f.mnuFeedbackClick(); }},
        {"mnuAbout", P::AboutCommand, [](F& f, QAction&) { f.mnuAboutClick(); }},
        // The places panel's menu
        {"mnuRemoveDir", P::RemovePlace, [](F& f, QAction&) { f.mnuRemoveDirClick(); }},
        {.Name = "mnuChangeDir",
         .Caption = P::ChangePlace,
         .Run = [](F& f, QAction&) { f.mnuChangeDirClick(); },
         .EnabledWhen = [](const F& f) { return !f.MenuPlaceInner(); }},
        {.Name = "mnuExcludeDir",
         .Caption = P::ExcludedPlace,
         .Run = [](F& f, QAction&) { f.mnuExcludeDirClick(); },
         .CheckedWhen = [](const F& f) { return f.MenuPlaceExcluded(); }},
        {.Name = "mnuProtectDir",
         .Caption = P::ProtectedPlace,
         .Run = [](F& f, QAction&) { f.mnuProtectDirClick(); },
         .EnabledWhen = [](const F& f) { return !f.MenuPlaceProtectedAbove(); },
         .CheckedWhen = [](const F& f) { return f.MenuPlaceProtected(); }},
    };
    return commands;
}

const std::vector<TMenuSpec>& Menus() {
    using P = TPhraseId;
    constexpr TMenuKind kBar = TMenuKind::MenuBar, kSub = TMenuKind::Submenu;
    static const std::vector<TMenuSpec> menus = {
        {"mnuFile",
         P::FileMenu,
         {"mnuOpenResults", "mnuLastResult", "-", "mnuProperties", "mnuView", "mnuLaunch", "-",
          "mnuFilterResults", "mnuSortGroups", "-", "mnuOpenDeletionLog", "-", "mnuExit"},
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
          "mnuReplaceByHardLinks", "mnuReplaceByReflinks", "mnuMoveToFolder", "mnuSaveToList", "-",
          "mnuSkippedFolders"},
         kBar},
        {"mnuMark",
         P::MarkMenu,
         {"mnuSelectAll", "mnuUnselectAll", "mnuInvertSelection", "mnuSelectDuplicates1",
          "mnuSelectDuplicates2", "-", "mnuSelectKeeping", "mnuSelectKeepingOldest",
          "mnuSelectKeepingNewest", "mnuSelectKeepingShortest"},
         kBar},
        {"mnuHelp",
         P::HelpMenu,
         {"mnuContents", "mnuHomePage", "mnuFeedback", "-", "mnuAbout"},
         kBar},
        {"pmCategories",
         P::PlacesPanelName,
         {"mnuRemoveDir", "mnuChangeDir", "mnuProtectDir", "mnuExcludeDir"},
         TMenuKind::Popup},
    };
    return menus;
}

}  // namespace

std::span<const TCommand> MainWindowCommands() { return Commands(); }
std::span<const TMenuSpec> MainWindowMenus() { return Menus(); }

const TCommand* FindCommand(std::string_view name) {
    for (const TCommand& command : Commands())
        if (name == command.Name) return &command;
    return nullptr;
}

const TMenuSpec* FindMenu(std::string_view name) {
    for (const TMenuSpec& menu : Menus())
        if (name == menu.Name) return &menu;
    return nullptr;
}

}  // namespace twinfold
