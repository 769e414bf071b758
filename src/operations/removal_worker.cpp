// SPDX-License-Identifier: MIT
// One checked attempt per file, the deletion log, and the notification of the main thread.
#include "operations/removal_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "operations/compared_checks.h"
#include "operations/emptied_folders.h"
#include "platform/filetime.h"
#include "platform/task_arena.h"

namespace twinfold {
namespace {

// Longest system error text kept, in bytes; SystemErrorText gives its buffer one byte more for the
// terminating zero.
constexpr size_t kMaxErrorText = 1023;
// What the log writes behind the information text of a file that was not removed, and behind
// a folder's path.
constexpr const char* kLinkedTo = "  linked to ";
constexpr const char* kReflinkedTo = "  reflinked to ";
constexpr const char* kMovedTo = "  moved to ";
constexpr const char* kTrashedTo = "  trashed to ";
constexpr const char* kFolderRemovedLine = "  emptied folder removed";
// How often the lanes' attempts are counted when nobody listens for them.
constexpr int kQuietIntervalMs = 20;

// The folder keeps its closing slash: "/a/b.txt" gives "/a/". Without a slash, rfind gives npos,
// npos + 1 wraps to 0, and the result is empty.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// A removed file's line: a deleted one's is its path and information text, a trashed one's
// says where in the trash it went.
std::string RemovalRecord(const TFileRequest& request, const TCheckedRemoval& removal) {
    // Asked for from inside the removal's log callback, so TrashedPath is that of the file in
    // hand. Each lane therefore passes its own TCheckedRemoval.
    std::string record = request.Path + request.Info;
    if (!removal.TrashedPath().empty()) record += kTrashedTo + removal.TrashedPath();
    return record;
}

}  // namespace

TFilesOperation::TFilesOperation(bool createSuspended) : TThread(createSuspended) {}

// The thread works on this object's fields, so it has to have ended before they are destroyed.
TFilesOperation::~TFilesOperation() { StopAndWait(); }

std::string TFilesOperation::SystemErrorText(int code) {
    char buffer[kMaxErrorText + 1] = {};
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    std::string result = text != nullptr ? text : "";
    // The returned text may lie outside the buffer, so the buffer's size does not bound it; the
    // cut here does.
    if (result.size() > kMaxErrorText) result.resize(kMaxErrorText);
    return result;
}

// The whole run on the worker's thread: set up the tools, try the lanes, else go file by file,
// then remove emptied folders and publish the results. The locals are declared so that each comes
// after what it refers to, and are destroyed in the opposite order.
void TFilesOperation::Execute() {
    // Set before a lane can start: GoOnWithoutLog compares against it to tell this thread from a
    // lane's.
    workerThread_ = std::this_thread::get_id();
    TDeletionLog log;
    // Kept when the run throws: what it left moved aside is put back at the next start.
    TRemovalJournal journal;
    TRemovalLeftovers leftovers(&journal);
    // For links and moves the checked removal is of the Delete kind; TLinkReplacement and
    // TFolderMove are handed it for their own steps.
    TCheckedRemoval removal(
        FKind == TRemovalKind::Trash ? TRemovalKind::Trash : TRemovalKind::Delete, &leftovers);
    TLinkReplacement links(FKind, removal);
    links.BetweenStepsForTesting = FLinkStepsForTesting;
    TFolderMove move(FTargetFolder, FPlaces, removal);
    TEmptiedFolders emptied(FPlaces);
    TActions actions{removal, links, move, emptied, log};
    protected_ = TProtectedPlaces(FProtectedPlaces);
    // Atomics can be neither copied nor moved, so the vector is built at its full size and put in
    // place whole, one verdict per group of kept copies.
    keptVerdicts_ = std::vector<std::atomic<TKept>>(FKeptCopies.size());
    // An index here means something only once the group's verdict is Left; until then the 0 is a
    // filler.
    keptChoices_.assign(FKeptCopies.size(), 0);
    keptLinked_.assign(FKeptCopies.size(), false);
    try {
        // False means that no file was touched yet, so the loop below can start at the first
        // request. True means the lanes did the run, up to its end or a stop.
        if (!RemoveInLanes(actions, leftovers)) {
            for (size_t i = 0; i < FRequests.size(); ++i) {
                // Whatever was done is shown before a pause holds the worker or a stop ends it.
                if (PauseRequested() || Terminated()) Notify(true);
                if (CheckStop()) break;  // also where a pause holds the worker, between two files
                DeleteOneFile(i, actions);
            }
        }
        // Hands on the remaining attempts and waits for them, so the main thread is no longer
        // writing FCurrentFile and FLastDeleted when this thread sets them further down.
        Notify(true);
        // Also after a stop: these folders were emptied by what was done.
        if (FRemoveEmptiedFolders)
            FRemovedFolders = emptied.RemoveEmptied(
                [&](const std::string& folder) { log.Append(folder + kFolderRemovedLine); });
    } catch (...) {
        // The run did not complete; the owner learns why from FatalError.
        FLogProblem = log.Problem();
        FLeftovers = leftovers.Found();
        FAborted = true;
        throw;
    }
    // Read after the emptied folders are done, since their lines go to the same log and can fail
    // as well.
    FLogProblem = log.Problem();
    FLeftovers = leftovers.Found();
    // Reached after a stop too, as a stop leaves the loop normally; an exception skips it and the
    // journal stays.
    journal.Finish();
    // Reports the chosen copy of each group whose status time a link changed, with its identity as
    // the linking left it, so the owner can bring its own record up to date.
    for (size_t group = 0; group < FKeptCopies.size(); ++group)
        if (keptLinked_[group])
            FLinkedKeptCopies.push_back(FKeptCopies[group][keptChoices_[group]]);
    // Nothing reads the fields now; without a listener they were not set on the way.
    if (lastAttempt_ < FRequests.size()) {
        FCurrentFile = FRequests[lastAttempt_].Path;
        FLastDeleted = lastDeleted_;
    }
    // Also true when the user declined to go on without the log, because GoOnWithoutLog then calls
    // Terminate.
    FAborted = Terminated();
}

std::string TFilesOperation::FailureReason(const TRemovalResult& result) const {
    std::string reason;
    switch (result.Problem) {
        case TRemovalProblem::FileChanged:
            reason = FFileChangedText;
            break;
        case TRemovalProblem::FolderChanged:
            reason = FFolderChangedText;
            break;
        case TRemovalProblem::ReadOnly:
            reason = FReadOnlyText;
            break;
        case TRemovalProblem::NoTrash:
            reason = FNoTrashText;
            break;
        // The system's text is added only when there is an error number; with 0 the reason ends at
        // the detail.
        case TRemovalProblem::TrashNotFound:
            reason = FTrashNotFoundText + result.Detail;
            if (result.Error != 0) reason += ": " + SystemErrorText(result.Error);
            break;
        case TRemovalProblem::SymbolicLink:
            reason = FSymbolicLinkText;
            break;
        case TRemovalProblem::NoKeptCopy:
            reason = FNoKeptCopyText;
            break;
        case TRemovalProblem::KeptChanged:
            reason = FNoUnchangedCopyText;
            break;
        case TRemovalProblem::OtherDevice:
            reason = FOtherDeviceText;
            break;
        case TRemovalProblem::AlreadyLinked:
            reason = FAlreadyLinkedText;
            break;
        case TRemovalProblem::OwnerDiffers:
            reason = FOwnerDiffersText;
            break;
        case TRemovalProblem::NoHardLinks:
            reason = FNoHardLinksText;
            break;
        case TRemovalProblem::NoSharedBlocks:
            reason = FNoSharedBlocksText;
            break;
        case TRemovalProblem::NoExchange:
            reason = FNoExchangeText;
            break;
        case TRemovalProblem::NotMoved:
            reason = FNotMovedText + result.Detail + ": " + SystemErrorText(result.Error);
            break;
        case TRemovalProblem::TargetInPlace:
            reason = FTargetInPlaceText + result.Detail;
            break;
        case TRemovalProblem::LogNotWritten:
            reason = FLogNotWrittenText;
            break;
        case TRemovalProblem::System:
        case TRemovalProblem::None:
            reason = SystemErrorText(result.Error);
            break;
    }
    // Added whatever the problem was: the file is now under another name, and the user has to
    // learn which.
    if (!result.LeftAs.empty()) reason += FLeftAsText + result.LeftAs;
    return reason;
}

// Tells whether a copy of the group is still as the search saw it, and remembers which one. The
// files are looked at once per group and run; later calls read the verdict. A negative group has
// nothing that stays and passes; a number past the list is refused.
bool TFilesOperation::KeptCopyLeft(int32_t group, TComparedFiles& looks) {
    if (group < 0) return true;
    if (size_t(group) >= FKeptCopies.size()) return false;
    std::atomic<TKept>& verdict = keptVerdicts_[size_t(group)];
    // Pairs with the release store below: a thread that reads Left here also sees the index
    // written to keptChoices_ before it.
    TKept known = verdict.load(std::memory_order_acquire);
    if (known == TKept::Unknown) {
        // Groups share a fixed set of locks by remainder; with 16 of them, groups 3 and 19 would
        // use the same one. Two lanes on one group thus look once, and the second finds the
        // verdict on the reread.
        std::lock_guard lock(keptLocks_[size_t(group) % keptLocks_.size()]);
        known = verdict.load(std::memory_order_relaxed);
        if (known == TKept::Unknown) {
            // Stands when no copy is unchanged, and also when the group's list is empty.
            known = TKept::Gone;
            const std::vector<TKeptCopy>& copies = FKeptCopies[size_t(group)];
            for (size_t i = 0; i < copies.size(); ++i)
                if (looks.Unchanged(copies[i].Path, copies[i].Identity)) {
                    known = TKept::Left;
                    // The first unchanged copy is taken and the rest are not looked at: if copy 0
                    // has changed and copy 1 has not, the choice is 1 for the whole run.
                    keptChoices_[size_t(group)] = i;
                    break;
                }
            verdict.store(known, std::memory_order_release);
        }
    }
    return known == TKept::Left;
}

// Why a file must not be attempted, or empty when it may be. The order matters: the content check
// reads the choice that KeptCopyLeft makes. Lanes do not come through here; AttemptInLane makes
// the checks that deleting and trashing need.
std::string TFilesOperation::Refusal(const TFileRequest& request) {
    const size_t slash = request.Path.rfind('/');
    if (slash != std::string::npos && protected_.Covers(request.Path.substr(0, slash + 1)))
        return FProtectedText;
    if (Linking()) {
        // KeptCopyLeft lets a group of -1 pass, which suits a deletion, but a link needs a copy to
        // point to. Act later uses the group as an index without checking it again.
        if (request.KeptGroup < 0 || size_t(request.KeptGroup) >= FKeptCopies.size())
            return FNoKeptCopyText;
        // Said before the kept copy is looked at: the link changed that copy's status time.
        if (TLinkReplacement::IsLinkTo(request.Path, request.Identity,
                                       FKeptCopies[size_t(request.KeptGroup)]))
            return FAlreadyLinkedText;
    }
    if (!KeptCopyLeft(request.KeptGroup, keptCopies_)) return FNoUnchangedCopyText;
    return ContentRefusal(request);
}

// Returns a copy made under the lock, so another thread can ask while a comparison runs. Both
// paths are empty when none is noted.
std::pair<std::string, std::string> TFilesOperation::ComparingNow() const {
    std::lock_guard lock(comparing_);
    return comparingNow_;
}

// Needs KeptCopyLeft to have returned true for this group first, since the copy to compare with is
// the one it chose.
std::string TFilesOperation::ContentRefusal(const TFileRequest& request) {
    // A group that goes whole keeps nothing to compare with; the user was asked.
    if (!request.CompareWithKept || request.KeptGroup < 0) return {};
    const size_t group = size_t(request.KeptGroup);
    const TKeptCopy& kept = FKeptCopies[group][keptChoices_[group]];
    {
        std::lock_guard lock(comparing_);
        comparingNow_ = {request.Path, kept.Path};
    }
    // The lock is not held here: reading two large files can take long, and ComparingNow must not
    // wait for it. The callback lets a stop be noticed on the way.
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
            return FContentDiffersText;
        case TContentMatch::Changed:
            break;
    }
    return FFileChangedText;
}

// Asks at most once per run, and the answer holds for the files after it. With no one to ask, the
// answer is no. The flags need no lock because links are not made in lanes.
bool TFilesOperation::MayChangeOwner(const std::string& file, const std::string& kept) {
    if (FReplaceOtherOwners) return true;
    if (ownerAsked_ || !FAskAboutOwner) return false;
    ownerAsked_ = true;
    // The rows done so far leave before the question comes.
    Notify(true);
    bool answer = false;
    Synchronize([&] { answer = FAskAboutOwner(file, kept); });
    // A yes makes the first test above succeed from now on; after a no, ownerAsked_ gives false
    // without a second question.
    FReplaceOtherOwners = answer;
    return answer;
}

// Notes a file that was put back under its own name because its log line could not be written. One
// left under another name, missing, or replaced by a different file is not noted.
void TFilesOperation::NoteHeldBack(const TFileRequest& request, const TRemovalResult& result) {
    struct stat status {};
    if (result.Problem != TRemovalProblem::LogNotWritten || !result.LeftAs.empty() ||
        stat(request.Path.c_str(), &status) != 0 || !SameMovedFile(status, request.Identity))
        return;
    TKeptCopy held{request.Path, request.Identity};
    // Moving a file aside and back changes its status time, so the one from the search would no
    // longer match; the present one is noted instead.
    held.Identity.StatusChange = FileTimeFromTimespec(status.st_ctim);
    // Lanes can get here at the same time.
    std::lock_guard lock(heldBack_);
    FHeldBackFiles.push_back(std::move(held));
}

// The go-ahead the removals ask for: true when the line was written, or when the user chose to go
// on without the log. The question comes only after a failed write.
bool TFilesOperation::Logged(TDeletionLog& log, const std::string& record) {
    return log.Append(record) || GoOnWithoutLog(log);
}

bool TFilesOperation::GoOnWithoutLog(TDeletionLog& log) {
    // Held while the question is open. Other lanes whose lines fail meanwhile wait here and then
    // take the same answer, so the user is asked once.
    std::lock_guard lock(logQuestion_);
    if (FLogAnswer != TLogAnswer::NotAsked) return FLogAnswer == TLogAnswer::WentOnWithoutLog;
    // A run being stopped ends after this file anyway.
    if (Terminated()) return false;
    // The rows done so far leave before the question comes; only the worker's own thread
    // hands rows on.
    if (std::this_thread::get_id() == workerThread_) Notify(true);
    // Stays false when there is no one to ask, which stops the run rather than removing files
    // without a record.
    bool answer = false;
    if (FAskAboutLog) {
        const std::string problem = log.Problem();
        Synchronize([&] { answer = FAskAboutLog(problem); });
    }
    if (answer) {
        log.Waive();
        FLogAnswer = TLogAnswer::WentOnWithoutLog;
    } else {
        FLogAnswer = TLogAnswer::Stopped;
        // Ends the run for the other lanes as well; the file in hand fails because this call
        // returns false.
        Terminate();
    }
    return answer;
}

// Does the operation on one file that Refusal let through. The log line is written from a callback
// inside the step, so that a line that fails can still hold the file back.
TRemovalResult TFilesOperation::Act(const TFileRequest& request, TActions& actions) {
    const std::string& path = request.Path;
    switch (FKind) {
        case TRemovalKind::HardLink:
        case TRemovalKind::Reflink: {
            const size_t group = size_t(request.KeptGroup);
            // A reference into FKeptCopies, not a copy: when Replace updates the identity, the
            // next file of the same group is checked against the new one.
            TKeptCopy& kept = FKeptCopies[group][keptChoices_[group]];
            const char* linked = FKind == TRemovalKind::HardLink ? kLinkedTo : kReflinkedTo;
            const FILETIME statusBefore = kept.Identity.StatusChange;
            TRemovalResult result = actions.Links.Replace(
                path, request.Identity, kept, [&] { return MayChangeOwner(path, kept.Path); },
                [&] { return Logged(actions.Log, path + request.Info + linked + kept.Path); });
            // Undone (for its log line, or for a file swapped in at the name), the link still
            // changed the kept copy's status time.
            if (result.Removed() || result.Problem == TRemovalProblem::LogNotWritten ||
                kept.Identity.StatusChange != statusBefore)
                keptLinked_[group] = true;
            return result;
        }
        case TRemovalKind::MoveToFolder:
            // The name in the target folder is settled by the move itself, so the line can be put
            // together only when the callback receives it.
            return actions.Move.Move(path, request.Identity, [&](const std::string& movedTo) {
                return Logged(actions.Log, path + request.Info + kMovedTo + movedTo);
            });
        case TRemovalKind::Delete:
        case TRemovalKind::Trash:
            break;
    }
    return actions.Removal.Remove(path, request.Identity, [&] {
        return Logged(actions.Log, RemovalRecord(request, actions.Removal));
    });
}

// Counts one success of whatever kind. Trashed and moved files still take up space, so their bytes
// are kept apart from those that deleting or linking frees.
void TFilesOperation::CountDone(const TFileRequest& request) {
    ++FDeletedCount;
    // An already linked file is refused, so a link made frees the file's own blocks.
    if (FKind == TRemovalKind::Trash || FKind == TRemovalKind::MoveToFolder)
        FMovedBytes += request.FreedBytes();
    else
        FFreedBytes += request.FreedBytes();
}

// One file from check to report when no lanes are used. A refused file counts as an attempt too:
// it goes to FFailures and is handed to the listener like the others.
void TFilesOperation::DeleteOneFile(size_t index, TActions& actions) {
    if (Terminated()) return;
    const TFileRequest& request = FRequests[index];
    const std::string& fileName = request.Path;
    const std::string refusal = Refusal(request);
    lastAttempt_ = index;
    if (!refusal.empty()) {
        lastDeleted_ = false;
        FFailures.push_back(fileName + "  " + refusal);
    } else {
        const TRemovalResult result = Act(request, actions);
        NoteHeldBack(request, result);
        lastDeleted_ = result.Removed();
        if (lastDeleted_) {
            CountDone(request);
            // A link leaves its folder as full as it was.
            if (FRemoveEmptiedFolders && !Linking())
                actions.Emptied.Note(FolderOf(fileName), request.Identity.FolderDevice,
                                     request.Identity.FolderInode);
        } else {
            FFailures.push_back(fileName + "  " + FailureReason(result));
        }
    }
    // The worker hands attempts to the main thread only when someone listens.
    if (!FOnFileProcessed) return;
    unreported_.push_back(TAttempt{index, lastDeleted_});
    // The first attempt is shown before the worker goes on, as every one is without an
    // interval.
    if (NotifyInterval <= 0 || lastNotification_ == 0) {
        // Without an interval each attempt waits until the main thread has shown it. With an
        // interval of 100 and the last hand-over at 1000, an attempt at 1040 is held, and one at
        // 1100 sends both without waiting for them to be shown.
        Notify(true);
    } else if (SteadyMilliseconds() - lastNotification_ >= NotifyInterval) {
        Notify(false);
    }
}

// Deletes or trashes on several threads where that pays. Each false return comes before the first
// attempt, so Execute can start over in its own loop. Links and moves are not done in lanes.
bool TFilesOperation::RemoveInLanes(TActions& actions, TRemovalLeftovers& leftovers) {
    if (FKind != TRemovalKind::Delete && FKind != TRemovalKind::Trash) return false;
    // Asked first with no limit on folders or processors: when the number of files alone rules
    // lanes out, grouping them is spared. The next call adds the folders, the last one the
    // processors.
    if (RemovalLaneCount(FRequests.size(), SIZE_MAX, SIZE_MAX) < 2) return false;
    std::vector<TFolderFiles> folders = GroupByFolder(FRequests);
    if (RemovalLaneCount(FRequests.size(), folders.size(), SIZE_MAX) < 2) return false;
    size_t processors = 1;
    try {
        processors = size_t(std::max(1, ProgramArena().max_concurrency()));
    } catch (...) {
        return false;  // no arena to be had: the worker's thread does it all
    }
    const size_t lanes = RemovalLaneCount(FRequests.size(), folders.size(), processors);
    if (lanes < 2) return false;
    FLanesUsedForTesting = lanes;

    // A protected place covers whole folders: each is asked once, here.
    std::vector<bool> inProtectedPlace(folders.size(), false);
    for (size_t folder = 0; folder < folders.size(); ++folder)
        if (!folders[folder].Folder.empty())
            inProtectedPlace[folder] = protected_.Covers(folders[folder].Folder);
    // Each lane has its own removal and its own looks at kept copies, as these hold the state of
    // the file in hand. The leftovers are shared, so the run ends with one list.
    std::vector<std::unique_ptr<TLaneTools>> tools;
    for (size_t lane = 0; lane < lanes; ++lane)
        tools.push_back(std::make_unique<TLaneTools>(FKind, &leftovers));

    // Lanes finish in no fixed order, so failures carry their request's index: 7, 2, 5 are sorted
    // to 2, 5, 7 before their texts go to FFailures.
    std::vector<std::pair<size_t, std::string>> failures;
    const auto inRequestOrder = [&] {
        std::sort(failures.begin(), failures.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& failure : failures) FFailures.push_back(std::move(failure.second));
    };
    TRemovalLanes::TControl control{[this] { return Terminated(); },
                                    [this] { return PauseRequested(); },
                                    [this] { return CheckStop(); }, [this] { Terminate(); }};
    TRemovalLanes run(folders, lanes, std::move(control),
                      FOnFileProcessed ? NotifyInterval : kQuietIntervalMs);
    try {
        run.Run(
            [&](size_t lane, size_t folder, size_t index) {
                return AttemptInLane(*tools[lane], inProtectedPlace[folder], index, actions.Log);
            },
            [&](std::vector<TLaneAttempt>& attempts, bool settled) {
                TakeAttempts(attempts, settled, actions.Emptied, failures);
            });
    } catch (...) {
        // What failed before the exception still reaches the owner, in request order.
        inRequestOrder();
        throw;
    }
    inRequestOrder();
    return true;
}

// One attempt on a lane's thread, with others running beside it. Counters, failures and unreported
// rows are not touched here; the outcome goes back in the TLaneAttempt and TakeAttempts enters it.
TLaneAttempt TFilesOperation::AttemptInLane(TLaneTools& tools, bool inProtectedPlace, size_t index,
                                            TDeletionLog& log) {
    const TFileRequest& request = FRequests[index];
    TLaneAttempt attempt;
    attempt.Index = index;
    if (inProtectedPlace) {
        attempt.Failure = request.Path + "  " + FProtectedText;
    } else if (!KeptCopyLeft(request.KeptGroup, tools.KeptLooks)) {
        // Comes before ContentRefusal for the same reason as in Refusal: it chooses the copy to
        // compare with.
        attempt.Failure = request.Path + "  " + FNoUnchangedCopyText;
    } else if (std::string refusal = ContentRefusal(request); !refusal.empty()) {
        attempt.Failure = request.Path + "  " + refusal;
    } else {
        const TRemovalResult result = tools.Removal.Remove(request.Path, request.Identity, [&] {
            return Logged(log, RemovalRecord(request, tools.Removal));
        });
        NoteHeldBack(request, result);
        attempt.Removed = result.Removed();
        if (!attempt.Removed) attempt.Failure = request.Path + "  " + FailureReason(result);
    }
    return attempt;
}

// Enters a batch of the lanes' outcomes into the run's totals, as DeleteOneFile does for a single
// file. Failures are collected by index instead of going straight to FFailures.
void TFilesOperation::TakeAttempts(std::vector<TLaneAttempt>& attempts, bool settled,
                                   TEmptiedFolders& emptied,
                                   std::vector<std::pair<size_t, std::string>>& failures) {
    for (TLaneAttempt& attempt : attempts) {
        const TFileRequest& request = FRequests[attempt.Index];
        lastAttempt_ = attempt.Index;
        lastDeleted_ = attempt.Removed;
        if (attempt.Removed) {
            CountDone(request);
            if (FRemoveEmptiedFolders)
                emptied.Note(FolderOf(request.Path), request.Identity.FolderDevice,
                             request.Identity.FolderInode);
        } else {
            failures.emplace_back(attempt.Index, std::move(attempt.Failure));
        }
        if (FOnFileProcessed) unreported_.push_back(TAttempt{attempt.Index, attempt.Removed});
    }
    if (!FOnFileProcessed) return;
    // Waits for the main thread when the batch is settled, when there is no interval, and for the
    // first rows shown; otherwise the lanes' results are posted and the run goes on.
    Notify(settled || NotifyInterval <= 0 || lastNotification_ == 0);
}

// Hands the collected attempts to the main thread through two lists: the worker fills unreported_
// while the main thread reads reporting_. At most one batch is under way, so a slow listener holds
// the worker at the next hand-over.
void TFilesOperation::Notify(bool wait) {
    if (!unreported_.empty()) {
        AwaitPosted();  // reporting_ is the main thread's until the call before has run
        reporting_.swap(unreported_);
        // After the swap this list holds the batch before, already shown; left in place it would
        // be reported a second time.
        unreported_.clear();
        Post([this] { DoFileProcessed(); });
        lastNotification_ = SteadyMilliseconds();
    }
    // Also with nothing new to hand on: a batch posted earlier without waiting may still be
    // running.
    if (wait) AwaitPosted();
}

// Runs on the main thread. The two fields are set before the listener is called, so it can read
// them from the object, and they keep the last attempt of the batch afterwards.
void TFilesOperation::DoFileProcessed() {
    for (const TAttempt& attempt : reporting_) {
        FCurrentFile = FRequests[attempt.Index].Path;
        FLastDeleted = attempt.Deleted;
        if (FOnFileProcessed) FOnFileProcessed(*this, FCurrentFile, FLastDeleted);
    }
}

}  // namespace twinfold
