// SPDX-License-Identifier: MIT
// The operations on marked files, one row each: what the operation does to a file, what it
// needs and asks before it starts, how it goes, and its texts. Whoever asks "is this a removal,
// a link, a move" reads the row.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "i18n/phrase_ids.h"

namespace twinfold {

class TCheckedRemoval;
class TFileAction;
struct TOperationRequest;

// What a run of the worker does with each file: TCheckedRemoval removes (Delete, Trash),
// TLinkReplacement replaces by the kept copy (HardLink, Reflink), TFolderMove moves.
enum class TOperation {
    Delete,        // unlinked; cannot be undone
    Trash,         // moved to the user's freedesktop.org trash
    HardLink,      // replaced by a hard link to its group's kept copy
    Reflink,       // replaced by a copy that shares the kept copy's blocks
    MoveToFolder,  // moved below a chosen folder
};

// Makes a run's action (file_action.h) from its request; removal: the run's, which the action
// may hold for the run.
using TFileActionMaker = std::unique_ptr<TFileAction> (*)(const TOperationRequest& request,
                                                          TCheckedRemoval& removal);

// The actions, each made in its own file.
std::unique_ptr<TFileAction> MakeRemovalAction(const TOperationRequest& request,
                                               TCheckedRemoval& removal);  // checked_removal
std::unique_ptr<TFileAction> MakeLinkAction(const TOperationRequest& request,
                                            TCheckedRemoval& removal);  // link_replacement
std::unique_ptr<TFileAction> MakeMoveAction(const TOperationRequest& request,
                                            TCheckedRemoval& removal);  // folder_move

struct TOperationKind {
    TOperation Kind;
    // What the run does with each file that passed its checks.
    TFileActionMaker MakeAction;
    // The command-line tool's name of the operation ("hard-link").
    const char* Name;
    // The file leaves its name and nothing takes its place (a deletion, the trash): the
    // whole-group question comes first, and the run goes in lanes over many folders.
    bool Removes;
    // The file is replaced by its group's kept copy: a group without one is refused, a
    // symbolic link's row too, and a file already linked to it has nothing to do.
    bool Links;
    // The file must lie on its kept copy's device (a hard link).
    bool SameDeviceAsKept;
    // Every copy is still there afterwards: no kept copy is looked at first.
    bool KeepsEveryCopy;
    // The files go below a folder the user chooses.
    bool NeedsTarget;
    // What the run counts of a file acted on: bytes freed, or bytes moved (to the trash, which
    // frees them once it is emptied, or to another folder).
    bool FreesBytes;
    // Asked once more before it starts when the user wants to be asked (no way back).
    bool AsksBeforeForGood;
    // What the deletion log writes behind a file's information text, before the path it went
    // to or was linked to; empty: nothing follows.
    const char* LogWord;
    // The name of its entry in the window's "Show what would be done" (its Qt object name).
    const char* PlanCommandName;
    TPhraseId Command;        // the menu's caption
    TPhraseId NothingMarked;  // the status line when no file is marked
    TPhraseId StopQuestion;   // asked when the window closes while it runs
    TPhraseId Progress;       // the status line's text before each file's path
    TPhraseId Done;           // after the count of files acted on
    TPhraseId Bytes;          // the bytes freed or moved, %1
    TPhraseId ReportHeading;  // the report window's heading over the files kept
    TPhraseId WouldBeDone;    // a plan's line for a file it would act on
};

// Every operation, in the order of the menu: its value in TOperation and its row are all a
// new operation adds here, and the maker of its action when it has one of its own.
inline constexpr TOperationKind kOperationKinds[] = {
    {.Kind = TOperation::Delete,
     .MakeAction = MakeRemovalAction,
     .Name = "delete",
     .Removes = true,
     .Links = false,
     .SameDeviceAsKept = false,
     .KeepsEveryCopy = false,
     .NeedsTarget = false,
     .FreesBytes = true,
     .AsksBeforeForGood = true,
     .LogWord = "",
     .PlanCommandName = "mnuPlanDelete",
     .Command = TPhraseId::DeleteFilesCommand,
     .NothingMarked = TPhraseId::SelectFilesToDelete,
     .StopQuestion = TPhraseId::StopDeletionQuestion,
     .Progress = TPhraseId::DeletingFile,
     .Done = TPhraseId::FilesWereDeleted,
     .Bytes = TPhraseId::BytesFreed,
     .ReportHeading = TPhraseId::DeletionReportHeading,
     .WouldBeDone = TPhraseId::WouldBeDeleted},
    {.Kind = TOperation::Trash,
     .MakeAction = MakeRemovalAction,
     .Name = "trash",
     .Removes = true,
     .Links = false,
     .SameDeviceAsKept = false,
     .KeepsEveryCopy = false,
     .NeedsTarget = false,
     .FreesBytes = false,
     .AsksBeforeForGood = false,
     .LogWord = "  trashed to ",
     .PlanCommandName = "mnuPlanTrash",
     .Command = TPhraseId::MoveToTrashCommand,
     .NothingMarked = TPhraseId::SelectFilesToDelete,
     .StopQuestion = TPhraseId::StopDeletionQuestion,
     .Progress = TPhraseId::MovingFileToTrash,
     .Done = TPhraseId::FilesWereTrashed,
     .Bytes = TPhraseId::BytesMovedToTrash,
     .ReportHeading = TPhraseId::TrashReportHeading,
     .WouldBeDone = TPhraseId::WouldBeTrashed},
    {.Kind = TOperation::HardLink,
     .MakeAction = MakeLinkAction,
     .Name = "hard-link",
     .Removes = false,
     .Links = true,
     .SameDeviceAsKept = true,
     .KeepsEveryCopy = false,
     .NeedsTarget = false,
     .FreesBytes = true,
     .AsksBeforeForGood = false,
     .LogWord = "  linked to ",
     .PlanCommandName = "mnuPlanHardLinks",
     .Command = TPhraseId::ReplaceByHardLinksCommand,
     .NothingMarked = TPhraseId::SelectFilesToReplaceOrMove,
     .StopQuestion = TPhraseId::StopOperationQuestion,
     .Progress = TPhraseId::ReplacingFile,
     .Done = TPhraseId::FilesWereHardLinked,
     .Bytes = TPhraseId::BytesFreed,
     .ReportHeading = TPhraseId::ReplacementReportHeading,
     .WouldBeDone = TPhraseId::WouldBeHardLinked},
    {.Kind = TOperation::Reflink,
     .MakeAction = MakeLinkAction,
     .Name = "reflink",
     .Removes = false,
     .Links = true,
     .SameDeviceAsKept = false,
     .KeepsEveryCopy = false,
     .NeedsTarget = false,
     .FreesBytes = true,
     .AsksBeforeForGood = false,
     .LogWord = "  reflinked to ",
     .PlanCommandName = "mnuPlanReflinks",
     .Command = TPhraseId::ReplaceByReflinksCommand,
     .NothingMarked = TPhraseId::SelectFilesToReplaceOrMove,
     .StopQuestion = TPhraseId::StopOperationQuestion,
     .Progress = TPhraseId::ReplacingFile,
     .Done = TPhraseId::FilesWereReflinked,
     .Bytes = TPhraseId::BytesFreed,
     .ReportHeading = TPhraseId::ReplacementReportHeading,
     .WouldBeDone = TPhraseId::WouldBeReflinked},
    {.Kind = TOperation::MoveToFolder,
     .MakeAction = MakeMoveAction,
     .Name = "move",
     .Removes = false,
     .Links = false,
     .SameDeviceAsKept = false,
     .KeepsEveryCopy = true,
     .NeedsTarget = true,
     .FreesBytes = false,
     .AsksBeforeForGood = false,
     .LogWord = "  moved to ",
     .PlanCommandName = "mnuPlanMove",
     .Command = TPhraseId::MoveToFolderCommand,
     .NothingMarked = TPhraseId::SelectFilesToReplaceOrMove,
     .StopQuestion = TPhraseId::StopOperationQuestion,
     .Progress = TPhraseId::MovingFile,
     .Done = TPhraseId::FilesWereMoved,
     .Bytes = TPhraseId::BytesMoved,
     .ReportHeading = TPhraseId::MoveReportHeading,
     .WouldBeDone = TPhraseId::WouldBeMoved},
};

// The table, in the order of the menu.
std::span<const TOperationKind> OperationKinds();
const TOperationKind& KindOf(TOperation kind);
// The row of a command-line name; null for none.
const TOperationKind* KindNamed(std::string_view name);

}  // namespace twinfold
