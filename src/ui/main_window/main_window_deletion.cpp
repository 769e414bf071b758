// SPDX-License-Identifier: MIT
// The commands that act on the marked files: delete, trash, replace by hard links or reflinks,
// move to a folder, and the plan of what one of them would do. The whole-group question, the
// question before a deletion for good, the move's folder, the owner question of a link run, the
// worker, the rows that leave the list, the status line, the renumbering and the report window.
#include <stdlib.h>

#include <QTimer>
#include <algorithm>
#include <memory>

#include "i18n/translator.h"
#include "operations/operation_plan.h"
#include "operations/operation_worker.h"
#include "operations/outcome_texts.h"
#include "platform/path_text.h"
#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menu_tags.h"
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

bool TMainWindow::PlanPossible() const {
    // Asked while the window is made too, before the list is there.
    return resultsView_ != nullptr && !PlanWaits() && resultsView_->Items().MarkedShown().Files > 0;
}

bool TMainWindow::PlanWaits() const {
    return OperationRunning() || ResultFileLoading() ||
           (planWorker_ && !planWorker_->ExecuteReturned());
}

void TMainWindow::OnShowPlan(QAction* sender) {
    const int tag = Tag(sender);
    if (tag < 0 || size_t(tag) >= OperationKinds().size() || PlanWaits()) return;
    const TOperationKind& operation = OperationKinds()[size_t(tag)];
    resultsView_->Items().FlushRemovals();
    if (SaidNothingMarked(operation)) return;
    TOperationRequest request;
    request.Kind = operation.Kind;
    if (operation.NeedsTarget && (request.TargetFolder = ChooseMoveTarget()).empty()) return;
    // Whole groups stay in: their lines say that no copy would stay.
    if (!resultsView_->GetRemovalRequests(request, false)) return;
    AddPlaces(request);
    planWorker_ = std::make_unique<TPlanWorker>(std::move(request));
    planWorker_->SetOnTerminate(
        [this](TThread& sender) { ShowPlan(static_cast<TPlanWorker&>(sender).Plan()); });
    planWorker_->Resume();
}

bool TMainWindow::SaidNothingMarked(const TOperationKind& operation) {
    if (resultsView_->Items().MarkedShown().Files > 0) return false;
    SetComposedStatus(
        [missing = operation.NothingMarked] { return " " + Translator.GetPhrase(missing); });
    return true;
}

void TMainWindow::ShowPlan(const TOperationPlan& plan) {
    std::vector<std::string> lines;
    lines.reserve(plan.Files.size() + 1);
    // First, so that a long plan shows what it comes to without scrolling.
    lines.push_back(PlanSummary(plan, FormatGroupedNumber(uint64_t(plan.Bytes))));
    for (const TPlannedFile& file : plan.Files) lines.push_back(PlanLine(file, plan.Kind));
    reportWindow_->ShowReport(TPhraseId::PlanHeading, lines);
}

void TMainWindow::OnConfirmDeleteToggled(bool checked) { confirmDelete_ = checked; }

void TMainWindow::OnRemoveEmptiedFoldersToggled(bool checked) { removeEmptiedFolders_ = checked; }

namespace {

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

}  // namespace

void TMainWindow::ActOnMarked(TOperation kind) {
    if (ResultFileLoading()) return;
    if (operationWorker_) {
        if (!operationWorker_->Finished()) return;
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
    const TOperationKind& operation = KindOf(kind);
    if (SaidNothingMarked(operation) || !AskAboutHiddenMarks() || !AskAboutEmptyFiles() ||
        SaidNothingMarked(operation))
        return;
    // A link needs a copy that stays (a group marked whole gets a line for each of its rows),
    // and a move loses no copy: only a removal asks about whole groups.
    bool skipWholeGroups = false;
    if (operation.Removes && !AskAboutWholeGroups(skipWholeGroups)) return;
    TOperationRequest request;
    request.Kind = kind;
    if (operation.NeedsTarget && (request.TargetFolder = ChooseMoveTarget()).empty()) return;
    if (!resultsView_->GetRemovalRequests(request, skipWholeGroups)) return;
    if (!AskBeforeDeletingForGood(request)) return;
    StartOperation(std::move(request));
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

bool TMainWindow::AskBeforeDeletingForGood(TOperationRequest& request) {
    if (!KindOf(request.Kind).AsksBeforeForGood || !confirmDelete_) return true;
    const std::vector<TFileRequest>& requests = request.Files;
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
    if (answer == TMessageAnswer::Other) request.Kind = TOperation::Trash;
    return answer != TMessageAnswer::No;
}

void TMainWindow::AddPlaces(TOperationRequest& request) const {
    request.ProtectedPlaces = ProtectedPlaces();
    request.Places = SearchedPlaces();
}

void TMainWindow::StartOperation(TOperationRequest request) {
    AddPlaces(request);
    request.RemoveEmptiedFolders = removeEmptiedFolders_;
    // Asked while the worker waits, the first time a file would show another owner.
    request.AskAboutOwner = [this](const std::string& file, const std::string& kept) {
        return dialogs_->MessageBox(this, PhraseWith(TPhraseId::OtherOwnerQuestion, {file, kept}),
                                    Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
    };
    // Asked while the worker waits, the first time a file's log line cannot be written.
    request.AskAboutLog = [this](const std::string& problem) {
        return dialogs_->MessageBox(this, PhraseWith(TPhraseId::LogLineQuestion, {problem}),
                                    Caption(), TMessageKind::Question) == TMessageAnswer::Yes;
    };
    request.OnFileProcessed = [this](const std::string& fileName, bool deleted) {
        FileProcessed(fileName, deleted);
    };
    request.NotifyInterval = kNotifyIntervalMs;
    operationWorker_ = std::make_unique<TOperationWorker>(std::move(request), true);
    operationWorker_->SetOnTerminate(
        [this](TThread& sender) { OperationTerminated(static_cast<TOperationWorker&>(sender)); });
    // Files from a result file are compared with their kept copies first; a long comparison
    // shows on the status line as the search's do.
    const auto& started = operationWorker_->Request().Files;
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

void TMainWindow::FileProcessed(const std::string& fileName, bool deleted) {
    // The row is found again by its path: the list may have changed since the start.
    if (deleted && resultsView_->Items().MarkRemoved(fileName) && !removalTimer_->isActive())
        removalTimer_->start();
    SetStatus(" " + ShortString(Translator.GetPhrase(operationWorker_->Kind().Progress)) +
              fileName);
}

void TMainWindow::FlushRemovedRows() { resultsView_->Items().FlushRemovals(); }

void TMainWindow::OperationTerminated(TOperationWorker& sender) {
    sender.MarkFinished();
    const TOperationResult& result = sender.Result();
    removalTimer_->stop();
    if (compareTimer_) compareTimer_->stop();
    FlushRemovedRows();
    resultsView_->setFocus();
    // What the links changed of the kept copies that stay is known, and not a change since
    // the search; so is what the way back changed of the files held for their log line. Also
    // after a stop: the next run finds them as they are now.
    for (const TKeptCopy& copy : result.LinkedKeptCopies)
        resultsView_->Items().UpdateIdentity(copy.Path, copy.Identity);
    for (const TKeptCopy& held : result.HeldBackFiles)
        resultsView_->Items().UpdateIdentity(held.Path, held.Identity);
    if (result.Aborted || sender.FatalError()) {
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
        } else if (result.LogAnswer == TOperationResult::TLogAnswer::Stopped) {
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
    const TOperationResult& result = sender.Result();
    if ((result.Aborted || sender.FatalError()) && result.DoneCount == 0 &&
        result.RemovedFolders.empty())
        return {};
    return [&kind = sender.Kind(), count = result.DoneCount, freed = result.FreedBytes,
            moved = result.MovedBytes, folders = result.RemovedFolders.size(),
            kept = result.Failures.size()] {
        std::string text = std::to_string(count) + CountPhrase(kind.Done, count);
        // The trash frees its files' space only once it is emptied, and a move frees it on
        // the disk it left, not on the disk it went to.
        if (count > 0) text += PhraseWith(kind.Bytes, {SizeInWords(freed + moved)}).toStdString();
        if (folders > 0)
            text +=
                Translator.GetPhrase(TPhraseId::EmptiedFoldersRemoved) + std::to_string(folders);
        if (kept > 0)
            text += PhraseWith(TPhraseId::FilesKept, {std::to_string(kept)}).toStdString();
        return text;
    };
}

void TMainWindow::ShowOperationReport(const TOperationWorker& deletion) {
    const TOperationResult& result = deletion.Result();
    using TLogAnswer = TOperationResult::TLogAnswer;
    std::vector<std::string> lines;
    // Said once for the run, with the path tried, and what the user answered to it.
    if (!result.LogProblem.empty())
        lines.push_back(Translator.GetPhrase(TPhraseId::LogNotWritten) + result.LogProblem);
    if (result.LogAnswer == TLogAnswer::Stopped)
        lines.push_back(Translator.GetPhrase(TPhraseId::StoppedForTheLog));
    else if (result.LogAnswer == TLogAnswer::WentOnWithoutLog)
        lines.push_back(Translator.GetPhrase(TPhraseId::WentOnWithoutLog));
    for (const TFileFailure& failure : result.Failures) lines.push_back(FailureLine(failure));
    const std::vector<std::string> leftovers = LeftoverLines(result.Leftovers);
    lines.insert(lines.end(), leftovers.begin(), leftovers.end());
    if (lines.empty()) return;
    TPhraseId heading = TPhraseId::LogNotWrittenHeading;
    if (!result.Leftovers.empty()) heading = TPhraseId::LeftoversHeading;
    if (!result.Failures.empty()) heading = deletion.Kind().ReportHeading;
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
