// SPDX-License-Identifier: MIT
// One checked attempt per file, the deletion log, and the notification of the main thread.
#include "operations/operation_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "operations/compared_checks.h"
#include "operations/emptied_folders.h"
#include "operations/link_replacement.h"
#include "platform/error_text.h"
#include "platform/file_time.h"
#include "platform/path_text.h"
#include "platform/task_arena.h"

namespace twinfold {
namespace {

// What the log writes behind a folder's path.
constexpr const char* kFolderRemovedLine = "  emptied folder removed";
// How often the lanes' attempts are counted when nobody listens for them.
constexpr int kQuietIntervalMs = 20;

}  // namespace

// The kind's action reaches the worker through this adapter: log line, kept copy, owner question,
// removal. It holds only references, to the worker and to locals of Execute, so it must not
// outlive that call.
class TOperationWorker::TRunContext final : public TActionContext {
public:
    TRunContext(TOperationWorker& worker, TDeletionLog& log, TCheckedRemoval& removal)
        : worker_(worker), log_(log), removal_(removal) {}

    bool Logged(const TFileRequest& request, const std::string& to) override {
        return worker_.Logged(log_, FileRecord(request, worker_.Kind().LogWord, to));
    }
    // Hands out a reference into the request itself, so what the action changes there is seen by
    // the group's next file and by the list Execute builds at the end. Nothing is range-checked
    // here: the group must already have passed KeptCopyLeft, which also set its choice.
    TKeptCopy& KeptCopy(int32_t group) override {
        return worker_.request_.KeptCopies[size_t(group)][worker_.keptChoices_[size_t(group)]];
    }
    // Only a mark. Execute copies the kept copy once the run is over, so a group linked many times
    // is listed once, in its last state.
    void NoteLinkedToKept(int32_t group) override { worker_.keptLinked_[size_t(group)] = true; }
    bool MayChangeOwner(const std::string& file, const std::string& kept) override {
        return worker_.MayChangeOwner(file, kept);
    }
    TCheckedRemoval& Removal() override { return removal_; }

private:
    TOperationWorker& worker_;
    TDeletionLog& log_;
    TCheckedRemoval& removal_;
};

TOperationWorker::TOperationWorker(TOperationRequest request, bool createSuspended)
    : TThread(createSuspended), request_(std::move(request)) {}

// The wait has to happen in this destructor: the members that Execute and the posted calls use are
// destroyed right after its body.
TOperationWorker::~TOperationWorker() { StopAndWait(); }

// Sets up the state by group, lets the lanes take the files or else goes through them one by one,
// then removes emptied folders and gathers the result. A stop still passes through all the closing
// steps; an exception fills in only part of the result and is thrown on.
void TOperationWorker::Execute() {
    workerThread_ = std::this_thread::get_id();
    TDeletionLog log;
    // Kept when the run throws: what it left moved aside is put back at the next start.
    TRemovalJournal journal;
    // The order of these locals matters: the leftovers point to the journal and the removal points
    // to the leftovers, so each must be declared after, and destroyed before, what it uses.
    TRemovalLeftovers leftovers(&journal);
    const TOperationRequest& request = request_;
    // What replaces or moves a file takes it from its name as a deletion does.
    TCheckedRemoval removal(
        request.Kind == TOperation::Trash ? TOperation::Trash : TOperation::Delete, &leftovers);
    const std::unique_ptr<TFileAction> action = Kind().MakeAction(request, removal);
    TRunContext context(*this, log, removal);
    TEmptiedFolders emptied(request.Places);
    TActions actions{*action, context, emptied, log};
    protected_ = TProtectedPlaces(request.ProtectedPlaces);
    // Atomics cannot be copied, so the vector is built at its full size at once. Fresh elements
    // are zero, which is TKept::Unknown; that enumerator has to stay the first.
    keptVerdicts_ = std::vector<std::atomic<TKept>>(request.KeptCopies.size());
    keptChoices_.assign(request.KeptCopies.size(), 0);
    keptLinked_.assign(request.KeptCopies.size(), false);
    replaceOtherOwners_ = request.ReplaceOtherOwners;
    try {
        // True means that the lanes took charge of the whole list, even if a stop cut them short.
        // Running the loop as well would attempt files twice.
        if (!RemoveInLanes(actions, leftovers)) {
            for (size_t i = 0; i < request.Files.size(); ++i) {
                // Whatever was done is shown before a pause holds the worker or a stop ends it.
                if (PauseRequested() || Terminated()) Notify(true);
                if (CheckStop()) break;  // also where a pause holds the worker, between two files
                ActOnOneFile(i, actions);
            }
        }
        Notify(true);
        // Also after a stop: these folders were emptied by what was done.
        if (request.RemoveEmptiedFolders)
            result_.RemovedFolders = emptied.RemoveEmptied(
                [&](const std::string& folder) { log.Append(folder + kFolderRemovedLine); });
    } catch (...) {
        // The run did not complete; the owner learns why from FatalError.
        result_.LogProblem = log.Problem();
        result_.Leftovers = leftovers.Found();
        result_.Aborted = true;
        throw;
    }
    result_.LogProblem = log.Problem();
    result_.Leftovers = leftovers.Found();
    // Reached after a stop too, but not after an exception.
    journal.Finish();
    for (size_t group = 0; group < request.KeptCopies.size(); ++group)
        if (keptLinked_[group])
            result_.LinkedKeptCopies.push_back(request.KeptCopies[group][keptChoices_[group]]);
    // Nothing reads them now; without a listener they were not set on the way.
    if (lastAttempt_ < request.Files.size()) {
        // Skipped when no file was attempted: lastAttempt_ starts as SIZE_MAX, which is below no
        // list's size.
        currentFile_ = request.Files[lastAttempt_].Path;
        lastDone_ = lastAttemptDeleted_;
    }
    result_.Aborted = Terminated();
}

// A negative group has no kept copy to look for and passes; a group number beyond the list is
// refused. Otherwise the first caller looks at the copies and stores a verdict that is not revised
// during the run.
bool TOperationWorker::KeptCopyLeft(int32_t group, TComparedFiles& looks) {
    if (group < 0) return true;
    if (size_t(group) >= request_.KeptCopies.size()) return false;
    std::atomic<TKept>& verdict = keptVerdicts_[size_t(group)];
    // Pairs with the release store below: whoever reads Left here without the lock also sees the
    // choice written before it.
    TKept known = verdict.load(std::memory_order_acquire);
    if (known == TKept::Unknown) {
        // Groups share the 64 locks: 3 and 67 both use lock 3, which costs at most a wait. The
        // verdict is read again under the lock, since another lane may have settled it meanwhile.
        std::lock_guard lock(keptLocks_[size_t(group) % keptLocks_.size()]);
        known = verdict.load(std::memory_order_relaxed);
        if (known == TKept::Unknown) {
            known = TKept::Gone;
            const std::vector<TKeptCopy>& copies = request_.KeptCopies[size_t(group)];
            // The first unchanged copy wins. With copies 0 changed and 1 unchanged, the choice is
            // 1 and copy 2 is not looked at. An empty list ends as Gone.
            for (size_t i = 0; i < copies.size(); ++i)
                if (looks.Unchanged(copies[i].Path, copies[i].Identity)) {
                    known = TKept::Left;
                    keptChoices_[size_t(group)] = i;
                    break;
                }
            verdict.store(known, std::memory_order_release);
        }
    }
    return known == TKept::Left;
}

// A result without a problem counts as Removed(), which here means that the file may be acted on.
// The content check comes last because it needs the choice made by KeptCopyLeft.
TRemovalResult TOperationWorker::Refusal(const TFileRequest& request) {
    const std::string folder = FolderOf(request.Path);
    if (!folder.empty() && protected_.Covers(folder)) return Problem(TRemovalProblem::Protected);
    if (Kind().Links) {
        const std::vector<std::vector<TKeptCopy>>& kept = request_.KeptCopies;
        // A deletion may have no kept group, but a link needs something to point to. The range
        // test also guards the indexing just below.
        if (request.KeptGroup < 0 || size_t(request.KeptGroup) >= kept.size())
            return Problem(TRemovalProblem::NoKeptCopy);
        // Said before the kept copy is looked at: the link changed that copy's status time.
        if (TLinkReplacement::IsLinkTo(request.Path, request.Identity,
                                       kept[size_t(request.KeptGroup)]))
            return Problem(TRemovalProblem::AlreadyLinked);
    }
    if (!KeptCopyLeft(request.KeptGroup, keptLooks_)) return Problem(TRemovalProblem::KeptChanged);
    return ContentRefusal(request);
}

std::pair<std::string, std::string> TOperationWorker::ComparingNow() const {
    std::lock_guard lock(comparing_);
    return comparingNow_;
}

// Call only after KeptCopyLeft has said yes for the group, since the chosen copy is indexed
// without a check.
TRemovalResult TOperationWorker::ContentRefusal(const TFileRequest& request) {
    // A group that goes whole keeps nothing to compare with; the user was asked.
    if (!request.CompareWithKept || request.KeptGroup < 0) return {};
    const size_t group = size_t(request.KeptGroup);
    const TKeptCopy& kept = request_.KeptCopies[group][keptChoices_[group]];
    {
        // The lock covers only the change of the pair, not the comparison, so that ComparingNow
        // does not have to wait until two large files are compared.
        std::lock_guard lock(comparing_);
        comparingNow_ = {request.Path, kept.Path};
    }
    const TContentMatch match = CompareContent(request.Path, request.Identity, kept.Path,
                                               kept.Identity, [this] { return Terminated(); });
    {
        std::lock_guard lock(comparing_);
        comparingNow_ = {};
    }
    switch (match) {
        case TContentMatch::Same:
            return {};
        case TContentMatch::Differs:
            return Problem(TRemovalProblem::ContentDiffers);
        case TContentMatch::Changed:
            break;
    }
    return Problem(TRemovalProblem::FileChanged);
}

// A No is remembered by ownerAsked_ being set while replaceOtherOwners_ stays false, so later
// files are refused without a question. These flags have no lock: this belongs to the worker's
// thread alone.
bool TOperationWorker::MayChangeOwner(const std::string& file, const std::string& kept) {
    if (replaceOtherOwners_) return true;
    if (ownerAsked_ || !request_.AskAboutOwner) return false;
    ownerAsked_ = true;
    // The rows done so far leave before the question comes.
    Notify(true);
    bool answer = false;
    Synchronize([&] { answer = request_.AskAboutOwner(file, kept); });
    replaceOtherOwners_ = answer;
    return answer;
}

// Lists a file only if its line failed, nothing was left under another name, and its path still
// leads to the same file. Of the identity only the status-change time is taken anew. Every outcome
// of an attempted action may be passed in.
void TOperationWorker::NoteHeldBack(const TFileRequest& request, const TRemovalResult& result) {
    struct stat status {};
    if (result.Problem != TRemovalProblem::LogNotWritten || !result.LeftAs.empty() ||
        stat(request.Path.c_str(), &status) != 0 || !SameMovedFile(status, request.Identity))
        return;
    TKeptCopy held{request.Path, request.Identity};
    held.Identity.StatusChange = FileTimeFromTimespec(status.st_ctim);
    std::lock_guard lock(heldBack_);
    result_.HeldBackFiles.push_back(std::move(held));
}

bool TOperationWorker::Logged(TDeletionLog& log, const std::string& record) {
    return log.Append(record) || GoOnWithoutLog(log);
}

// The lock is held through the question. If three lanes fail together, the first asks and the
// other two wait here, then return with the stored answer.
bool TOperationWorker::GoOnWithoutLog(TDeletionLog& log) {
    std::lock_guard lock(logQuestion_);
    using TLogAnswer = TOperationResult::TLogAnswer;
    TLogAnswer& logAnswer = result_.LogAnswer;
    // Tested before the stop, so after a Yes a file held for its line may still go although the
    // run is being stopped.
    if (logAnswer != TLogAnswer::NotAsked) return logAnswer == TLogAnswer::WentOnWithoutLog;
    // A run being stopped ends after this file anyway.
    if (Terminated()) return false;
    // The rows done so far leave before the question comes; only the worker's own thread
    // hands rows on.
    if (std::this_thread::get_id() == workerThread_) Notify(true);
    bool answer = false;
    if (request_.AskAboutLog) {
        const std::string problem = log.Problem();
        Synchronize([&] { answer = request_.AskAboutLog(problem); });
    }
    // Without AskAboutLog the answer stays false, which counts as No. Terminate then makes the
    // other lanes end too.
    if (answer) {
        log.Waive();
        logAnswer = TLogAnswer::WentOnWithoutLog;
    } else {
        logAnswer = TLogAnswer::Stopped;
        Terminate();
    }
    return answer;
}

// The totals have no lock. The lanes therefore do not call this themselves; TakeAttempts does it
// for them on the worker's thread.
void TOperationWorker::CountDone(const TFileRequest& request) {
    ++result_.DoneCount;
    // An already linked file is refused, so a link made frees the file's own blocks.
    (Kind().FreesBytes ? result_.FreedBytes : result_.MovedBytes) += request.FreedBytes();
}

// A refused file is an attempt like any other: it gets a failure entry and is reported, with
// false, but the action never sees it.
void TOperationWorker::ActOnOneFile(size_t index, TActions& actions) {
    if (Terminated()) return;
    const TFileRequest& request = request_.Files[index];
    const std::string& fileName = request.Path;
    TRemovalResult refusal = Refusal(request);
    lastAttempt_ = index;
    if (!refusal.Removed()) {
        lastAttemptDeleted_ = false;
        result_.Failures.push_back({fileName, std::move(refusal)});
    } else {
        const TRemovalResult result = actions.Action.Act(request, actions.Context);
        NoteHeldBack(request, result);
        lastAttemptDeleted_ = result.Removed();
        if (lastAttemptDeleted_) {
            CountDone(request);
            // A link leaves its folder as full as it was.
            if (request_.RemoveEmptiedFolders && !Kind().Links)
                actions.Emptied.Note(FolderOf(fileName), request.Identity.FolderDevice,
                                     request.Identity.FolderInode);
        } else {
            result_.Failures.push_back({fileName, result});
        }
    }
    // The worker hands attempts to the main thread only when someone listens.
    if (!request_.OnFileProcessed) return;
    unreported_.push_back(TAttempt{index, lastAttemptDeleted_});
    // The first attempt is shown before the worker goes on, as every one is without an
    // interval.
    if (request_.NotifyInterval <= 0 || lastNotification_ == 0) {
        // With an interval of 50 and the last notification at 1000, an attempt ending at 1030
        // stays in unreported_, and one ending at 1050 sends both without waiting for them to be
        // shown.
        Notify(true);
    } else if (SteadyMilliseconds() - lastNotification_ >= request_.NotifyInterval) {
        Notify(false);
    }
}

// A false return must come before any file is touched, because Execute then starts the list from
// its beginning.
bool TOperationWorker::RemoveInLanes(TActions& actions, TRemovalLeftovers& leftovers) {
    const std::vector<TFileRequest>& files = request_.Files;
    if (!Kind().Removes) return false;
    // The lane count is asked three times, each time with more known: files, then folders, then
    // processors. SIZE_MAX stands for a number not yet known, so a small run skips the grouping
    // and the arena.
    if (RemovalLaneCount(files.size(), SIZE_MAX, SIZE_MAX) < 2) return false;
    std::vector<TFolderFiles> folders = GroupByFolder(files);
    if (RemovalLaneCount(files.size(), folders.size(), SIZE_MAX) < 2) return false;
    size_t processors = 1;
    try {
        processors = size_t(std::max(1, ProgramArena().max_concurrency()));
    } catch (...) {
        return false;  // no arena to be had: the worker's thread does it all
    }
    const size_t lanes = RemovalLaneCount(files.size(), folders.size(), processors);
    if (lanes < 2) return false;
    result_.LanesUsed = lanes;

    // A protected place covers whole folders: each is asked once, here.
    std::vector<bool> inProtectedPlace(folders.size(), false);
    for (size_t folder = 0; folder < folders.size(); ++folder)
        if (!folders[folder].Folder.empty())
            inProtectedPlace[folder] = protected_.Covers(folders[folder].Folder);
    std::vector<std::unique_ptr<TLaneTools>> tools;
    for (size_t lane = 0; lane < lanes; ++lane)
        tools.push_back(std::make_unique<TLaneTools>(request_.Kind, &leftovers));

    std::vector<std::pair<size_t, TFileFailure>> failures;
    // Failures arrive in the order the lanes finish, say files 7, 2 and 5, and are stored as 2, 5,
    // 7.
    const auto inRequestOrder = [&] {
        std::sort(failures.begin(), failures.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& failure : failures) result_.Failures.push_back(std::move(failure.second));
    };
    TRemovalLanes::TControl control{[this] { return Terminated(); },
                                    [this] { return PauseRequested(); },
                                    [this] { return CheckStop(); }, [this] { Terminate(); }};
    TRemovalLanes run(folders, lanes, std::move(control),
                      request_.OnFileProcessed ? request_.NotifyInterval : kQuietIntervalMs);
    try {
        // The first callback runs in any lane and may touch shared state only under a lock or
        // through atomics. The second runs on the worker's thread and does the bookkeeping.
        run.Run(
            [&](size_t lane, size_t folder, size_t index) {
                return AttemptInLane(*tools[lane], inProtectedPlace[folder], index, actions.Log);
            },
            [&](std::vector<TLaneAttempt>& attempts, bool settled) {
                TakeAttempts(attempts, settled, actions.Emptied, failures);
            });
    } catch (...) {
        // The failures so far exist only in this local list, so they must reach the result before
        // the exception leaves.
        inRequestOrder();
        throw;
    }
    inRequestOrder();
    return true;
}

// Makes the checks of Refusal that apply to a removal, with the lane's own tools, and returns the
// outcome instead of recording it, as counts and failures belong to the worker's thread.
TLaneAttempt TOperationWorker::AttemptInLane(TLaneTools& tools, bool inProtectedPlace, size_t index,
                                             TDeletionLog& log) {
    const TFileRequest& request = request_.Files[index];
    TLaneAttempt attempt;
    attempt.Index = index;
    if (inProtectedPlace) {
        attempt.Outcome = Problem(TRemovalProblem::Protected);
    } else if (!KeptCopyLeft(request.KeptGroup, tools.KeptLooks)) {
        attempt.Outcome = Problem(TRemovalProblem::KeptChanged);
    } else if (TRemovalResult refusal = ContentRefusal(request); !refusal.Removed()) {
        attempt.Outcome = std::move(refusal);
    } else {
        // The record is built inside the callback because the path in the trash is not known
        // before Remove has moved the file.
        attempt.Outcome = tools.Removal.Remove(request.Path, request.Identity, [&] {
            return Logged(log, FileRecord(request, Kind().LogWord, tools.Removal.TrashedPath()));
        });
        NoteHeldBack(request, attempt.Outcome);
        attempt.Removed = attempt.Outcome.Removed();
    }
    return attempt;
}

void TOperationWorker::TakeAttempts(std::vector<TLaneAttempt>& attempts, bool settled,
                                    TEmptiedFolders& emptied,
                                    std::vector<std::pair<size_t, TFileFailure>>& failures) {
    for (TLaneAttempt& attempt : attempts) {
        const TFileRequest& request = request_.Files[attempt.Index];
        lastAttempt_ = attempt.Index;
        lastAttemptDeleted_ = attempt.Removed;
        if (attempt.Removed) {
            CountDone(request);
            if (request_.RemoveEmptiedFolders)
                emptied.Note(FolderOf(request.Path), request.Identity.FolderDevice,
                             request.Identity.FolderInode);
        } else {
            failures.emplace_back(attempt.Index,
                                  TFileFailure{request.Path, std::move(attempt.Outcome)});
        }
        if (request_.OnFileProcessed)
            unreported_.push_back(TAttempt{attempt.Index, attempt.Removed});
    }
    if (!request_.OnFileProcessed) return;
    // Settled attempts are waited for, as are the first report and every report without an
    // interval; otherwise the worker goes on while the main thread shows them.
    Notify(settled || request_.NotifyInterval <= 0 || lastNotification_ == 0);
}

// Two lists take turns: the worker fills unreported_ while the main thread reads reporting_. Even
// with nothing new to hand over, wait still holds until the batch posted before has been shown.
void TOperationWorker::Notify(bool wait) {
    if (!unreported_.empty()) {
        // Without this wait the swap would change the list under the main thread's loop. It also
        // keeps the worker at most one batch ahead.
        AwaitPosted();  // reporting_ is the main thread's until the call before has run
        reporting_.swap(unreported_);
        unreported_.clear();
        Post([this] { DoFileProcessed(); });
        lastNotification_ = SteadyMilliseconds();
    }
    if (wait) AwaitPosted();
}

void TOperationWorker::DoFileProcessed() {
    for (const TAttempt& attempt : reporting_) {
        // Set before the listener is called, so that it can read CurrentFile and LastDone for this
        // very attempt. The file list is read here while the worker runs, so it must not change
        // during the run.
        currentFile_ = request_.Files[attempt.Index].Path;
        lastDone_ = attempt.Deleted;
        if (request_.OnFileProcessed) request_.OnFileProcessed(currentFile_, lastDone_);
    }
}

}  // namespace twinfold
