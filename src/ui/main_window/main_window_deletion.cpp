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
#include "operations/operation_worker.h"
#include "platform/path_text.h"
#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_window.h"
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

void TMainWindow::OnDeleteFiles() { RemoveMarkedFiles(TRemovalKind::Delete); }

void TMainWindow::OnMoveToTrash() { RemoveMarkedFiles(TRemovalKind::Trash); }

void TMainWindow::OnReplaceByHardLinks() { RemoveMarkedFiles(TRemovalKind::HardLink); }

void TMainWindow::OnReplaceByReflinks() { RemoveMarkedFiles(TRemovalKind::Reflink); }

void TMainWindow::OnMoveToFolder() { RemoveMarkedFiles(TRemovalKind::MoveToFolder); }

void TMainWindow::OnConfirmDeleteToggled(bool checked) { confirmDelete_ = checked; }

void TMainWindow::OnRemoveEmptiedFoldersToggled(bool checked) { removeEmptiedFolders_ = checked; }

namespace {

bool Removing(TRemovalKind kind) {
    return kind == TRemovalKind::Delete || kind == TRemovalKind::Trash;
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

void TMainWindow::RemoveMarkedFiles(TRemovalKind kind) {
    if (ResultFileLoading()) return;
    if (operationWorker_) {
        if (!operationWorker_->finished_) return;
        operationWorker_.reset();
    }
    resultsView_->Items().FlushRemovals();
    if (resultsView_->Items().Count() == 0) {
        dialogs_->MessageBox(this, Phrase(TPhraseId::ListIsEmpty), Caption(),
                             TMessageKind::Warning);
        return;
    }
    // Nothing marked: a second press after a deletion, or a stray key, does nothing; the
    // status line says what is missing. So too when only empty files were marked and the
    // user left them out.
    auto nothingMarked = [&] {
        if (resultsView_->Items().MarkedShown().Files > 0) return false;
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
    if (!resultsView_->GetRemovalRequests(requests, keptCopies, skipWholeGroups)) return;
    if (kind == TRemovalKind::MoveToFolder) {
        // Every copy is still there afterwards, so none needs to be looked at first.
        for (TFileRequest& request : requests) request.KeptGroup = -1;
        keptCopies.clear();
    }
    if (!AskBeforeDeletingForGood(requests, kind)) return;
    StartOperation(std::move(requests), std::move(keptCopies), kind, target);
}

std::string TMainWindow::ChooseMoveTarget() {
    const std::string target =
        dialogs_->BrowseForFolder(this, Phrase(TPhraseId::ChooseTargetFolder), moveTarget_);
    if (target.empty()) return "";
    // The next search would find the moved files there again; the worker refuses it too.
    if (RealFolderInside(target, SearchedPlaces())) {
        dialogs_->MessageBox(
            this, DisplayText(Translator.GetPhrase(TPhraseId::TargetInsidePlace) + target),
            Caption(), TMessageKind::Warning);
        return "";
    }
    moveTarget_ = target;
    return target;
}

bool TMainWindow::AskAboutEmptyFiles() {
    TResultsModel& items = resultsView_->Items();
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
        dialogs_->Question(this, question, Caption(), Phrase(TPhraseId::IncludeThem));
    if (answer == TMessageAnswer::Yes) items.UnmarkEmptyFiles();
    return answer != TMessageAnswer::No;
}

bool TMainWindow::AskAboutWholeGroups(bool& skipWholeGroups) {
    std::vector<std::string> paths;
    if (!resultsView_->GetFullyMarkedGroup(paths)) return true;
    // A Yes loses every copy of such a group; the user sees the first group and learns how
    // many more there are, and may let the others go without them.
    std::string question =
        ShortString(Translator.GetPhrase(TPhraseId::WholeGroupQuestion)) + "\r\n";
    for (size_t i = 0; i < paths.size() && i < kQuestionPaths; ++i)
        question += (i > 0 ? "\r\n" : "") + paths[i];
    const int further = resultsView_->CountFullyMarkedGroups() - 1;
    if (further > 0)
        question +=
            "\r\n" + Translator.GetPhrase(TPhraseId::FurtherGroupsMarked) + std::to_string(further);
    question += "\r\n" + Translator.GetPhrase(TPhraseId::WholeGroupWarning);
    if (resultsView_->Items().Filtering())
        question = Translator.GetPhrase(TPhraseId::ShownFilesOnly) + question;
    const TMessageAnswer answer = dialogs_->Question(this, DisplayText(question), Caption(),
                                                     Phrase(TPhraseId::SkipTheseGroups));
    skipWholeGroups = answer == TMessageAnswer::Other;
    return answer != TMessageAnswer::No;
}

bool TMainWindow::AskBeforeDeletingForGood(const std::vector<TFileRequest>& requests,
                                           TRemovalKind& kind) {
    if (kind != TRemovalKind::Delete || !confirmDelete_) return true;
    uint64_t bytes = 0;
    for (const TFileRequest& request : requests) bytes += uint64_t(request.FreedBytes());
    QString question = PhraseWith(TPhraseId::DeleteForGoodQuestion,
                                  {std::to_string(requests.size()), FormatGroupedNumber(bytes)});
    // No group goes whole (the marks of "Mark the copies in this folder" in both folders of a
    // pair among them): the user learns that no file is lost with all its copies.
    if (std::all_of(requests.begin(), requests.end(),
                    [](const TFileRequest& request) { return request.KeptGroup >= 0; }))
        question += " " + Phrase(TPhraseId::EachKeepsACopy);
    if (resultsView_->Items().Filtering()) question.prepend(Phrase(TPhraseId::ShownFilesOnly));
    const TMessageAnswer answer =
        dialogs_->Question(this, question, Caption(), Phrase(TPhraseId::MoveToTrashInstead));
    if (answer == TMessageAnswer::Other) kind = TRemovalKind::Trash;
    return answer != TMessageAnswer::No;
}

void TMainWindow::StartOperation(std::vector<TFileRequest> requests,
                                 std::vector<std::vector<TKeptCopy>> keptCopies, TRemovalKind kind,
                                 const std::string& targetFolder) {
    operationWorker_ = std::make_unique<TOperationWorker>(true);
    operationWorker_->requests_ = std::move(requests);
    operationWorker_->keptCopies_ = std::move(keptCopies);
    operationWorker_->protectedPlaces_ = ProtectedPlaces();
    operationWorker_->kind_ = kind;
    operationWorker_->targetFolder_ = targetFolder;
    operationWorker_->places_ = SearchedPlaces();
    operationWorker_->removeEmptiedFolders_ = removeEmptiedFolders_;
    // Asked while the worker waits, the first time a file would show another owner.
    operationWorker_->askAboutOwner_ = [this](const std::string& file, const std::string& kept) {
        return dialogs_->MessageBox(this, PhraseWith(TPhraseId::OtherOwnerQuestion, {file, kept}),
                                    Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
    };
    // Asked while the worker waits, the first time a file's log line cannot be written.
    operationWorker_->askAboutLog_ = [this](const std::string& problem) {
        return dialogs_->MessageBox(this, PhraseWith(TPhraseId::LogLineQuestion, {problem}),
                                    Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
    };
    operationWorker_->fileChangedText_ = Translator.GetPhrase(TPhraseId::FileChanged);
    operationWorker_->folderChangedText_ = Translator.GetPhrase(TPhraseId::FolderChanged);
    operationWorker_->readOnlyText_ = Translator.GetPhrase(TPhraseId::ReadOnlyKept);
    operationWorker_->noTrashText_ = Translator.GetPhrase(TPhraseId::MountHasNoTrash);
    operationWorker_->trashNotFoundText_ = Translator.GetPhrase(TPhraseId::TrashNotFound);
    operationWorker_->leftAsText_ = Translator.GetPhrase(TPhraseId::FoundInItsPlaceLeftAs);
    operationWorker_->protectedText_ = Translator.GetPhrase(TPhraseId::InProtectedPlaceKept);
    operationWorker_->noUnchangedCopyText_ = Translator.GetPhrase(TPhraseId::NoUnchangedCopyKept);
    operationWorker_->symbolicLinkText_ = Translator.GetPhrase(TPhraseId::SymbolicLinkKept);
    operationWorker_->noKeptCopyText_ = Translator.GetPhrase(TPhraseId::NoKeptCopyNothingReplaced);
    operationWorker_->contentDiffersText_ = Translator.GetPhrase(TPhraseId::ContentDiffersKept);
    operationWorker_->otherDeviceText_ = Translator.GetPhrase(TPhraseId::OtherDeviceKept);
    operationWorker_->alreadyLinkedText_ = Translator.GetPhrase(TPhraseId::AlreadyHardLinked);
    operationWorker_->ownerDiffersText_ = Translator.GetPhrase(TPhraseId::OwnerDiffersKept);
    operationWorker_->noHardLinksText_ = Translator.GetPhrase(TPhraseId::NoHardLinksKept);
    operationWorker_->noSharedBlocksText_ = Translator.GetPhrase(TPhraseId::NoSharedBlocksKept);
    operationWorker_->noExchangeText_ = Translator.GetPhrase(TPhraseId::NoNameSwapKept);
    operationWorker_->notMovedText_ = Translator.GetPhrase(TPhraseId::NotMovedTo);
    operationWorker_->targetInPlaceText_ = Translator.GetPhrase(TPhraseId::TargetInsidePlace);
    operationWorker_->logNotWrittenText_ = Translator.GetPhrase(TPhraseId::LogLineFailedKept);
    operationWorker_->onFileProcessed_ = [this](TOperationWorker& sender,
                                                const std::string& fileName, bool deleted) {
        FileProcessed(sender, fileName, deleted);
    };
    operationWorker_->SetOnTerminate(
        [this](TThread& sender) { OperationTerminated(static_cast<TOperationWorker&>(sender)); });
    operationWorker_->NotifyInterval = kNotifyIntervalMs;
    // Files from a result file are compared with their kept copies first; a long comparison
    // shows on the status line as the search's do.
    const auto& started = operationWorker_->requests_;
    if (std::any_of(started.begin(), started.end(),
                    [](const TFileRequest& request) { return request.CompareWithKept; })) {
        if (!compareTimer_) {
            compareTimer_ = new QTimer(this);
            compareTimer_->setInterval(kCompareProgressMs);
            connect(compareTimer_, &QTimer::timeout, this, [this] {
                if (!operationWorker_) return;
                const auto [file, kept] = operationWorker_->ComparingNow();
                if (!file.empty()) ShowComparedFiles(file, kept);
            });
        }
        compareTimer_->start();
    }
    SetStatusAlarm(false);
    // Not on the button that started it: a key pressed meanwhile goes to the list.
    resultsView_->setFocus();
    operationWorker_->Resume();
}

void TMainWindow::FileProcessed(TOperationWorker& sender, const std::string& fileName,
                                bool deleted) {
    // The row is found again by its path: the list may have changed since the start.
    if (deleted && resultsView_->Items().MarkRemoved(fileName) && !removalTimer_->isActive())
        removalTimer_->start();
    SetStatus(" " + ShortString(Translator.GetPhrase(ProgressPhrase(sender.kind_))) + fileName);
}

void TMainWindow::FlushRemovedRows() { resultsView_->Items().FlushRemovals(); }

void TMainWindow::OperationTerminated(TOperationWorker& sender) {
    sender.finished_ = true;
    removalTimer_->stop();
    if (compareTimer_) compareTimer_->stop();
    FlushRemovedRows();
    resultsView_->setFocus();
    // What the links changed of the kept copies that stay is known, and not a change since
    // the search; so is what the way back changed of the files held for their log line. Also
    // after a stop: the next run finds them as they are now.
    for (const TKeptCopy& copy : sender.linkedKeptCopies_)
        resultsView_->Items().UpdateIdentity(copy.Path, copy.Identity);
    for (const TKeptCopy& held : sender.heldBackFiles_)
        resultsView_->Items().UpdateIdentity(held.Path, held.Identity);
    if (sender.aborted_ || sender.FatalError()) {
        SetStatusAlarm(true);
        // What was done before the stop, and that the rest is still there.
        SetComposedStatus([done = DoneText(sender), rest = resultsView_->Items().Count() > 0] {
            std::string text = " " + ShortString(Translator.GetPhrase(TPhraseId::OperationAborted));
            if (done) text += " " + done() + ".";
            if (rest) text += Translator.GetPhrase(TPhraseId::UnreachedFilesStay);
            return text;
        });
        if (sender.FatalError()) {
            ShowMessageLater(DisplayText(Translator.GetPhrase(TPhraseId::OperationError) +
                                         sender.FatalErrorText()),
                             TMessageKind::Error);
        } else if (sender.logAnswer_ == TOperationWorker::TLogAnswer::Stopped) {
            // Stopped at the log's question: the report says which files stayed, and why.
            ShowOperationReport(sender);
        }
        return;
    }
    // A group with one row left holds no copy any more.
    resultsView_->Items().RemoveLoneRows();
    resultsView_->Items().Renumber();
    if (resultsView_->Items().Count() != folderRowsOf_) foldersView_->SetStale();
    resultsView_->viewport()->update();
    SetComposedStatus([done = DoneText(sender)] {
        return " " + ShortString(Translator.GetPhrase(TPhraseId::OperationCompleted)) + done();
    });
    ShowOperationReport(sender);
}

std::function<std::string()> TMainWindow::DoneText(const TOperationWorker& sender) const {
    if ((sender.aborted_ || sender.FatalError()) && sender.deletedCount_ == 0 &&
        sender.removedFolders_.empty())
        return {};
    return [kind = sender.kind_, count = sender.deletedCount_, freed = sender.freedBytes_,
            moved = sender.movedBytes_, folders = sender.removedFolders_.size(),
            kept = sender.failures_.size()] {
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

void TMainWindow::ShowOperationReport(const TOperationWorker& deletion) {
    std::vector<std::string> lines;
    // Said once for the run, with the path tried, and what the user answered to it.
    if (!deletion.logProblem_.empty())
        lines.push_back(Translator.GetPhrase(TPhraseId::LogNotWritten) + deletion.logProblem_);
    if (deletion.logAnswer_ == TOperationWorker::TLogAnswer::Stopped)
        lines.push_back(Translator.GetPhrase(TPhraseId::StoppedForTheLog));
    else if (deletion.logAnswer_ == TOperationWorker::TLogAnswer::WentOnWithoutLog)
        lines.push_back(Translator.GetPhrase(TPhraseId::WentOnWithoutLog));
    lines.insert(lines.end(), deletion.failures_.begin(), deletion.failures_.end());
    const std::vector<std::string> leftovers = LeftoverLines(deletion.leftovers_);
    lines.insert(lines.end(), leftovers.begin(), leftovers.end());
    if (lines.empty()) return;
    TPhraseId heading = TPhraseId::LogNotWrittenHeading;
    if (!deletion.leftovers_.empty()) heading = TPhraseId::LeftoversHeading;
    if (!deletion.failures_.empty()) heading = ReportHeading(deletion.kind_);
    reportWindow_->ShowReport(heading, lines);
}

void TMainWindow::RecoverKilledRuns() {
    recoveryThread_ = std::make_unique<TKilledRunsRecovery>();
    recoveryThread_->SetOnTerminate([this](TThread& sender) {
        const auto& recovery = static_cast<TKilledRunsRecovery&>(sender);
        const std::vector<std::string> lines = LeftoverLines(recovery.Found());
        if (!lines.empty()) reportWindow_->ShowReport(TPhraseId::LeftoversHeading, lines);
    });
    recoveryThread_->Resume();
}

}  // namespace twinfold
