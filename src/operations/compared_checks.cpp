// SPDX-License-Identifier: MIT
// Comparing a status with the search's record, and the moves to free names.
#include "operations/compared_checks.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/descriptor.h"

namespace twinfold {

// Compares a stat result with the identity the search recorded, compares two files byte by byte,
// and moves entries to names that must be free. The checks build on each other: SameObject wants a
// regular file with the recorded device and inode, SameMovedFile adds size and write time,
// SameFile adds the status-change time. A recorded inode of 0 matches nothing.
bool SameFolder(const struct stat& status, const TFileIdentity& identity) {
    return identity.FolderInode != 0 && uint64_t(status.st_dev) == identity.FolderDevice &&
           uint64_t(status.st_ino) == identity.FolderInode;
}

bool SameObject(const struct stat& status, const TFileIdentity& identity) {
    return identity.Inode != 0 && S_ISREG(status.st_mode) &&
           uint64_t(status.st_dev) == identity.Device && uint64_t(status.st_ino) == identity.Inode;
}

// Leaves out the status-change time because a rename may itself update it, so a file just moved
// aside could fail SameFile.
bool SameMovedFile(const struct stat& status, const TFileIdentity& identity) {
    return SameObject(status, identity) && int64_t(status.st_size) == identity.Size &&
           FileTimeFromTimespec(status.st_mtim) == identity.LastWrite;
}

bool SameFile(const struct stat& status, const TFileIdentity& identity) {
    return SameMovedFile(status, identity) &&
           FileTimeFromTimespec(status.st_ctim) == identity.StatusChange;
}

namespace {

// Reads up to size bytes; fewer only at the end of the file. -1 on an error.
ssize_t ReadFull(int fd, char* data, size_t size) {
    size_t done = 0;
    // read may return less than asked before the end, so it is repeated; CompareContent relies on
    // a short count meaning end of file.
    while (done < size) {
        const ssize_t n = read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

}  // namespace

TContentMatch CompareContent(const std::string& path, const TFileIdentity& identity,
                             const std::string& otherPath, const TFileIdentity& otherIdentity,
                             const std::function<bool()>& stop) {
    constexpr size_t kPiece = 1 << 20;
    // O_NONBLOCK keeps the open from waiting on a FIFO that took the name; SameFile then rejects
    // whatever is not a regular file.
    TDescriptor first(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    TDescriptor second(open(otherPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat firstStatus {};
    struct stat secondStatus {};
    if (!first.Valid() || !second.Valid() || fstat(first.Get(), &firstStatus) != 0 ||
        fstat(second.Get(), &secondStatus) != 0 || !SameFile(firstStatus, identity) ||
        !SameFile(secondStatus, otherIdentity))
        return TContentMatch::Changed;
    if (firstStatus.st_size != secondStatus.st_size) return TContentMatch::Differs;
    std::vector<char> a(kPiece), b(kPiece);
    for (;;) {
        // A stopped comparison reports Changed, so it never passes for a finished one.
        if (stop && stop()) return TContentMatch::Changed;
        const ssize_t n = ReadFull(first.Get(), a.data(), kPiece);
        const ssize_t m = ReadFull(second.Get(), b.data(), kPiece);
        if (n < 0 || m < 0) return TContentMatch::Changed;
        if (n != m || std::memcmp(a.data(), b.data(), size_t(n)) != 0)
            return TContentMatch::Differs;
        // A file of exactly 1 MiB fills the first piece; the second round reads 0 from both,
        // compares nothing and ends here.
        if (size_t(n) < kPiece) break;
    }
    // Written meanwhile: what was read may be neither the old content nor the new.
    if (fstat(first.Get(), &firstStatus) != 0 || fstat(second.Get(), &secondStatus) != 0 ||
        !SameFile(firstStatus, identity) || !SameFile(secondStatus, otherIdentity))
        return TContentMatch::Changed;
    return TContentMatch::Same;
}

bool ArrivedIsChecked(int dirFd, const char* name, const TCheckedEntry& checked,
                      const TFileIdentity& identity) {
    struct stat status {};
    if (fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // A link is matched by its own device and inode as CheckName noted them, since identity
    // describes the file it leads to.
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
    if (!RenameFlagsUnsupported(errno)) return errno;
    struct stat taken {};
    if (fstatat(toFd, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    // Only ENOENT lets the plain rename go on, because renameat replaces an existing entry. Not
    // following links makes a dangling link count as taken.
    if (errno != ENOENT) return errno;
    return renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
}

int MoveToUserName(int fromFd, const char* from, int toFd, const char* to) {
    if (renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return 0;
    if (!RenameFlagsUnsupported(errno)) return errno;
    // linkat fails with EEXIST on a taken name instead of replacing it. Linking before unlinking
    // means the file is never without a name. Other failures become ENOTSUP, on which PutBack
    // leaves the file where it is.
    if (linkat(fromFd, from, toFd, to, 0) != 0) return errno == EEXIST ? EEXIST : ENOTSUP;
    unlinkat(fromFd, from, 0);
    return 0;
}

}  // namespace twinfold
