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
#include "platform/error_text.h"
#include "platform/file_time.h"
#include "platform/path_text.h"
#include "platform/task_arena.h"

namespace twinfold {
namespace {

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

// A removed file's line: a deleted one's is its path and information text, a trashed one's
// says where in the trash it went.
std::string RemovalRecord(const TFileRequest& request, const TCheckedRemoval& removal) {
    std::string record = request.Path + request.Info;
    if (!removal.TrashedPath().empty()) record += kTrashedTo + removal.TrashedPath();
    return record;
}

}  // namespace

TOperationWorker::TOperationWorker(bool createSuspended) : TThread(createSuspended) {}

TOperationWorker::~TOperationWorker() { StopAndWait(); }

std::string TOperationWorker::SystemErrorText(int code) {
    std::string result = ErrorText(code);
    if (result.size() > kMaxErrorText) result.resize(kMaxErrorText);
    return result;
}

void TOperationWorker::Execute() {
    workerThread_ = std::this_thread::get_id();
    TDeletionLog log;
    // Kept when the run throws: what it left moved aside is put back at the next start.
    TRemovalJournal journal;
    TRemovalLeftovers leftovers(&journal);
    TCheckedRemoval removal(
        kind_ == TRemovalKind::Trash ? TRemovalKind::Trash : TRemovalKind::Delete, &leftovers);
    TLinkReplacement links(kind_, removal);
    links.SetBetweenStepsForTesting(linkStepsForTesting_);
    TFolderMove move(targetFolder_, places_, removal);
    TEmptiedFolders emptied(places_);
    TActions actions{removal, links, move, emptied, log};
    protected_ = TProtectedPlaces(protectedPlaces_);
    keptVerdicts_ = std::vector<std::atomic<TKept>>(keptCopies_.size());
    keptChoices_.assign(keptCopies_.size(), 0);
    keptLinked_.assign(keptCopies_.size(), false);
    try {
        if (!RemoveInLanes(actions, leftovers)) {
            for (size_t i = 0; i < requests_.size(); ++i) {
                // Whatever was done is shown before a pause holds the worker or a stop ends it.
                if (PauseRequested() || Terminated()) Notify(true);
                if (CheckStop()) break;  // also where a pause holds the worker, between two files
                ActOnOneFile(i, actions);
            }
        }
        Notify(true);
        // Also after a stop: these folders were emptied by what was done.
        if (removeEmptiedFolders_)
            removedFolders_ = emptied.RemoveEmptied(
                [&](const std::string& folder) { log.Append(folder + kFolderRemovedLine); });
    } catch (...) {
        // The run did not complete; the owner learns why from FatalError.
        logProblem_ = log.Problem();
        leftovers_ = leftovers.Found();
        aborted_ = true;
        throw;
    }
    logProblem_ = log.Problem();
    leftovers_ = leftovers.Found();
    journal.Finish();
    for (size_t group = 0; group < keptCopies_.size(); ++group)
        if (keptLinked_[group])
            linkedKeptCopies_.push_back(keptCopies_[group][keptChoices_[group]]);
    // Nothing reads the fields now; without a listener they were not set on the way.
    if (lastAttempt_ < requests_.size()) {
        currentFile_ = requests_[lastAttempt_].Path;
        lastDeleted_ = lastAttemptDeleted_;
    }
    aborted_ = Terminated();
}

std::string TOperationWorker::FailureReason(const TRemovalResult& result) const {
    std::string reason;
    switch (result.Problem) {
        case TRemovalProblem::FileChanged:
            reason = fileChangedText_;
            break;
        case TRemovalProblem::FolderChanged:
            reason = folderChangedText_;
            break;
        case TRemovalProblem::ReadOnly:
            reason = readOnlyText_;
            break;
        case TRemovalProblem::NoTrash:
            reason = noTrashText_;
            break;
        case TRemovalProblem::TrashNotFound:
            reason = trashNotFoundText_ + result.Detail;
            if (result.Error != 0) reason += ": " + SystemErrorText(result.Error);
            break;
        case TRemovalProblem::SymbolicLink:
            reason = symbolicLinkText_;
            break;
        case TRemovalProblem::NoKeptCopy:
            reason = noKeptCopyText_;
            break;
        case TRemovalProblem::KeptChanged:
            reason = noUnchangedCopyText_;
            break;
        case TRemovalProblem::OtherDevice:
            reason = otherDeviceText_;
            break;
        case TRemovalProblem::AlreadyLinked:
            reason = alreadyLinkedText_;
            break;
        case TRemovalProblem::OwnerDiffers:
            reason = ownerDiffersText_;
            break;
        case TRemovalProblem::NoHardLinks:
            reason = noHardLinksText_;
            break;
        case TRemovalProblem::NoSharedBlocks:
            reason = noSharedBlocksText_;
            break;
        case TRemovalProblem::NoExchange:
            reason = noExchangeText_;
            break;
        case TRemovalProblem::NotMoved:
            reason = notMovedText_ + result.Detail + ": " + SystemErrorText(result.Error);
            break;
        case TRemovalProblem::TargetInPlace:
            reason = targetInPlaceText_ + result.Detail;
            break;
        case TRemovalProblem::LogNotWritten:
            reason = logNotWrittenText_;
            break;
        case TRemovalProblem::System:
        case TRemovalProblem::None:
            reason = SystemErrorText(result.Error);
            break;
    }
    if (!result.LeftAs.empty()) reason += leftAsText_ + result.LeftAs;
    return reason;
}

bool TOperationWorker::KeptCopyLeft(int32_t group, TComparedFiles& looks) {
    if (group < 0) return true;
    if (size_t(group) >= keptCopies_.size()) return false;
    std::atomic<TKept>& verdict = keptVerdicts_[size_t(group)];
    TKept known = verdict.load(std::memory_order_acquire);
    if (known == TKept::Unknown) {
        std::lock_guard lock(keptLocks_[size_t(group) % keptLocks_.size()]);
        known = verdict.load(std::memory_order_relaxed);
        if (known == TKept::Unknown) {
            known = TKept::Gone;
            const std::vector<TKeptCopy>& copies = keptCopies_[size_t(group)];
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

std::string TOperationWorker::Refusal(const TFileRequest& request) {
    const size_t slash = request.Path.rfind('/');
    if (slash != std::string::npos && protected_.Covers(request.Path.substr(0, slash + 1)))
        return protectedText_;
    if (Linking()) {
        if (request.KeptGroup < 0 || size_t(request.KeptGroup) >= keptCopies_.size())
            return noKeptCopyText_;
        // Said before the kept copy is looked at: the link changed that copy's status time.
        if (TLinkReplacement::IsLinkTo(request.Path, request.Identity,
                                       keptCopies_[size_t(request.KeptGroup)]))
            return alreadyLinkedText_;
    }
    if (!KeptCopyLeft(request.KeptGroup, keptLooks_)) return noUnchangedCopyText_;
    return ContentRefusal(request);
}

std::pair<std::string, std::string> TOperationWorker::ComparingNow() const {
    std::lock_guard lock(comparing_);
    return comparingNow_;
}

std::string TOperationWorker::ContentRefusal(const TFileRequest& request) {
    // A group that goes whole keeps nothing to compare with; the user was asked.
    if (!request.CompareWithKept || request.KeptGroup < 0) return {};
    const size_t group = size_t(request.KeptGroup);
    const TKeptCopy& kept = keptCopies_[group][keptChoices_[group]];
    {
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
            return contentDiffersText_;
        case TContentMatch::Changed:
            break;
    }
    return fileChangedText_;
}

bool TOperationWorker::MayChangeOwner(const std::string& file, const std::string& kept) {
    if (replaceOtherOwners_) return true;
    if (ownerAsked_ || !askAboutOwner_) return false;
    ownerAsked_ = true;
    // The rows done so far leave before the question comes.
    Notify(true);
    bool answer = false;
    Synchronize([&] { answer = askAboutOwner_(file, kept); });
    replaceOtherOwners_ = answer;
    return answer;
}

void TOperationWorker::NoteHeldBack(const TFileRequest& request, const TRemovalResult& result) {
    struct stat status {};
    if (result.Problem != TRemovalProblem::LogNotWritten || !result.LeftAs.empty() ||
        stat(request.Path.c_str(), &status) != 0 || !SameMovedFile(status, request.Identity))
        return;
    TKeptCopy held{request.Path, request.Identity};
    held.Identity.StatusChange = FileTimeFromTimespec(status.st_ctim);
    std::lock_guard lock(heldBack_);
    heldBackFiles_.push_back(std::move(held));
}

bool TOperationWorker::Logged(TDeletionLog& log, const std::string& record) {
    return log.Append(record) || GoOnWithoutLog(log);
}

bool TOperationWorker::GoOnWithoutLog(TDeletionLog& log) {
    std::lock_guard lock(logQuestion_);
    if (logAnswer_ != TLogAnswer::NotAsked) return logAnswer_ == TLogAnswer::WentOnWithoutLog;
    // A run being stopped ends after this file anyway.
    if (Terminated()) return false;
    // The rows done so far leave before the question comes; only the worker's own thread
    // hands rows on.
    if (std::this_thread::get_id() == workerThread_) Notify(true);
    bool answer = false;
    if (askAboutLog_) {
        const std::string problem = log.Problem();
        Synchronize([&] { answer = askAboutLog_(problem); });
    }
    if (answer) {
        log.Waive();
        logAnswer_ = TLogAnswer::WentOnWithoutLog;
    } else {
        logAnswer_ = TLogAnswer::Stopped;
        Terminate();
    }
    return answer;
}

TRemovalResult TOperationWorker::Act(const TFileRequest& request, TActions& actions) {
    const std::string& path = request.Path;
    switch (kind_) {
        case TRemovalKind::HardLink:
        case TRemovalKind::Reflink: {
            const size_t group = size_t(request.KeptGroup);
            TKeptCopy& kept = keptCopies_[group][keptChoices_[group]];
            const char* linked = kind_ == TRemovalKind::HardLink ? kLinkedTo : kReflinkedTo;
            const TFileTime statusBefore = kept.Identity.StatusChange;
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

void TOperationWorker::CountDone(const TFileRequest& request) {
    ++deletedCount_;
    // An already linked file is refused, so a link made frees the file's own blocks.
    if (kind_ == TRemovalKind::Trash || kind_ == TRemovalKind::MoveToFolder)
        movedBytes_ += request.FreedBytes();
    else
        freedBytes_ += request.FreedBytes();
}

void TOperationWorker::ActOnOneFile(size_t index, TActions& actions) {
    if (Terminated()) return;
    const TFileRequest& request = requests_[index];
    const std::string& fileName = request.Path;
    const std::string refusal = Refusal(request);
    lastAttempt_ = index;
    if (!refusal.empty()) {
        lastAttemptDeleted_ = false;
        failures_.push_back(fileName + "  " + refusal);
    } else {
        const TRemovalResult result = Act(request, actions);
        NoteHeldBack(request, result);
        lastAttemptDeleted_ = result.Removed();
        if (lastAttemptDeleted_) {
            CountDone(request);
            // A link leaves its folder as full as it was.
            if (removeEmptiedFolders_ && !Linking())
                actions.Emptied.Note(FolderOf(fileName), request.Identity.FolderDevice,
                                     request.Identity.FolderInode);
        } else {
            failures_.push_back(fileName + "  " + FailureReason(result));
        }
    }
    // The worker hands attempts to the main thread only when someone listens.
    if (!onFileProcessed_) return;
    unreported_.push_back(TAttempt{index, lastAttemptDeleted_});
    // The first attempt is shown before the worker goes on, as every one is without an
    // interval.
    if (NotifyInterval <= 0 || lastNotification_ == 0) {
        Notify(true);
    } else if (SteadyMilliseconds() - lastNotification_ >= NotifyInterval) {
        Notify(false);
    }
}

bool TOperationWorker::RemoveInLanes(TActions& actions, TRemovalLeftovers& leftovers) {
    if (kind_ != TRemovalKind::Delete && kind_ != TRemovalKind::Trash) return false;
    if (RemovalLaneCount(requests_.size(), SIZE_MAX, SIZE_MAX) < 2) return false;
    std::vector<TFolderFiles> folders = GroupByFolder(requests_);
    if (RemovalLaneCount(requests_.size(), folders.size(), SIZE_MAX) < 2) return false;
    size_t processors = 1;
    try {
        processors = size_t(std::max(1, ProgramArena().max_concurrency()));
    } catch (...) {
        return false;  // no arena to be had: the worker's thread does it all
    }
    const size_t lanes = RemovalLaneCount(requests_.size(), folders.size(), processors);
    if (lanes < 2) return false;
    lanesUsedForTesting_ = lanes;

    // A protected place covers whole folders: each is asked once, here.
    std::vector<bool> inProtectedPlace(folders.size(), false);
    for (size_t folder = 0; folder < folders.size(); ++folder)
        if (!folders[folder].Folder.empty())
            inProtectedPlace[folder] = protected_.Covers(folders[folder].Folder);
    std::vector<std::unique_ptr<TLaneTools>> tools;
    for (size_t lane = 0; lane < lanes; ++lane)
        tools.push_back(std::make_unique<TLaneTools>(kind_, &leftovers));

    std::vector<std::pair<size_t, std::string>> failures;
    const auto inRequestOrder = [&] {
        std::sort(failures.begin(), failures.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& failure : failures) failures_.push_back(std::move(failure.second));
    };
    TRemovalLanes::TControl control{[this] { return Terminated(); },
                                    [this] { return PauseRequested(); },
                                    [this] { return CheckStop(); }, [this] { Terminate(); }};
    TRemovalLanes run(folders, lanes, std::move(control),
                      onFileProcessed_ ? NotifyInterval : kQuietIntervalMs);
    try {
        run.Run(
            [&](size_t lane, size_t folder, size_t index) {
                return AttemptInLane(*tools[lane], inProtectedPlace[folder], index, actions.Log);
            },
            [&](std::vector<TLaneAttempt>& attempts, bool settled) {
                TakeAttempts(attempts, settled, actions.Emptied, failures);
            });
    } catch (...) {
        inRequestOrder();
        throw;
    }
    inRequestOrder();
    return true;
}

TLaneAttempt TOperationWorker::AttemptInLane(TLaneTools& tools, bool inProtectedPlace, size_t index,
                                             TDeletionLog& log) {
    const TFileRequest& request = requests_[index];
    TLaneAttempt attempt;
    attempt.Index = index;
    if (inProtectedPlace) {
        attempt.Failure = request.Path + "  " + protectedText_;
    } else if (!KeptCopyLeft(request.KeptGroup, tools.KeptLooks)) {
        attempt.Failure = request.Path + "  " + noUnchangedCopyText_;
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

void TOperationWorker::TakeAttempts(std::vector<TLaneAttempt>& attempts, bool settled,
                                    TEmptiedFolders& emptied,
                                    std::vector<std::pair<size_t, std::string>>& failures) {
    for (TLaneAttempt& attempt : attempts) {
        const TFileRequest& request = requests_[attempt.Index];
        lastAttempt_ = attempt.Index;
        lastAttemptDeleted_ = attempt.Removed;
        if (attempt.Removed) {
            CountDone(request);
            if (removeEmptiedFolders_)
                emptied.Note(FolderOf(request.Path), request.Identity.FolderDevice,
                             request.Identity.FolderInode);
        } else {
            failures.emplace_back(attempt.Index, std::move(attempt.Failure));
        }
        if (onFileProcessed_) unreported_.push_back(TAttempt{attempt.Index, attempt.Removed});
    }
    if (!onFileProcessed_) return;
    Notify(settled || NotifyInterval <= 0 || lastNotification_ == 0);
}

void TOperationWorker::Notify(bool wait) {
    if (!unreported_.empty()) {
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
        currentFile_ = requests_[attempt.Index].Path;
        lastDeleted_ = attempt.Deleted;
        if (onFileProcessed_) onFileProcessed_(*this, currentFile_, lastDeleted_);
    }
}

}  // namespace twinfold
