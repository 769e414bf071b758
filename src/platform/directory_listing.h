// SPDX-License-Identifier: MIT
// Listing the entries of one folder (getdents64 on a folder descriptor) and the status of an
// entry through that descriptor (statx), so that no full path is rebuilt per entry and a
// folder is always read through the descriptor whose identity was checked.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/descriptor.h"

namespace twinfold {

enum class TEntryKind { Folder, RegularFile, Other, Unknown };

// What the walk needs of a file system object; a symbolic link is described by its target
// when it is followed.
struct TEntryStatus {
    TEntryKind Kind = TEntryKind::Other;
    int64_t Size = 0;
    timespec LastWrite{};
    timespec StatusChange{};
    uint64_t Device = 0;  // st_dev
    uint64_t Inode = 0;
    // The mount the entry was reached through (0: the kernel does not say): a folder seen
    // through a bind mount may hold other mounts than the same folder seen elsewhere.
    uint64_t Mount = 0;
    bool IsLink = false;  // the entry itself is a symbolic link (not followed)
    // A folder where an automounter would mount something on first access, not yet mounted
    // (reading it would mount it).
    bool AutomountTrigger = false;
};

// Which kind of file system holds an object, by statfs' f_type.
enum class TFileSystemKind : uint8_t {
    Ordinary,
    // The kernel's views of itself (proc, sysfs, cgroup, devpts, debugfs, tracefs, securityfs,
    // pstore, bpf, configfs, fusectl, efivarfs): files that report no size or have none,
    // links that lead anywhere, and some that block when read.
    Pseudo,
    // Ordinary in all else, but its inode numbers are handed out by a FUSE file system (sshfs
    // among them), which may give a file a new one once the kernel has forgotten it (under
    // memory pressure, or when another busy mount fills the caches): the same file, the same
    // path, another number.
    UnstableInodes,
};

TFileSystemKind FileSystemKindOf(int64_t statfsType);

// Opens a folder for listing: by path (following links, as a place is walked), or as the
// entry name of the folder open at dirFd, where followLink says whether a symbolic link may
// stand there (otherwise O_NOFOLLOW: only a real folder opens). On failure the descriptor is
// invalid and errno tells why.
TDescriptor OpenFolder(const std::string& path);
TDescriptor OpenFolderAt(int dirFd, const char* name, bool followLink);

// The status of the open object itself.
bool DescriptorStatus(int fd, TEntryStatus& status);
// The kind of file system that holds the open object; false when statfs fails.
bool DescriptorFileSystem(int fd, TFileSystemKind& kind);

// The status of an entry of the folder open at dirFd, never mounting an automount point;
// followLink: describe a symbolic link's target instead of the link. errno on failure (ENODATA:
// the file system did not tell the type, identity, size and last-write time).
bool EntryStatusAt(int dirFd, const char* name, bool followLink, TEntryStatus& status);
// The kind of file system that holds the entry (its target when followLink), without
// opening the entry itself for reading and without mounting anything.
bool EntryFileSystemAt(int dirFd, const char* name, bool followLink, TFileSystemKind& kind);

class TDirectoryListing {
public:
    TDirectoryListing() = default;
    TDirectoryListing(const TDirectoryListing&) = delete;
    TDirectoryListing& operator=(const TDirectoryListing&) = delete;
    ~TDirectoryListing() = default;

    // Opens the folder (a path; a trailing "/" is allowed). On failure returns false and
    // Error() tells why (errno).
    bool Open(const std::string& folder);
    // Lists the folder open at the descriptor, which the listing takes over.
    bool Open(TDescriptor folder);
    // The next entry other than "." and ".."; false at the end (Error() is then 0, or the
    // errno of a failed read: the entries so far are not all there are). A read that a
    // network file system fails for a moment is made again (transient_error.h). name stays valid
    // until the next call. kind comes from the entry type (Unknown when the file system gives none
    // or the entry is a symbolic link, so that only the entry's status can tell); isLink says
    // whether the entry type says link.
    bool Next(const char*& name, TEntryKind& kind);
    bool Next(const char*& name, TEntryKind& kind, bool& isLink);
    // Goes on after a read that failed, from where it left off (a failed read has not moved
    // the folder's position); false when the folder is not open.
    bool Resume();
    // Starts the listing again from the first entry (after a read that failed, say); false with
    // Error() when the folder cannot be read from its start again.
    bool Rewind();
    // The listed folder's descriptor (-1 when closed); it stays open after the last entry,
    // so that entries can still be opened relative to it.
    int Descriptor() const { return folder_.Get(); }
    // Hands the descriptor over and closes the listing.
    TDescriptor ReleaseDescriptor();
    void Close();
    int Error() const { return error_; }

private:
    TDescriptor folder_;
    std::unique_ptr<char[]> buffer_;
    size_t filled_ = 0;
    size_t position_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

}  // namespace twinfold
