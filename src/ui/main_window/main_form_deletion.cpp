// SPDX-License-Identifier: MIT
// The commands that act on the marked files: delete, trash, replace by hard links or reflinks,
// move to a folder. The whole-group question, the question before a deletion for good, the
// move's folder, the owner question of a link run, the worker, the rows that leave the list,
// the status line, the renumbering and the report window.
#include <stdlib.h>

#include <QTimer>
#include <algorithm>
#include <memory>

#include "i18n/translator.h"
#include "operations/removal_worker.h"
#include "support/functions.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_form.h"
#include "ui/results/folders_view.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

constexpr size_t kQuestionPaths = 8;
// The worker reports its attempts at most this often; one wait for the window per file
// would cost more than removing the file.
constexpr int kNotifyIntervalMs = 20;
// How often the status line shows the pair of files being compared before an operation.
constexpr int kCompareProgressMs = 200;

}  // namespace

void TMainForm::btnDeleteFilesClick() { RemoveMarkedFiles(TRemovalKind::Delete); }

void TMainForm::mnuMoveToTrashClick() { RemoveMarkedFiles(TRemovalKind::Trash); }

void TMainForm::mnuReplaceByHardLinksClick() { RemoveMarkedFiles(TRemovalKind::HardLink); }

void TMainForm::mnuReplaceByReflinksClick() { RemoveMarkedFiles(TRemovalKind::Reflink); }

void TMainForm::mnuMoveToFolderClick() { RemoveMarkedFiles(TRemovalKind::MoveToFolder); }

void TMainForm::mnuConfirmDeleteClick(bool checked) { FConfirmDelete = checked; }

void TMainForm::mnuRemoveEmptiedFoldersClick(bool checked) { FRemoveEmptiedFolders = checked; }

namespace {

bool Removing(TRemovalKind kind) {
    return kind == TRemovalKind::Delete || kind == TRemovalKind::Trash;
}

std::string RealFolder(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real) return path;
    std::string folder = real.get();
    if (folder.back() != '/') folder += '/';
    return folder;
}

// What a killed run had moved aside: put back, left beside its taken name, or (an older
// program's, which does not say its name) left for the user to decide.
std::vector<std::string> LeftoverLines(const std::vector<TLeftover>& leftovers) {
    std::vector<std::string> lines;
    for (const TLeftover& leftover : leftovers) {
        if (leftover.PutBack())
            lines.push_back(leftover.Original + "  " +
                            Translator.GetPhrase(TPhraseId::PutBackAfterUnfinishedRemoval));
        else if (!leftover.Original.empty() && leftover.Now != leftover.Path)
            lines.push_back(leftover.Original + "  " +
                            Translator.GetPhrase(TPhraseId::NameTakenLeftAs) + leftover.Now);
        else
            lines.push_back(Translator.GetPhrase(TPhraseId::LeftByUnfinishedRemoval) +
                            leftover.Now);
    }
    return lines;
}

TPhraseId ProgressPhrase(TRemovalKind kind) {
    switch (kind) {
        case TRemovalKind::Trash:
            return TPhraseId::MovingFileToTrash;
        case TRemovalKind::HardLink:
        case TRemovalKind::Reflink:
            return TPhraseId::ReplacingFile;
        case TRemovalKind::MoveToFolder:
            return TPhraseId::MovingFile;
        case TRemovalKind::Delete:
            break;
    }
    return TPhraseId::DeletingFile;
}

TPhraseId CompletionPhrase(TRemovalKind kind) {
    switch (kind) {
        case TRemovalKind::Trash:
            return TPhraseId::FilesWereTrashed;
        case TRemovalKind::HardLink:
            return TPhraseId::FilesWereHardLinked;
        case TRemovalKind::Reflink:
            return TPhraseId::FilesWereReflinked;
        case TRemovalKind::MoveToFolder:
            return TPhraseId::FilesWereMoved;
        case TRemovalKind::Delete:
            break;
    }
    return TPhraseId::FilesWereDeleted;
}

TPhraseId ReportHeading(TRemovalKind kind) {
    switch (kind) {
        case TRemovalKind::Trash:
            return TPhraseId::TrashReportHeading;
        case TRemovalKind::HardLink:
        case TRemovalKind::Reflink:
            return TPhraseId::ReplacementReportHeading;
        case TRemovalKind::MoveToFolder:
            return TPhraseId::MoveReportHeading;
        case TRemovalKind::Delete:
            break;
    }
    return TPhraseId::DeletionReportHeading;
}

}  // namespace

void TMainForm::RemoveMarkedFiles(TRemovalKind kind) {
    if (ResultFileLoading()) return;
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
    // status line says what is missing. So too when only empty files were marked and the
    // user left them out.
    auto nothingMarked = [&] {
        if (FResultsView->Items().MarkedShown().Files > 0) return false;
        const TPhraseId missing =
            Removing(kind) ? TPhraseId::SelectFilesToDelete : TPhraseId::SelectFilesToReplaceOrMove;
        SetComposedStatus([missing] { return " " + Translator.GetPhrase(missing); });
        return true;
    };
    if (nothingMarked() || !AskAboutHiddenMarks() || !AskAboutEmptyFiles() || nothingMarked())
        return;
    // A link needs a copy that stays (a group marked whole gets a line for each of its rows),
    // and a move loses no copy: only a removal asks about whole groups.
    bool skipWholeGroups = false;
    if (Removing(kind) && !AskAboutWholeGroups(skipWholeGroups)) return;
    std::string target;
    if (kind == TRemovalKind::MoveToFolder && (target = ChooseMoveTarget()).empty()) return;
    std::vector<TFileRequest> requests;
    std::vector<std::vector<TKeptCopy>> keptCopies;
    if (!FResultsView->GetRemovalRequests(requests, keptCopies, skipWholeGroups)) return;
    if (kind == TRemovalKind::MoveToFolder) {
        // Every copy is still there afterwards, so none needs to be looked at first.
        for (TFileRequest& request : requests) request.KeptGroup = -1;
        keptCopies.clear();
    }
    if (!AskBeforeDeletingForGood(requests, kind)) return;
    StartDeletion(std::move(requests), std::move(keptCopies), kind, target);
}

std::string TMainForm::ChooseMoveTarget() {
    const std::string target =
        FDialogs->BrowseForFolder(this, Phrase(TPhraseId::ChooseTargetFolder), FMoveTarget);
    if (target.empty()) return "";
    // The next search would find the moved files there again; the worker refuses it too.
    const std::string real = RealFolder(target);
    for (const std::string& place : SearchedPlaces()) {
        const std::string realPlace = RealFolder(place);
        if (real.compare(0, realPlace.size(), realPlace) == 0) {
            FDialogs->MessageBox(
                this, DisplayText(Translator.GetPhrase(TPhraseId::TargetInsidePlace) + target),
                Caption(), TMessageKind::Warning);
            return "";
        }
    }
    FMoveTarget = target;
    return target;
}

bool TMainForm::AskAboutEmptyFiles() {
    TResultsModel& items = FResultsView->Items();
    const int empty = items.MarkedEmptyFiles();
    if (empty == 0) return true;
    // An empty file frees nothing and is often a marker (.nomedia, a lock, a log that is
    // yet to be written): Yes takes the marks off them; Escape stops.
    const std::string filters =
        WithoutAccessMark(Translator.GetPhrase(TPhraseId::ParametersMenu)) + " > " +
        WithoutAccessMark(Translator.GetPhrase(TPhraseId::FiltersCommand)) + " > " +
        WithoutAccessMark(Translator.GetPhrase(TPhraseId::IgnoreEmptyFiles));
    QString question = PhraseWith(TPhraseId::EmptyFilesQuestion, {std::to_string(empty)}) + "\n\n" +
                       PhraseWith(TPhraseId::IgnoreEmptyFilesHint, {filters});
    if (items.Filtering()) question.prepend(Phrase(TPhraseId::ShownFilesOnly));
    const TMessageAnswer answer =
        FDialogs->Question(this, question, Caption(), Phrase(TPhraseId::IncludeThem));
    if (answer == TMessageAnswer::Yes) items.UnmarkEmptyFiles();
    return answer != TMessageAnswer::No;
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
    if (FResultsView->Items().Filtering())
        question = Translator.GetPhrase(TPhraseId::ShownFilesOnly) + question;
    const TMessageAnswer answer = FDialogs->Question(this, DisplayText(question), Caption(),
                                                     Phrase(TPhraseId::SkipTheseGroups));
    skipWholeGroups = answer == TMessageAnswer::Other;
    return answer != TMessageAnswer::No;
}

bool TMainForm::AskBeforeDeletingForGood(const std::vector<TFileRequest>& requests,
                                         TRemovalKind& kind) {
    if (kind != TRemovalKind::Delete || !FConfirmDelete) return true;
    uint64_t bytes = 0;
    for (const TFileRequest& request : requests) bytes += uint64_t(request.FreedBytes());
    QString question = PhraseWith(TPhraseId::DeleteForGoodQuestion,
                                  {std::to_string(requests.size()), FormatGroupedNumber(bytes)});
    // No group goes whole (the marks of "Mark the copies in this folder" in both folders of a
    // pair among them): the user learns that no file is lost with all its copies.
    if (std::all_of(requests.begin(), requests.end(),
                    [](const TFileRequest& request) { return request.KeptGroup >= 0; }))
        question += " " + Phrase(TPhraseId::EachKeepsACopy);
    if (FResultsView->Items().Filtering()) question.prepend(Phrase(TPhraseId::ShownFilesOnly));
    const TMessageAnswer answer =
        FDialogs->Question(this, question, Caption(), Phrase(TPhraseId::MoveToTrashInstead));
    if (answer == TMessageAnswer::Other) kind = TRemovalKind::Trash;
    return answer != TMessageAnswer::No;
}

void TMainForm::StartDeletion(std::vector<TFileRequest> requests,
                              std::vector<std::vector<TKeptCopy>> keptCopies, TRemovalKind kind,
                              const std::string& targetFolder) {
    FDeleteThread = std::make_unique<TFilesOperation>(true);
    FDeleteThread->FRequests = std::move(requests);
    FDeleteThread->FKeptCopies = std::move(keptCopies);
    FDeleteThread->FProtectedPlaces = ProtectedPlaces();
    FDeleteThread->FKind = kind;
    FDeleteThread->FTargetFolder = targetFolder;
    FDeleteThread->FPlaces = SearchedPlaces();
    FDeleteThread->FRemoveEmptiedFolders = FRemoveEmptiedFolders;
    // Asked while the worker waits, the first time a file would show another owner.
    FDeleteThread->FAskAboutOwner = [this](const std::string& file, const std::string& kept) {
        return FDialogs->MessageBox(this, PhraseWith(TPhraseId::OtherOwnerQuestion, {file, kept}),
                                    Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
    };
    // Asked while the worker waits, the first time a file's log line cannot be written.
    FDeleteThread->FAskAboutLog = [this](const std::string& problem) {
        return FDialogs->MessageBox(this, PhraseWith(TPhraseId::LogLineQuestion, {problem}),
                                    Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
    };
    FDeleteThread->FFileChangedText = Translator.GetPhrase(TPhraseId::FileChanged);
    FDeleteThread->FFolderChangedText = Translator.GetPhrase(TPhraseId::FolderChanged);
    FDeleteThread->FReadOnlyText = Translator.GetPhrase(TPhraseId::ReadOnlyKept);
    FDeleteThread->FNoTrashText = Translator.GetPhrase(TPhraseId::MountHasNoTrash);
    FDeleteThread->FTrashNotFoundText = Translator.GetPhrase(TPhraseId::TrashNotFound);
    FDeleteThread->FLeftAsText = Translator.GetPhrase(TPhraseId::FoundInItsPlaceLeftAs);
    FDeleteThread->FProtectedText = Translator.GetPhrase(TPhraseId::InProtectedPlaceKept);
    FDeleteThread->FNoUnchangedCopyText = Translator.GetPhrase(TPhraseId::NoUnchangedCopyKept);
    FDeleteThread->FSymbolicLinkText = Translator.GetPhrase(TPhraseId::SymbolicLinkKept);
    FDeleteThread->FNoKeptCopyText = Translator.GetPhrase(TPhraseId::NoKeptCopyNothingReplaced);
    FDeleteThread->FContentDiffersText = Translator.GetPhrase(TPhraseId::ContentDiffersKept);
    FDeleteThread->FOtherDeviceText = Translator.GetPhrase(TPhraseId::OtherDeviceKept);
    FDeleteThread->FAlreadyLinkedText = Translator.GetPhrase(TPhraseId::AlreadyHardLinked);
    FDeleteThread->FOwnerDiffersText = Translator.GetPhrase(TPhraseId::OwnerDiffersKept);
    FDeleteThread->FNoHardLinksText = Translator.GetPhrase(TPhraseId::NoHardLinksKept);
    FDeleteThread->FNoSharedBlocksText = Translator.GetPhrase(TPhraseId::NoSharedBlocksKept);
    FDeleteThread->FNoExchangeText = Translator.GetPhrase(TPhraseId::NoNameSwapKept);
    FDeleteThread->FNotMovedText = Translator.GetPhrase(TPhraseId::NotMovedTo);
    FDeleteThread->FTargetInPlaceText = Translator.GetPhrase(TPhraseId::TargetInsidePlace);
    FDeleteThread->FLogNotWrittenText = Translator.GetPhrase(TPhraseId::LogLineFailedKept);
    FDeleteThread->FOnFileProcessed = [this](TFilesOperation& sender, const std::string& fileName,
                                             bool deleted) {
        FileProcessed(sender, fileName, deleted);
    };
    FDeleteThread->OnTerminate = [this](TThread& sender) {
        DeletionTerminated(static_cast<TFilesOperation&>(sender));
    };
    FDeleteThread->NotifyInterval = kNotifyIntervalMs;
    // Files from a result file are compared with their kept copies first; a long comparison
    // shows on the status line as the search's do.
    const auto& started = FDeleteThread->FRequests;
    if (std::any_of(started.begin(), started.end(),
                    [](const TFileRequest& request) { return request.CompareWithKept; })) {
        if (!FCompareTimer) {
            FCompareTimer = new QTimer(this);
            FCompareTimer->setInterval(kCompareProgressMs);
            connect(FCompareTimer, &QTimer::timeout, this, [this] {
                if (!FDeleteThread) return;
                const auto [file, kept] = FDeleteThread->ComparingNow();
                if (!file.empty()) ShowComparedFiles(file, kept);
            });
        }
        FCompareTimer->start();
    }
    SetStatusAlarm(false);
    // Not on the button that started it: a key pressed meanwhile goes to the list.
    FResultsView->setFocus();
    FDeleteThread->Resume();
}

void TMainForm::FileProcessed(TFilesOperation& sender, const std::string& fileName, bool deleted) {
    // The row is found again by its path: the list may have changed since the start.
    if (deleted && FResultsView->Items().MarkRemoved(fileName) && !FRemovalTimer->isActive())
        FRemovalTimer->start();
    SetStatus(" " + ShortString(Translator.GetPhrase(ProgressPhrase(sender.FKind))) + fileName);
}

void TMainForm::FlushRemovedRows() { FResultsView->Items().FlushRemovals(); }

void TMainForm::DeletionTerminated(TFilesOperation& sender) {
    sender.FFinished = true;
    FRemovalTimer->stop();
    if (FCompareTimer) FCompareTimer->stop();
    FlushRemovedRows();
    FResultsView->setFocus();
    // What the links changed of the kept copies that stay is known, and not a change since
    // the search; so is what the way back changed of the files held for their log line. Also
    // after a stop: the next run finds them as they are now.
    for (const TKeptCopy& copy : sender.FLinkedKeptCopies)
        FResultsView->Items().UpdateIdentity(copy.Path, copy.Identity);
    for (const TKeptCopy& held : sender.FHeldBackFiles)
        FResultsView->Items().UpdateIdentity(held.Path, held.Identity);
    if (sender.FAborted || sender.FatalError()) {
        SetStatusAlarm(true);
        // What was done before the stop, and that the rest is still there.
        SetComposedStatus([done = DoneText(sender), rest = FResultsView->Items().Count() > 0] {
            std::string text = " " + ShortString(Translator.GetPhrase(TPhraseId::OperationAborted));
            if (done) text += " " + done() + ".";
            if (rest) text += Translator.GetPhrase(TPhraseId::UnreachedFilesStay);
            return text;
        });
        if (sender.FatalError()) {
            ShowMessageLater(DisplayText(Translator.GetPhrase(TPhraseId::OperationError) +
                                         sender.FatalErrorText()),
                             TMessageKind::Error);
        } else if (sender.FLogAnswer == TFilesOperation::TLogAnswer::Stopped) {
            // Stopped at the log's question: the report says which files stayed, and why.
            ShowDeletionReport(sender);
        }
        return;
    }
    // A group with one row left holds no copy any more.
    FResultsView->Items().RemoveLoneRows();
    FResultsView->Items().Renumber();
    if (FResultsView->Items().Count() != FFolderRowsOf) FFoldersView->SetStale();
    FResultsView->viewport()->update();
    SetComposedStatus([done = DoneText(sender)] {
        return " " + ShortString(Translator.GetPhrase(TPhraseId::OperationCompleted)) + done();
    });
    ShowDeletionReport(sender);
}

std::function<std::string()> TMainForm::DoneText(const TFilesOperation& sender) const {
    if ((sender.FAborted || sender.FatalError()) && sender.FDeletedCount == 0 &&
        sender.FRemovedFolders.empty())
        return {};
    return [kind = sender.FKind, count = sender.FDeletedCount, freed = sender.FFreedBytes,
            moved = sender.FMovedBytes, folders = sender.FRemovedFolders.size(),
            kept = sender.FFailures.size()] {
        std::string text = std::to_string(count) + CountPhrase(CompletionPhrase(kind), count);
        // The trash frees its files' space only once it is emptied, and a move frees it on
        // the disk it left, not on the disk it went to.
        if (count > 0) {
            const TPhraseId bytes = kind == TRemovalKind::Trash ? TPhraseId::BytesMovedToTrash
                                    : kind == TRemovalKind::MoveToFolder ? TPhraseId::BytesMoved
                                                                         : TPhraseId::BytesFreed;
            text += PhraseWith(bytes, {SizeInWords(freed + moved)}).toStdString();
        }
        if (folders > 0)
            text +=
                Translator.GetPhrase(TPhraseId::EmptiedFoldersRemoved) + std::to_string(folders);
        if (kept > 0)
            text += PhraseWith(TPhraseId::FilesKept, {std::to_string(kept)}).toStdString();
        return text;
    };
}

void TMainForm::ShowDeletionReport(const TFilesOperation& deletion) {
    std::vector<std::string> lines;
    // Said once for the run, with the path tried, and what the user answered to it.
    if (!deletion.FLogProblem.empty())
        lines.push_back(Translator.GetPhrase(TPhraseId::LogNotWritten) + deletion.FLogProblem);
    if (deletion.FLogAnswer == TFilesOperation::TLogAnswer::Stopped)
        lines.push_back(Translator.GetPhrase(TPhraseId::StoppedForTheLog));
    else if (deletion.FLogAnswer == TFilesOperation::TLogAnswer::WentOnWithoutLog)
        lines.push_back(Translator.GetPhrase(TPhraseId::WentOnWithoutLog));
    lines.insert(lines.end(), deletion.FFailures.begin(), deletion.FFailures.end());
    const std::vector<std::string> leftovers = LeftoverLines(deletion.FLeftovers);
    lines.insert(lines.end(), leftovers.begin(), leftovers.end());
    if (lines.empty()) return;
    TPhraseId heading = TPhraseId::LogNotWrittenHeading;
    if (!deletion.FLeftovers.empty()) heading = TPhraseId::LeftoversHeading;
    if (!deletion.FFailures.empty()) heading = ReportHeading(deletion.FKind);
    frmInformation->ShowReport(heading, lines);
}

void TMainForm::RecoverKilledRuns() {
    FRecoveryThread = std::make_unique<TKilledRunsRecovery>();
    FRecoveryThread->OnTerminate = [this](TThread& sender) {
        const auto& recovery = static_cast<TKilledRunsRecovery&>(sender);
        const std::vector<std::string> lines = LeftoverLines(recovery.Found);
        if (!lines.empty()) frmInformation->ShowReport(TPhraseId::LeftoversHeading, lines);
    };
    FRecoveryThread->Resume();
}

}  // namespace twinfold
