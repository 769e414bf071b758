// SPDX-License-Identifier: MIT
// The delete and trash commands: the whole-group question, the question before a deletion for
// good, the deletion worker, the rows of removed files leaving the list, the status line, the
// renumbering and the report window.
#include <QTimer>

#include "i18n/translator.h"
#include "operations/removal_worker.h"
#include "support/functions.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_form.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

constexpr size_t kQuestionPaths = 8;
// The worker reports its attempts at most this often; one wait for the window per file
// would cost more than removing the file.
constexpr int kNotifyIntervalMs = 20;

}  // namespace

void TMainForm::btnDeleteFilesClick() { RemoveMarkedFiles(TRemovalKind::Delete); }

void TMainForm::mnuMoveToTrashClick() { RemoveMarkedFiles(TRemovalKind::Trash); }

void TMainForm::mnuConfirmDeleteClick(bool checked) { FConfirmDelete = checked; }

void TMainForm::RemoveMarkedFiles(TRemovalKind kind) {
    if (FDeleteThread) {
        if (!FDeleteThread->FFinished) return;
        FDeleteThread.reset();
    }
    FResultsView->Items().FlushRemovals();
    if (FResultsView->Items().Count() == 0) {
        FDialogs->MessageBox(this, Phrase(TPhraseId::ListIsEmpty), Caption(),
                             TMessageKind::Warning);
        return;
    }
    // Nothing marked: a second press after a deletion, or a stray key, does nothing; the
    // status line says what is missing.
    if (FResultsView->Items().Marked().Files == 0) {
        SetStatus(" " + Translator.GetPhrase(TPhraseId::SelectFilesToDelete));
        return;
    }
    bool skipWholeGroups = false;
    if (!AskAboutWholeGroups(skipWholeGroups)) return;
    std::vector<TFileRequest> requests;
    std::vector<std::vector<TKeptCopy>> keptCopies;
    if (!FResultsView->GetRemovalRequests(requests, keptCopies, skipWholeGroups)) return;
    if (!AskBeforeDeletingForGood(requests, kind)) return;
    StartDeletion(std::move(requests), std::move(keptCopies), kind);
}

bool TMainForm::AskAboutWholeGroups(bool& skipWholeGroups) {
    std::vector<std::string> paths;
    if (!FResultsView->GetFullyMarkedGroup(paths)) return true;
    // A Yes loses every copy of such a group; the user sees the first group and learns how
    // many more there are, and may let the others go without them.
    std::string question =
        ShortString(Translator.GetPhrase(TPhraseId::WholeGroupQuestion)) + "\r\n";
    for (size_t i = 0; i < paths.size() && i < kQuestionPaths; ++i)
        question += (i > 0 ? "\r\n" : "") + paths[i];
    const int further = FResultsView->CountFullyMarkedGroups() - 1;
    if (further > 0)
        question +=
            "\r\n" + Translator.GetPhrase(TPhraseId::FurtherGroupsMarked) + std::to_string(further);
    question += "\r\n" + Translator.GetPhrase(TPhraseId::WholeGroupWarning);
    const TMessageAnswer answer = FDialogs->Question(this, DisplayText(question), Caption(),
                                                     Phrase(TPhraseId::SkipTheseGroups));
    skipWholeGroups = answer == TMessageAnswer::Other;
    return answer != TMessageAnswer::No;
}

bool TMainForm::AskBeforeDeletingForGood(const std::vector<TFileRequest>& requests,
                                         TRemovalKind& kind) {
    if (kind != TRemovalKind::Delete || !FConfirmDelete) return true;
    uint64_t bytes = 0;
    for (const TFileRequest& request : requests) bytes += uint64_t(request.Identity.Size);
    const QString question =
        PhraseWith(TPhraseId::DeleteForGoodQuestion,
                   {std::to_string(requests.size()), FormatGroupedNumber(bytes)});
    const TMessageAnswer answer =
        FDialogs->Question(this, question, Caption(), Phrase(TPhraseId::MoveToTrashInstead));
    if (answer == TMessageAnswer::Other) kind = TRemovalKind::Trash;
    return answer != TMessageAnswer::No;
}

void TMainForm::StartDeletion(std::vector<TFileRequest> requests,
                              std::vector<std::vector<TKeptCopy>> keptCopies, TRemovalKind kind) {
    FDeleteThread = std::make_unique<TFilesOperation>(true);
    FDeleteThread->FRequests = std::move(requests);
    FDeleteThread->FKeptCopies = std::move(keptCopies);
    FDeleteThread->FProtectedPlaces = ProtectedPlaces();
    FDeleteThread->FKind = kind;
    FDeleteThread->FFileChangedText = Translator.GetPhrase(TPhraseId::FileChanged);
    FDeleteThread->FFolderChangedText = Translator.GetPhrase(TPhraseId::FolderChanged);
    FDeleteThread->FReadOnlyText = Translator.GetPhrase(TPhraseId::ReadOnlyKept);
    FDeleteThread->FNoTrashText = Translator.GetPhrase(TPhraseId::MountHasNoTrash);
    FDeleteThread->FTrashNotFoundText = Translator.GetPhrase(TPhraseId::TrashNotFound);
    FDeleteThread->FLeftAsText = Translator.GetPhrase(TPhraseId::FoundInItsPlaceLeftAs);
    FDeleteThread->FProtectedText = Translator.GetPhrase(TPhraseId::InProtectedPlaceKept);
    FDeleteThread->FNoUnchangedCopyText = Translator.GetPhrase(TPhraseId::NoUnchangedCopyKept);
    FDeleteThread->FOnFileProcessed = [this](TFilesOperation& sender, const std::string& fileName,
                                             bool deleted) {
        FileProcessed(sender, fileName, deleted);
    };
    FDeleteThread->OnTerminate = [this](TThread& sender) {
        DeletionTerminated(static_cast<TFilesOperation&>(sender));
    };
    FDeleteThread->NotifyInterval = kNotifyIntervalMs;
    SetStatusAlarm(false);
    // Not on the button that started it: a key pressed meanwhile goes to the list.
    FResultsView->setFocus();
    FDeleteThread->Resume();
}

void TMainForm::FileProcessed(TFilesOperation& sender, const std::string& fileName, bool deleted) {
    // The row is found again by its path: the list may have changed since the start.
    if (deleted && FResultsView->Items().MarkRemoved(fileName) && !FRemovalTimer->isActive())
        FRemovalTimer->start();
    const TPhraseId phrase = sender.FKind == TRemovalKind::Trash ? TPhraseId::MovingFileToTrash
                                                                 : TPhraseId::DeletingFile;
    SetStatus(" " + ShortString(Translator.GetPhrase(phrase)) + fileName);
}

void TMainForm::FlushRemovedRows() { FResultsView->Items().FlushRemovals(); }

void TMainForm::DeletionTerminated(TFilesOperation& sender) {
    sender.FFinished = true;
    FRemovalTimer->stop();
    FlushRemovedRows();
    FResultsView->setFocus();
    if (sender.FAborted || sender.FatalError()) {
        SetStatusAlarm(true);
        SetComposedStatus(
            [] { return " " + ShortString(Translator.GetPhrase(TPhraseId::OperationAborted)); });
        if (sender.FatalError())
            ShowMessageLater(DisplayText(Translator.GetPhrase(TPhraseId::OperationError) +
                                         sender.FatalErrorText()),
                             TMessageKind::Error);
        return;
    }
    // A group with one row left holds no copy any more.
    FResultsView->Items().RemoveLoneRows();
    FResultsView->Items().Renumber();
    FResultsView->viewport()->update();
    const TPhraseId phrase = sender.FKind == TRemovalKind::Trash ? TPhraseId::FilesWereTrashed
                                                                 : TPhraseId::FilesWereDeleted;
    SetComposedStatus([phrase, count = sender.FDeletedCount] {
        return " " + ShortString(Translator.GetPhrase(TPhraseId::OperationCompleted)) +
               std::to_string(count) + Translator.GetPhrase(phrase);
    });
    ShowDeletionReport(sender);
}

void TMainForm::ShowDeletionReport(const TFilesOperation& deletion) {
    std::vector<std::string> lines;
    // Said once for the run, with the path tried; the deletion itself went on.
    if (!deletion.FLogProblem.empty())
        lines.push_back(Translator.GetPhrase(TPhraseId::LogNotWritten) + deletion.FLogProblem);
    lines.insert(lines.end(), deletion.FFailures.begin(), deletion.FFailures.end());
    // Files a killed run left under a private name: the user decides what becomes of them.
    for (const std::string& leftover : deletion.FLeftovers)
        lines.push_back(Translator.GetPhrase(TPhraseId::LeftByUnfinishedRemoval) + leftover);
    if (lines.empty()) return;
    TPhraseId heading = TPhraseId::LogNotWrittenHeading;
    if (!deletion.FLeftovers.empty()) heading = TPhraseId::LeftoversHeading;
    if (!deletion.FFailures.empty())
        heading = deletion.FKind == TRemovalKind::Trash ? TPhraseId::TrashReportHeading
                                                        : TPhraseId::DeletionReportHeading;
    frmInformation->ShowReport(heading, lines);
}

}  // namespace twinfold
