// SPDX-License-Identifier: MIT
// What the operation worker is asked to do (one request, given before it starts) and what it
// did (one result, read once it has ended).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "operations/checked_removal.h"
#include "operations/file_request.h"
#include "operations/link_replacement.h"
#include "operations/removal_recovery.h"

namespace twinfold {

struct TOperationRequest {
    TOperation Kind = TOperation::Delete;
    // The files, in the order of the attempts: each one's path, log text and identity.
    std::vector<TFileRequest> Files;
    // The copies that stay, by group (TFileRequest::KeptGroup).
    std::vector<std::vector<TKeptCopy>> KeptCopies;
    // Folders whose files are never removed (protected_places.h).
    std::vector<std::string> ProtectedPlaces;
    // MoveToFolder: the folder the files go below (ending with "/").
    std::string TargetFolder;
    // The searched places: a move keeps the folders below them, and emptied folders go only
    // below them.
    std::vector<std::string> Places;
    // After the run, the folders it emptied go (emptied_folders.h), logged.
    bool RemoveEmptiedFolders = false;
    // HardLink: a file whose owner or permissions differ from its kept copy's is replaced
    // only when this is set, or when AskAboutOwner (run on the main thread the first time
    // such a file comes, with its path and the kept copy's) says yes, which then holds for
    // the rest of the run.
    bool ReplaceOtherOwners = false;
    std::function<bool(const std::string& file, const std::string& kept)> AskAboutOwner;
    // Asked on the main thread, with the log's problem (TOperationResult::LogProblem), when a
    // file's log line cannot be written: true goes on without the log.
    std::function<bool(const std::string& problem)> AskAboutLog;
    // Called on the main thread once per attempt, in order, with the file's path and whether
    // it was acted on. Empty: nobody listens, and the worker never waits for the main thread
    // for it.
    std::function<void(const std::string& path, bool done)> OnFileProcessed;
    // 0: the worker waits for the main thread after every file. A larger interval (ms) lets
    // the attempts made meanwhile go to the main thread together.
    int NotifyInterval = 0;
    // For tests: given to the run's link replacement (its BetweenStepsForTesting).
    std::function<void(TLinkReplacement::TStep)> LinkStepsForTesting;
};

// A file the run did not act on, and why (TRemovalResult: the outcome, what the system said,
// the path tried, where a file found in its place was left).
struct TFileFailure {
    std::string Path;
    TRemovalResult Outcome;
};

struct TOperationResult {
    // Whether the run was stopped (or ended on an error).
    bool Aborted = false;
    // Every file acted on.
    int32_t DoneCount = 0;
    // Of the files acted on: the bytes the run freed on their disks (a deleted file's size, a
    // replaced file's, now its kept copy's blocks), and the bytes it moved without freeing
    // them (to the trash, which frees them when it is emptied, or below the target folder).
    // A link row and an empty file count 0 (TFileRequest::FreedBytes).
    int64_t FreedBytes = 0;
    int64_t MovedBytes = 0;
    // One per file not acted on, in the order of the request's files.
    std::vector<TFileFailure> Failures;
    // The folders the run emptied and removed (RemoveEmptiedFolders).
    std::vector<std::string> RemovedFolders;
    // Empty, or the log path tried, two blanks and why no line could be written there.
    std::string LogProblem;
    // What became of the run when a line could not be written.
    enum class TLogAnswer { NotAsked, Stopped, WentOnWithoutLog };
    TLogAnswer LogAnswer = TLogAnswer::NotAsked;
    // Files found in the folders of this run under the private name of a removal that did
    // not end (the program was killed), put back at their names where the names tell them
    // (removal_recovery.h), and where each one is now.
    std::vector<TLeftover> Leftovers;
    // After a link run: the kept copies that files were linked to (or a link undone for its
    // log line), with what they are now (a link changes a file's status-change time), so that
    // their rows can stay true.
    std::vector<TKeptCopy> LinkedKeptCopies;
    // After a stop at the log's question: the files held for their line and put back at
    // their names, with what they are now (the moves changed their status-change time), so
    // that their rows stay true for the next run.
    std::vector<TKeptCopy> HeldBackFiles;
    // For tests: how many lanes the run went in (1: the worker's thread alone).
    size_t LanesUsed = 1;
};

}  // namespace twinfold
