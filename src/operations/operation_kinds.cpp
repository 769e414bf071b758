// SPDX-License-Identifier: MIT
// The table of operations on marked files.
#include "operations/operation_kinds.h"

namespace twinfold {
namespace {

using P = TPhraseId;

constexpr TOperationKind kKinds[] = {
    {.Kind = TRemovalKind::Delete,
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
     .Command = P::DeleteFilesCommand,
     .NothingMarked = P::SelectFilesToDelete,
     .StopQuestion = P::StopDeletionQuestion,
     .Progress = P::DeletingFile,
     .Done = P::FilesWereDeleted,
     .Bytes = P::BytesFreed,
     .ReportHeading = P::DeletionReportHeading,
     .WouldBeDone = P::WouldBeDeleted},
    {.Kind = TRemovalKind::Trash,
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
     .Command = P::MoveToTrashCommand,
     .NothingMarked = P::SelectFilesToDelete,
     .StopQuestion = P::StopDeletionQuestion,
     .Progress = P::MovingFileToTrash,
     .Done = P::FilesWereTrashed,
     .Bytes = P::BytesMovedToTrash,
     .ReportHeading = P::TrashReportHeading,
     .WouldBeDone = P::WouldBeTrashed},
    {.Kind = TRemovalKind::HardLink,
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
     .Command = P::ReplaceByHardLinksCommand,
     .NothingMarked = P::SelectFilesToReplaceOrMove,
     .StopQuestion = P::StopOperationQuestion,
     .Progress = P::ReplacingFile,
     .Done = P::FilesWereHardLinked,
     .Bytes = P::BytesFreed,
     .ReportHeading = P::ReplacementReportHeading,
     .WouldBeDone = P::WouldBeHardLinked},
    {.Kind = TRemovalKind::Reflink,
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
     .Command = P::ReplaceByReflinksCommand,
     .NothingMarked = P::SelectFilesToReplaceOrMove,
     .StopQuestion = P::StopOperationQuestion,
     .Progress = P::ReplacingFile,
     .Done = P::FilesWereReflinked,
     .Bytes = P::BytesFreed,
     .ReportHeading = P::ReplacementReportHeading,
     .WouldBeDone = P::WouldBeReflinked},
    {.Kind = TRemovalKind::MoveToFolder,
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
     .Command = P::MoveToFolderCommand,
     .NothingMarked = P::SelectFilesToReplaceOrMove,
     .StopQuestion = P::StopOperationQuestion,
     .Progress = P::MovingFile,
     .Done = P::FilesWereMoved,
     .Bytes = P::BytesMoved,
     .ReportHeading = P::MoveReportHeading,
     .WouldBeDone = P::WouldBeMoved},
};

}  // namespace

std::span<const TOperationKind> OperationKinds() { return kKinds; }

const TOperationKind& KindOf(TRemovalKind kind) {
    for (const TOperationKind& row : kKinds)
        if (row.Kind == kind) return row;
    return kKinds[0];
}

const TOperationKind* KindNamed(std::string_view name) {
    for (const TOperationKind& row : kKinds)
        if (name == row.Name) return &row;
    return nullptr;
}

}  // namespace twinfold
