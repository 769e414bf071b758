// SPDX-License-Identifier: MIT
// Comparing a status with the search's record, and the moves to free names.
#include "operations/compared_checks.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>

namespace twinfold {

// An inode of 0 in the record means an unknown folder, which matches nothing. Inode numbers repeat
// between file systems, so the device must agree too.
bool SameFolder(const struct stat& status, const TFileIdentity& identity) {
    return identity.FolderInode != 0 && uint64_t(status.st_dev) == identity.FolderDevice &&
           uint64_t(status.st_ino) == identity.FolderInode;
}

bool SameObject(const struct stat& status, const TFileIdentity& identity) {
    return identity.Inode != 0 && S_ISREG(status.st_mode) &&
           uint64_t(status.st_dev) == identity.Device && uint64_t(status.st_ino) == identity.Inode;
}

// A file that grew in place from 10 to 12 bytes still passes SameObject, but fails here on its
// size.
bool SameMovedFile(const struct stat& status, const TFileIdentity& identity) {
    return SameObject(status, identity) && int64_t(status.st_size) == identity.Size &&
           FileTimeFromTimespec(status.st_mtim) == identity.LastWrite;
}

// A chmod since the search passes SameMovedFile but fails here, since it sets the status-change
// time. This check therefore belongs before a move, and SameMovedFile after it.
bool SameFile(const struct stat& status, const TFileIdentity& identity) {
    return SameMovedFile(status, identity) &&
           FileTimeFromTimespec(status.st_ctim) == identity.StatusChange;
}

bool ArrivedIsChecked(int dirFd, const char* name, const TCheckedEntry& checked,
                      const TFileIdentity& identity) {
    struct stat status {};
    if (fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // identity describes the file a link leads to, so a link is matched against checked alone.
    if (checked.IsLink)
        return S_ISLNK(status.st_mode) && uint64_t(status.st_dev) == checked.Device &&
               uint64_t(status.st_ino) == checked.Inode;
    return SameMovedFile(status, identity);
}

bool RenameFlagsUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

int MoveToFreeName(int fromFd, const char* from, int toFd, const char* to) {
    if (renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return 0;
    // Errors such as EEXIST and EXDEV go back to the caller, which may try another name or copy
    // instead.
    if (!RenameFlagsUnsupported(errno)) return errno;
    struct stat taken {};
    // A link that leads nowhere occupies the name too, so it is not followed; only ENOENT shows
    // that the name is free.
    if (fstatat(toFd, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
}

int MoveToUserName(int fromFd, const char* from, int toFd, const char* to) {
    if (renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return 0;
    if (!RenameFlagsUnsupported(errno)) return errno;
    // The new name exists before the private one is unlinked, so the file keeps a name throughout.
    if (linkat(fromFd, from, toFd, to, 0) != 0) return errno == EEXIST ? EEXIST : ENOTSUP;
    unlinkat(fromFd, from, 0);
    return 0;
}

}  // namespace twinfold
