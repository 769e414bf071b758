// SPDX-License-Identifier: MIT
// Removing one file that the search compared, and only that file: its folder is opened and
// checked against the folder the search walked, the file is checked through that folder's
// descriptor against what the search saw, and it is removed relative to the descriptor.
#pragma once

#include <sys/stat.h>

#include <string>

#include "operations/file_identity.h"
#include "platform/descriptor.h"

namespace twinfold {

enum class TRemovalKind {
    Delete,  // unlinked; cannot be undone
    Trash,   // moved to the user's freedesktop.org trash, through GIO
};

enum class TRemovalProblem {
    None,
    FileChanged,    // the path names another file, or the file's size or times differ
    FolderChanged,  // the folder path names another folder than the one walked
    System,         // the system refused: Error holds errno
    Trash,          // GIO could not move the file to a trash: Message holds its text
};

struct TRemovalResult {
    TRemovalProblem Problem = TRemovalProblem::None;
    int Error = 0;
    std::string Message;

    bool Removed() const { return Problem == TRemovalProblem::None; }
};

// Removal attempts for full paths (folder ending with "/" and a name), one thread. A file
// that has no write permission at all, or that the caller may not write, is refused with
// EACCES, as a read-only file is; the trash treats it the same.
//
// The folder of the last attempt stays open, so that a run through one folder opens and
// checks it once: files are then checked and removed relative to that descriptor, which
// keeps naming the folder the search walked even if its path is swapped meanwhile.
//
// Danger: a path whose last part is a symbolic link was compared by the file it leads to,
// and that file is what gets checked; but what is removed is the link itself, as unlink
// does, so the file it leads to stays where it is. The check and the removal are two steps:
// the folder descriptor pins the folder between them, but someone who may write in that
// folder can still swap the entry in between. For the trash the window is wider, since GIO
// takes a path: the path is checked once more right before, and a trashed file can be
// restored.
class TCheckedRemoval {
public:
    explicit TCheckedRemoval(TRemovalKind kind) : kind_(kind) {}
    TCheckedRemoval(const TCheckedRemoval&) = delete;
    TCheckedRemoval& operator=(const TCheckedRemoval&) = delete;

    TRemovalResult Remove(const std::string& fullPath, const TFileIdentity& identity);

private:
    // The open folder: its path, descriptor and status as opened; no descriptor when none.
    bool OpenFolder(const std::string& folder, int& error);

    TRemovalKind kind_;
    std::string folderPath_;
    TDescriptor folder_;
    struct stat folderStatus_ {};
};

}  // namespace twinfold
