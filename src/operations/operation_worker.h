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
#include "operations/file_request.h"
#include "operations/folder_move.h"
#include "operations/link_replacement.h"
#include "operations/removal_lanes.h"
#include "platform/thread.h"

namespace twinfold {

class TOperationWorker;

// Raised on the main thread after every attempt, with the path and whether it was removed.
using TFileProcessedEvent =
    std::function<void(TOperationWorker& sender, const std::string& fileName, bool deleted)>;

// The owner fills requests_, chooses kind_ and the failure texts, sets onFileProcessed_ and
// OnTerminate, then calls Resume. None of these is touched by the owner while the worker runs;
// aborted_, deletedCount_, freedBytes_, movedBytes_, failures_, logProblem_, logAnswer_,
// leftovers_, removedFolders_, linkedKeptCopies_ and heldBackFiles_ are read only after Execute has
// returned (in OnTerminate or later). A deleted file's log line is written before the file is
// unlinked, so the log lists every removed file even when the program is killed (a replaced file's
// before its old inode goes, a moved file's once it has arrived). deletedCount_ counts every file
// acted on. Pause/Continue take effect between two files. A file is removed only while it is still
// the file the search compared (TCheckedRemoval::Remove); a path without an identity is never
// removed. A file in a protected place (protectedPlaces_) is refused, and so is one whose group
// (its KeptGroup in keptCopies_) has no copy left that is still the file the search compared: that
// is looked at once per group, before its first file goes, and then holds for all its files. A link
// replacement needs a kept copy: a group without one (KeptGroup -1) is refused, and the
// marked files are linked to the first of the group's kept copies that was found unchanged,
// which is looked at again for each file (link_replacement.h). A file read from a result file
// (CompareWithKept), which no search here compared, is first compared byte for byte with
// that kept copy, and kept when they differ (contentDiffersText_).
//
// No file goes without its log line. A line that cannot be written (the log's file system
// full, or no log to be opened) holds its file where the removal has it, checked and not yet
// gone (moved aside, in the trash, swapped for its link, or at its target). Then askAboutLog_ is
// asked once for the run, on the main thread, whether to go on without the log (logAnswer_). Yes:
// the file goes, and so do the rest, with no more lines. No (or nobody to ask): the run stops, and
// a file held goes back to its name with the failure line logNotWrittenText_. Lanes whose lines
// fail meanwhile wait for the same answer; none removes a file whose line failed.
//
// onFileProcessed_ is called once per attempt, in order. With NotifyInterval 0 the worker
// waits for the main thread after every file. A larger interval (ms) lets attempts made
// meanwhile go to the main thread together, and the worker goes on while the main thread
// shows them (at most one batch ahead): a round trip to the main thread costs more than
// removing a file. The first attempt is reported at once, and the ones not yet reported are
// reported, and waited for, before the worker halts for a pause, stops or ends.
// currentFile_ and lastDeleted_ are set on the main thread as each attempt is reported, and
// after the run for the last attempt.
//
// A deletion or a move to the trash of many files in several folders goes in lanes side by
// side (removal_lanes.h), each folder's files by one lane at a time, in the order of
// requests_; the worker's thread is one of them and the only one that reports (it waits for
// the main thread, the other lanes go on). Attempts are then reported in the order they were
// made, which across folders is not the order of requests_ (failures_ is still in that
// order); a pause holds every lane between two files, and what they did is shown before the
// worker's thread holds as well; a stop ends every lane after its current file. A kill leaves
// at most one file per lane moved aside and not yet logged, under a private name that carries
// its name; the run's folders are in its journal (TRemovalJournal) for the next start. Links
// and moves below a folder always go one after another: they ask the user and share what
// they found out.
class TOperationWorker : public TThread {
public:
    explicit TOperationWorker(bool createSuspended = true);
    ~TOperationWorker() override;

    // The file being compared with its kept copy (CompareWithKept) and that copy, or two
    // empty paths; for the window's progress. Safe from any thread.
    std::pair<std::string, std::string> ComparingNow() const;

    // The error text of an errno value, without a line break, at most 1023 characters.
    static std::string SystemErrorText(int code);

    std::string currentFile_;  // path of the most recent attempt; empty before the first
    bool lastDeleted_ = false;
    // The files, in the order of the attempts: each one's path, log text and identity.
    std::vector<TFileRequest> requests_;
    // The copies that stay, by group (TFileRequest::KeptGroup).
    std::vector<std::vector<TKeptCopy>> keptCopies_;
    // Folders whose files are never removed (protected_places.h).
    std::vector<std::string> protectedPlaces_;
    TRemovalKind kind_ = TRemovalKind::Delete;
    // MoveToFolder: the folder the files go below (ending with "/"). The searched places:
    // the move keeps the folders below them, and emptied folders go only below them.
    std::string targetFolder_;
    std::vector<std::string> places_;
    // After the run, the folders it emptied go (emptied_folders.h), logged, in this list.
    bool removeEmptiedFolders_ = false;
    std::vector<std::string> removedFolders_;
    // HardLink: a file whose owner or permissions differ from its kept copy's is replaced
    // only when this is set, or when askAboutOwner_ (run on the main thread the first time
    // such a file comes, with its path and the kept copy's) says yes, which then holds for
    // the rest of the run.
    bool replaceOtherOwners_ = false;
    std::function<bool(const std::string& file, const std::string& kept)> askAboutOwner_;
    // Asked on the main thread, with logProblem_'s text, when a file's log line cannot be
    // written: true goes on without the log.
    std::function<bool(const std::string& problem)> askAboutLog_;
    // What became of the run when a line could not be written; read after the run.
    enum class TLogAnswer { NotAsked, Stopped, WentOnWithoutLog };
    TLogAnswer logAnswer_ = TLogAnswer::NotAsked;
    // After a link run: the kept copies that files were linked to (or a link undone for its
    // log line), with what they are now (a link changes a file's status-change time), so that
    // their rows can stay true.
    std::vector<TKeptCopy> linkedKeptCopies_;
    // After a stop at the log's question: the files held for their line and put back at
    // their names, with what they are now (the moves changed their status-change time), so
    // that their rows stay true for the next run.
    std::vector<TKeptCopy> heldBackFiles_;
    // The reasons of the failure lines: a file or folder that is not the one compared, a
    // read-only file, a mount without a trash, a home trash that cannot be found (the path
    // tried follows the text, and the system's reason where it refused), and what follows
    // the reason when a file found in another's place could not get its name back (its path
    // follows the text).
    std::string fileChangedText_ = "The file has changed since the search";
    std::string folderChangedText_ = "Its folder has changed since the search";
    std::string readOnlyText_ = "Read-only, kept";
    std::string noTrashText_ = "The file's mount has no trash; the file was kept";
    std::string trashNotFoundText_ = "The trash could not be found: ";
    std::string leftAsText_ = "; the file found in its place was left as ";
    std::string protectedText_ = "In a protected place, kept";
    std::string noUnchangedCopyText_ = "No unchanged copy is left in its group, kept";
    std::string symbolicLinkText_ = "A symbolic link, kept";
    std::string noKeptCopyText_ = "No unmarked copy is in its group; nothing was replaced";
    // A row read from a result file (CompareWithKept) whose bytes differ from its group's kept
    // copy.
    std::string contentDiffersText_ = "Its content differs from the copy that stays, kept";
    std::string otherDeviceText_ = "On another file system than its kept copy, kept";
    std::string alreadyLinkedText_ = "Already a hard link to its kept copy; nothing to do";
    std::string ownerDiffersText_ = "Its owner or permissions differ from its kept copy's, kept";
    std::string noHardLinksText_ = "This file system has no hard links; the file was kept";
    std::string noSharedBlocksText_ = "This file system cannot share blocks; the file was kept";
    std::string noExchangeText_ =
        "This file system cannot swap two names at once; the file was kept";
    // Followed by the target path, ": " and the system's reason.
    std::string notMovedText_ = "Not moved to ";
    std::string targetInPlaceText_ = "The target folder lies inside a searched place: ";
    std::string logNotWrittenText_ = "Its line could not be written to the deletion log, kept";
    TFileProcessedEvent onFileProcessed_;
    // For tests: given to the run's link replacement (its BetweenStepsForTesting).
    std::function<void(TLinkReplacement::TStep)> linkStepsForTesting_;
    // For tests: how many lanes the run went in (1: the worker's thread alone).
    size_t lanesUsedForTesting_ = 1;
    int NotifyInterval = 0;
    bool finished_ = false;              // set by the owner in its OnTerminate handler
    bool aborted_ = false;               // whether the run was stopped, set as Execute ends
    std::vector<std::string> failures_;  // path, two blanks, the reason; one per failed file
    int32_t deletedCount_ = 0;
    // Of the files acted on: the bytes the run freed on their disks (a deleted file's size, a
    // replaced file's, now its kept copy's blocks), and the bytes it moved without freeing
    // them (to the trash, which frees them when it is emptied, or below the target folder).
    // A link row and an empty file count 0 (TFileRequest::FreedBytes).
    int64_t freedBytes_ = 0;
    int64_t movedBytes_ = 0;
    // Empty, or the log path tried, two blanks and why no line could be written there.
    std::string logProblem_;
    // Files found in the folders of this run under the private name of a removal that did
    // not end (the program was killed), put back at their names where the names tell them
    // (removal_recovery.h), and where each one is now.
    std::vector<TLeftover> leftovers_;

protected:
    void Execute() override;

private:
    struct TAttempt {
        size_t Index;
        bool Deleted;
    };

    // What a run acts with, made once for it.
    struct TActions {
        TCheckedRemoval& Removal;
        TLinkReplacement& Links;
        TFolderMove& Move;
        TEmptiedFolders& Emptied;
        TDeletionLog& Log;
    };

    // A lane's own checked removal and its own looks at kept copies (each is one thread's).
    struct TLaneTools {
        explicit TLaneTools(TRemovalKind kind, TRemovalLeftovers* leftovers)
            : Removal(kind, leftovers) {}
        TCheckedRemoval Removal;
        TComparedFiles KeptLooks;
    };

    void ActOnOneFile(size_t index, TActions& actions);
    // Counts a file acted on: deletedCount_, freedBytes_ or movedBytes_.
    void CountDone(const TFileRequest& request);
    // Removes the files in lanes when the run is worth them; false (nothing done) otherwise.
    bool RemoveInLanes(TActions& actions, TRemovalLeftovers& leftovers);
    TLaneAttempt AttemptInLane(TLaneTools& tools, bool inProtectedPlace, size_t index,
                               TDeletionLog& log);
    // On the worker's thread: the counts, the emptied folders and the failures of what the
    // lanes did, and its report.
    void TakeAttempts(std::vector<TLaneAttempt>& attempts, bool settled, TEmptiedFolders& emptied,
                      std::vector<std::pair<size_t, std::string>>& failures);
    TRemovalResult Act(const TFileRequest& request, TActions& actions);
    // Asked by a hard link whose file would show another owner or other permissions.
    bool MayChangeOwner(const std::string& file, const std::string& kept);
    // From any lane, as a file is about to go: its line written, or else the user's leave to
    // go on without the log.
    bool Logged(TDeletionLog& log, const std::string& record);
    // Once a line failed: whether the run goes on without the log (asked once; the lanes that
    // come meanwhile wait for the answer). A No stops the run.
    bool GoOnWithoutLog(TDeletionLog& log);
    // From any lane: a file whose line failed is back at its name (heldBackFiles_).
    void NoteHeldBack(const TFileRequest& request, const TRemovalResult& result);
    // Hands the attempts not yet reported to the main thread; wait: until it has shown them.
    void Notify(bool wait);
    void DoFileProcessed();
    std::string FailureReason(const TRemovalResult& result) const;
    // Why the file may not be acted on at all, or empty.
    std::string Refusal(const TFileRequest& request);
    bool Linking() const {
        return kind_ == TRemovalKind::HardLink || kind_ == TRemovalKind::Reflink;
    }
    // Safe from several lanes; looks: the calling lane's.
    bool KeptCopyLeft(int32_t group, TComparedFiles& looks);
    // For a row read from a result file, once its group's kept copy is known (KeptCopyLeft):
    // why its content does not allow the action (it differs, or one of the two changed),
    // or empty. Safe from several lanes.
    std::string ContentRefusal(const TFileRequest& request);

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
    bool ownerAsked_ = false;
    std::mutex logQuestion_;  // held while the log question is asked
    std::mutex heldBack_;     // of heldBackFiles_
    mutable std::mutex comparing_;
    std::pair<std::string, std::string> comparingNow_;
    std::thread::id workerThread_;
};

}  // namespace twinfold
