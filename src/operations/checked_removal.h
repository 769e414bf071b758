// SPDX-License-Identifier: MIT
// Removing one file that the search compared, and only that file: its folder is opened and
// checked against the folder the search walked; the file is moved away from its name first
// (to a private name in its folder that carries its name, or straight into the trash), and what was
// moved is checked against what the search saw. Only then is it removed, or left in the trash; what
// turns out to be another file is put back.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "operations/compared_checks.h"
#include "operations/operation_kinds.h"
#include "operations/removal_recovery.h"
#include "operations/trash_folder.h"
#include "platform/descriptor.h"
#include "platform/file_identity.h"

namespace twinfold {

enum class TRemovalProblem {
    None,
    FileChanged,     // the path names another file, or the file's size or times differ
    FolderChanged,   // the folder path names another folder than the one walked
    ReadOnly,        // the file has no write permission bit: kept, by the program's rule
    System,          // the system refused: Error holds errno
    NoTrash,         // the file's mount has no trash (memory-backed, or none for this user)
    TrashNotFound,   // the home trash cannot be found or made: Detail holds the path tried,
                     // Error the errno where the system refused (0: the home is missing)
    SymbolicLink,    // a link row: replacing or moving the link frees nothing, or breaks it
    NoKeptCopy,      // its group has no unmarked member to link to
    KeptChanged,     // the kept copy is no longer the file the search compared
    OtherDevice,     // not on the kept copy's file system
    AlreadyLinked,   // a hard link to the kept copy already
    OwnerDiffers,    // a hard link would show the kept copy's owner or permissions
    NoHardLinks,     // the file system has no hard links (vfat)
    NoSharedBlocks,  // the file system cannot clone (FICLONE)
    NoExchange,      // the file system cannot swap two names at once (RENAME_EXCHANGE)
    NotMoved,        // the target refused: Detail holds the target path, Error the errno
    TargetInPlace,   // the move's target lies inside a searched place: Detail holds it
    LogNotWritten,   // the file's line could not be written to the deletion log: it stays
    Protected,       // in a protected place (protected_places.h)
    ContentDiffers,  // read from a result file, its bytes differ from its group's kept copy
};

struct TRemovalResult {
    TRemovalProblem Problem = TRemovalProblem::None;
    int Error = 0;
    std::string Detail;
    // A file that was moved away and turned out not to be the compared one goes back to its
    // name; when somebody took the name meanwhile, it stays under this path instead.
    std::string LeftAs;

    bool Removed() const { return Problem == TRemovalProblem::None; }
};

inline TRemovalResult Problem(TRemovalProblem problem) {
    return TRemovalResult{problem, 0, {}, {}};
}

inline TRemovalResult SystemProblem(int error) {
    return TRemovalResult{TRemovalProblem::System, error, {}, {}};
}

// A file's name as CheckName found it: the compared file (or a link that leads to it) in the
// folder the search walked, held open by the removal.
struct TCheckedName {
    int FolderFd = -1;       // the removal's; valid until its next call
    std::string FolderPath;  // ending with "/"
    std::string Name;
    TCheckedEntry Entry;
    struct stat Status {};  // of the file (a final link followed)
};

// Whether full paths still name the files the search compared: the folder the one walked, the
// file the same, with its size and both times; looked at through the folder's descriptor,
// nothing changed. The folder of the last look stays open (as TCheckedRemoval keeps its own),
// so that copies in one folder cost one open; it is still the folder the search walked. One
// thread.
class TComparedFiles {
public:
    bool Unchanged(const std::string& fullPath, const TFileIdentity& identity);

private:
    std::string folderPath_;
    TDescriptor folder_;
    struct stat folderStatus_ {};
};

// What removals which did not end (the program was killed) left in the folders a run opened,
// put back at the names their private names carry (removal_recovery.h), each folder once
// per run and noted in the run's journal (when there is one) before anything in it is moved
// aside: shared by the removals of a run that work side by side. Thread-safe.
class TRemovalLeftovers {
public:
    explicit TRemovalLeftovers(TRemovalJournal* journal = nullptr) : journal_(journal) {}

    // Whether the folder is new to the run; it then counts as listed, and is noted.
    bool FirstVisit(const std::string& folderPath, uint64_t device, uint64_t inode);
    void Add(std::vector<TLeftover> leftovers);
    // Each folder's in the order listed.
    std::vector<TLeftover> Found() const;

private:
    TRemovalJournal* journal_;
    mutable std::mutex mutex_;
    std::set<std::pair<uint64_t, uint64_t>> listed_;
    std::vector<TLeftover> found_;
};

// Removal attempts for full paths (folder ending with "/" and a name), one thread.
//
// A file that has no write permission bit is refused as read-only; one that this user may
// not write is refused with EACCES (the folder's permission alone would let it go).
//
// The folder of the last attempt stays open, so that a run through one folder opens and
// checks it once: files are then moved relative to that descriptor, which keeps naming the
// folder the search walked even if its path is swapped meanwhile. A folder is listed once per
// run for files that an earlier, interrupted removal left under a private name, which are put
// back at their names (Leftovers); removals that work side by side share the record of that
// (TRemovalLeftovers).
//
// Danger: another program may rename files in the same folder at any moment. Checking a name
// and then unlinking it would remove whatever got the name in between, so the entry is
// renamed away first (RENAME_NOREPLACE), and only the object that was moved is checked and
// removed. beforeRemoval runs once that object is known to be the compared file, before it
// is unlinked (the deletion log is written there, so that a kill can never remove a file the
// log lacks) or, for the trash, once it has arrived; when it returns false (the line could not
// be written), the file goes back to its name (out of the trash, without its record) and the
// result is LogNotWritten. A path whose last part is a symbolic link
// was compared by the file it leads to, and that file is what gets checked; what is removed
// is the link itself, as unlink does.
class TCheckedRemoval {
public:
    // leftovers: shared with the run's other removals; null: the removal keeps its own.
    explicit TCheckedRemoval(TOperation kind, TRemovalLeftovers* leftovers = nullptr);
    TCheckedRemoval(const TCheckedRemoval&) = delete;
    TCheckedRemoval& operator=(const TCheckedRemoval&) = delete;

    TRemovalResult Remove(const std::string& fullPath, const TFileIdentity& identity,
                          const std::function<bool()>& beforeRemoval = {});
    // A move to the trash: the path the file has in the trash's files/ folder, set before
    // beforeRemoval is called; empty otherwise (and once the next Remove begins).
    const std::string& TrashedPath() const { return trashedPath_; }

    // The checks of Remove, without moving anything: the folder opened and checked, the file
    // at its name the compared one, writable. checked.FolderFd is set once the folder is open
    // (also when the file then fails a check), the rest on success.
    TRemovalResult CheckName(const std::string& fullPath, const TFileIdentity& identity,
                             TCheckedName& checked);

    // From now on CheckName only looks: a folder it opens is not searched for what an
    // unfinished removal left there (which would be put back). For a plan, which changes
    // nothing.
    void LookOnly() { lookOnly_ = true; }

    // Gives the object at fromFd/fromName the name it was taken from in the folder of the
    // last CheckName, or a recovery name beside it when that is taken; returns the path
    // where it stays, empty when back.
    std::string PutBack(int fromFd, const std::string& fromName, const std::string& fromFolder,
                        const char* name);

    // What was found under private names in the folders opened so far (by every removal that
    // shares the record) and where it is now, each folder's in the order found.
    std::vector<TLeftover> Leftovers() const { return leftovers_->Found(); }

    // For tests: runs where another program could change the folder between two steps, once
    // the name has been checked and once the file has been moved away from it.
    enum class TStep { Checked, Moved };
    void SetBetweenStepsForTesting(std::function<void(TStep)> hook) {
        betweenSteps_ = std::move(hook);
    }

private:
    std::function<void(TStep)> betweenSteps_;
    bool OpenFolder(const std::string& folder, int& error);
    TRemovalResult DeleteAside(const char* name, const TCheckedEntry& checked,
                               const TFileIdentity& identity,
                               const std::function<bool()>& beforeRemoval);
    TRemovalResult MoveToTrash(const char* name, const TCheckedEntry& checked,
                               const TFileIdentity& identity,
                               const std::function<bool()>& beforeRemoval);
    TOperation kind_;
    uid_t user_;  // the effective user, as the removals are made
    std::string folderPath_;
    TDescriptor folder_;
    struct stat folderStatus_ {};
    TRemovalLeftovers ownLeftovers_;
    TRemovalLeftovers* leftovers_;
    TTrashFolders trashes_;
    std::string trashedPath_;
    bool lookOnly_ = false;
};

}  // namespace twinfold
