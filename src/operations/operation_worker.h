// SPDX-License-Identifier: MIT
// The deletion worker: acts on a prepared list of files, one checked attempt each: deletes
// them, moves them to the trash, replaces them by hard links or reflinks to their groups' kept
// copies or moves them below a folder; logs every file it acted on and reports each attempt
// to the main thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/protected_places.h"
#include "operations/checked_removal.h"
#include "operations/deletion_log.h"
#include "operations/emptied_folders.h"
#include "operations/file_action.h"
#include "operations/file_request.h"
#include "operations/operation_kinds.h"
#include "operations/operation_request.h"
#include "operations/removal_lanes.h"
#include "platform/thread.h"

namespace twinfold {

// The owner gives the request (TOperationRequest) at construction or by SetRequest, sets
// OnTerminate, then calls Resume; the request is not changed once it runs. The result
// (TOperationResult) is read only after Execute has returned (in OnTerminate or later). A
// deleted file's log line is written before the file is unlinked, so the log lists every
// removed file even when the program is killed (a replaced file's before its old inode goes, a
// moved file's once it has arrived). DoneCount counts every file acted on. Pause/Continue take
// effect between two files. A file is removed only while it is still the file the search
// compared (TCheckedRemoval::Remove); a path without an identity is never removed. A file in a
// protected place is refused, and so is one whose group (its KeptGroup in KeptCopies) has no
// copy left that is still the file the search compared: that is looked at once per group,
// before its first file goes, and then holds for all its files. A link replacement needs a
// kept copy: a group without one (KeptGroup -1) is refused, and the marked files are linked to
// the first of the group's kept copies that was found unchanged, which is looked at again for
// each file (link_replacement.h). A file read from a result file (CompareWithKept), which no
// search here compared, is first compared byte for byte with that kept copy, and kept when
// they differ (ContentDiffers). What each kind of operation does is its row in
// operation_kinds.h, whose action (file_action.h) the run makes once and hands each file that
// passed these checks; why a file was not acted on is its outcome (TFileFailure), which the
// one who shows it puts into words (outcome_texts.h).
//
// No file goes without its log line. A line that cannot be written (the log's file system
// full, or no log to be opened) holds its file where the removal has it, checked and not yet
// gone (moved aside, in the trash, swapped for its link, or at its target). Then AskAboutLog is
// asked once for the run, on the main thread, whether to go on without the log (LogAnswer).
// Yes: the file goes, and so do the rest, with no more lines. No (or nobody to ask): the run
// stops, and a file held goes back to its name with the outcome LogNotWritten. Lanes whose
// lines fail meanwhile wait for the same answer; none removes a file whose line failed.
//
// OnFileProcessed is called once per attempt, in order. With NotifyInterval 0 the worker
// waits for the main thread after every file. A larger interval (ms) lets attempts made
// meanwhile go to the main thread together, and the worker goes on while the main thread
// shows them (at most one batch ahead): a round trip to the main thread costs more than
// removing a file. The first attempt is reported at once, and the ones not yet reported are
// reported, and waited for, before the worker halts for a pause, stops or ends.
// CurrentFile and LastDone are set on the main thread as each attempt is reported, and
// after the run for the last attempt.
//
// A deletion or a move to the trash of many files in several folders goes in lanes side by
// side (removal_lanes.h), each folder's files by one lane at a time, in the order of the
// request's files; the worker's thread is one of them and the only one that reports (it waits
// for the main thread, the other lanes go on). Attempts are then reported in the order they
// were made, which across folders is not the order of the files (Failures is still in that
// order); a pause holds every lane between two files, and what they did is shown before the
// worker's thread holds as well; a stop ends every lane after its current file. A kill leaves
// at most one file per lane moved aside and not yet logged, under a private name that carries
// its name; the run's folders are in its journal (TRemovalJournal) for the next start. Links
// and moves below a folder always go one after another: they ask the user and share what
// they found out.
class TOperationWorker : public TThread {
public:
    explicit TOperationWorker(TOperationRequest request = {}, bool createSuspended = true);
    ~TOperationWorker() override;

    // Before the start only.
    void SetRequest(TOperationRequest request) { request_ = std::move(request); }
    const TOperationRequest& Request() const { return request_; }
    const TOperationKind& Kind() const { return KindOf(request_.Kind); }
    // Read once Execute has returned.
    const TOperationResult& Result() const { return result_; }

    // The path of the most recent attempt reported (empty before the first) and whether it
    // was acted on; main thread.
    const std::string& CurrentFile() const { return currentFile_; }
    bool LastDone() const { return lastDone_; }

    // The file being compared with its kept copy (CompareWithKept) and that copy, or two
    // empty paths; for the window's progress. Safe from any thread.
    std::pair<std::string, std::string> ComparingNow() const;

    // Set by the owner in its OnTerminate handler: the run is over and its result read.
    void MarkFinished() { finished_ = true; }
    bool Finished() const { return finished_; }

protected:
    void Execute() override;

private:
    struct TAttempt {
        size_t Index;
        bool Deleted;
    };

    // What a run acts with, made once for it: the action its kind's row makes, and what the
    // worker gives that action (TRunContext, on the worker's thread).
    class TRunContext;
    struct TActions {
        TFileAction& Action;
        TActionContext& Context;
        TEmptiedFolders& Emptied;
        TDeletionLog& Log;
    };

    // A lane's own checked removal and its own looks at kept copies (each is one thread's).
    struct TLaneTools {
        explicit TLaneTools(TOperation kind, TRemovalLeftovers* leftovers)
            : Removal(kind, leftovers) {}
        TCheckedRemoval Removal;
        TComparedFiles KeptLooks;
    };

    void ActOnOneFile(size_t index, TActions& actions);
    // Counts a file acted on: DoneCount, FreedBytes or MovedBytes.
    void CountDone(const TFileRequest& request);
    // Removes the files in lanes when the run is worth them; false (nothing done) otherwise.
    bool RemoveInLanes(TActions& actions, TRemovalLeftovers& leftovers);
    TLaneAttempt AttemptInLane(TLaneTools& tools, bool inProtectedPlace, size_t index,
                               TDeletionLog& log);
    // On the worker's thread: the counts, the emptied folders and the failures of what the
    // lanes did, and its report.
    void TakeAttempts(std::vector<TLaneAttempt>& attempts, bool settled, TEmptiedFolders& emptied,
                      std::vector<std::pair<size_t, TFileFailure>>& failures);
    // Asked by a hard link whose file would show another owner or other permissions.
    bool MayChangeOwner(const std::string& file, const std::string& kept);
    // From any lane, as a file is about to go: its line written, or else the user's leave to
    // go on without the log.
    bool Logged(TDeletionLog& log, const std::string& record);
    // Once a line failed: whether the run goes on without the log (asked once; the lanes that
    // come meanwhile wait for the answer). A No stops the run.
    bool GoOnWithoutLog(TDeletionLog& log);
    // From any lane: a file whose line failed is back at its name (HeldBackFiles).
    void NoteHeldBack(const TFileRequest& request, const TRemovalResult& result);
    // Hands the attempts not yet reported to the main thread; wait: until it has shown them.
    void Notify(bool wait);
    void DoFileProcessed();
    // Why the file may not be acted on at all, or None.
    TRemovalResult Refusal(const TFileRequest& request);
    // Safe from several lanes; looks: the calling lane's.
    bool KeptCopyLeft(int32_t group, TComparedFiles& looks);
    // For a row read from a result file, once its group's kept copy is known (KeptCopyLeft):
    // why its content does not allow the action (it differs, or one of the two changed),
    // or None. Safe from several lanes.
    TRemovalResult ContentRefusal(const TFileRequest& request);

    TOperationRequest request_;
    TOperationResult result_;
    std::string currentFile_;  // the main thread's, as the attempts are reported
    bool lastDone_ = false;
    bool finished_ = false;
    std::vector<TAttempt> unreported_;
    std::vector<TAttempt> reporting_;  // the main thread's while a posted call is pending
    size_t lastAttempt_ = SIZE_MAX;    // the worker's own record of its last attempt
    bool lastAttemptDeleted_ = false;
    int64_t lastNotification_ = 0;  // steady clock, ms; 0 = none yet
    TProtectedPlaces protected_;
    TComparedFiles keptLooks_;
    enum class TKept : uint8_t { Unknown, Left, Gone };
    // By group, set once; a group's first look is made under one of the locks, so that lanes
    // that ask at once wait for its verdict instead of looking again.
    std::vector<std::atomic<TKept>> keptVerdicts_;
    std::array<std::mutex, 64> keptLocks_;
    std::vector<size_t> keptChoices_;  // by group: the kept copy found unchanged
    std::vector<bool> keptLinked_;     // by group: a link to that copy was made
    bool replaceOtherOwners_ = false;  // the request's, or the user said yes
    bool ownerAsked_ = false;
    std::mutex logQuestion_;  // held while the log question is asked
    std::mutex heldBack_;     // of heldBackFiles_
    mutable std::mutex comparing_;
    std::pair<std::string, std::string> comparingNow_;
    std::thread::id workerThread_;
};

}  // namespace twinfold
