// SPDX-License-Identifier: MIT
// Folder listing on getdents64, entry status on statx relative to the listed folder.
#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/transient_error.h"

namespace twinfold {
namespace {

// Lists a folder in batches of raw directory entries and reads the status of single entries
// relative to an open descriptor. A listing takes its descriptor in Open; Next then hands out
// entries from the buffer and refills it once position_ reaches filled_. When a read ends or
// fails, ended_ and error_ keep the outcome until Resume, Rewind or Close clears them.
// DescriptorStatus and EntryStatusAt both go through StatusAt, which asks statx and lets
// FillStatus translate the answer.
constexpr size_t kListingBuffer = 32 * 1024;

// Magic numbers that linux/magic.h does not define.
constexpr int64_t kConfigfsMagic = 0x62656570;
constexpr int64_t kFusectlMagic = 0x65735543;

// A symbolic link that was not followed comes out as Other; only IsLink in the status tells it
// apart from a device or socket.
TEntryKind KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return TEntryKind::Folder;
    if (S_ISREG(mode)) return TEntryKind::RegularFile;
    return TEntryKind::Other;
}

timespec TimeOf(const statx_timestamp& t) { return timespec{time_t(t.tv_sec), long(t.tv_nsec)}; }

void FillStatus(const struct statx& st, TEntryStatus& status) {
    status.Kind = KindOfMode(st.stx_mode);
    status.IsLink = S_ISLNK(st.stx_mode);
    status.Size = int64_t(st.stx_size);
    status.LastWrite = TimeOf(st.stx_mtime);
    status.StatusChange = TimeOf(st.stx_ctime);
    status.Device = uint64_t(makedev(st.stx_dev_major, st.stx_dev_minor));
    status.Inode = uint64_t(st.stx_ino);
    // Filled in by every kernel that knows it, whatever the mask asks for.
    status.Mount = (st.stx_mask & STATX_MNT_ID) != 0 ? uint64_t(st.stx_mnt_id) : 0;
    // The attribute bit counts only where the attributes mask says it is supported, so an unknown
    // answer reads as false.
    status.AutomountTrigger = (st.stx_attributes_mask & STATX_ATTR_AUTOMOUNT) != 0 &&
                              (st.stx_attributes & STATX_ATTR_AUTOMOUNT) != 0;
}

constexpr unsigned kStatusMask =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
// Without these the entry cannot be recorded: the comparison knows a file by its identity, size
// and last-write time. The status change time only shows.
constexpr unsigned kNeededMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME;

// Asks in the file system's usual way first and forces a synchronised answer only when a needed
// field is missing. The status is written only on success; on false it is untouched and errno is
// set.
bool StatusAt(int dirFd, const char* name, int flags, TEntryStatus& status,
              TRetry retry = TRetry::Transient) {
    struct statx st;
    auto call = [&](int sync) {
        return statx(dirFd, name, flags | sync | AT_NO_AUTOMOUNT, kStatusMask, &st);
    };
    if (Retried([&] { return call(AT_STATX_SYNC_AS_STAT); }, retry) != 0) return false;
    if ((st.stx_mask & kNeededMask) != kNeededMask) {
        // A network file system may answer from what it has at hand; the server has it all.
        if (Retried([&] { return call(AT_STATX_FORCE_SYNC); }, retry) != 0) return false;
        if ((st.stx_mask & kNeededMask) != kNeededMask) {
            errno = ENODATA;
            return false;
        }
    }
    // The change time is not in kNeededMask, so its absence is no failure: the last-write time
    // stands in.
    if ((st.stx_mask & STATX_CTIME) == 0) st.stx_ctime = st.stx_mtime;
    FillStatus(st, status);
    return true;
}

}  // namespace

TFileSystemKind FileSystemKindOf(int64_t statfsType) {
    switch (statfsType) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case PSTOREFS_MAGIC:
        case BPF_FS_MAGIC:
        case kConfigfsMagic:
        case kFusectlMagic:
        case EFIVARFS_MAGIC:
            return TFileSystemKind::Pseudo;
        case FUSE_SUPER_MAGIC:
            return TFileSystemKind::UnstableInodes;
        default:
            return TFileSystemKind::Ordinary;
    }
}

TDescriptor OpenFolder(const std::string& path) {
    return TDescriptor(
        Retried([&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

TDescriptor OpenFolderAt(int dirFd, const char* name, bool followLink) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    return TDescriptor(Retried([&] { return openat(dirFd, name, flags); }));
}

bool DescriptorStatus(int fd, TEntryStatus& status) {
    // An open object is always there: a share that says otherwise says so for a moment.
    return StatusAt(fd, "", AT_EMPTY_PATH, status, TRetry::Vanished);
}

bool DescriptorFileSystem(int fd, TFileSystemKind& kind) {
    struct statfs fs;
    if (Retried([&] { return fstatfs(fd, &fs); }) != 0) return false;
    kind = FileSystemKindOf(int64_t(fs.f_type));
    return true;
}

bool EntryStatusAt(int dirFd, const char* name, bool followLink, TEntryStatus& status) {
    return StatusAt(dirFd, name, followLink ? 0 : AT_SYMLINK_NOFOLLOW, status);
}

bool EntryFileSystemAt(int dirFd, const char* name, bool followLink, TFileSystemKind& kind) {
    // O_PATH neither reads the object nor triggers an automount.
    const int flags = O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    // With O_PATH, O_NOFOLLOW opens a symbolic link itself instead of failing, so the answer is
    // then for the file system that holds the link.
    TDescriptor object(Retried([&] { return openat(dirFd, name, flags); }));
    return object.Valid() && DescriptorFileSystem(object.Get(), kind);
}

bool TDirectoryListing::Open(const std::string& folder) { return Open(OpenFolder(folder)); }

bool TDirectoryListing::Open(TDescriptor folder) {
    // Saved first because Close may run close(), which can overwrite the errno left by the failed
    // open. Close also zeroes error_, so that is set only afterwards.
    const int openError = errno;
    Close();
    if (!folder.Valid()) {
        error_ = openError;
        return false;
    }
    folder_ = std::move(folder);
    // Close keeps the buffer, so one object listing many folders allocates it once.
    if (!buffer_) buffer_.reset(new char[kListingBuffer]);
    return true;
}

bool TDirectoryListing::Next(const char*& name, TEntryKind& kind) {
    bool isLink = false;
    return Next(name, kind, isLink);
}

bool TDirectoryListing::Next(const char*& name, TEntryKind& kind, bool& isLink) {
    if (!folder_.Valid() || ended_) return false;
    for (;;) {
        if (position_ >= filled_) {
            // An interrupted read has not moved the position: the same batch is asked again.
            const ssize_t n =
                Retried([&] { return getdents64(folder_.Get(), buffer_.get(), kListingBuffer); });
            // Zero is the end of the folder, a negative value a failed read. Either way the buffer
            // is already used up, so a Next after Resume goes straight to a new read.
            if (n <= 0) {
                error_ = n < 0 ? errno : 0;
                ended_ = true;
                return false;
            }
            filled_ = size_t(n);
            position_ = 0;
        }
        const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + position_);
        // Records differ in length. With filled_ at 56, a record of 24 bytes moves position_ from
        // 0 to 24 and one of 32 moves it to 56, where the next round refills. Advancing before the
        // skip below keeps the loop from meeting the same entry again.
        position_ += entry->d_reclen;
        const char* n = entry->d_name;
        // Other names with a leading dot are kept: ".a" fails the test at its second character,
        // "..a" at its third.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        name = n;
        isLink = entry->d_type == DT_LNK;
        switch (entry->d_type) {
            case DT_DIR:
                kind = TEntryKind::Folder;
                break;
            case DT_REG:
                kind = TEntryKind::RegularFile;
                break;
            case DT_LNK:
            case DT_UNKNOWN:
                kind = TEntryKind::Unknown;
                break;
            default:
                kind = TEntryKind::Other;
                break;
        }
        return true;
    }
}

bool TDirectoryListing::Resume() {
    if (!folder_.Valid()) return false;
    ended_ = false;
    error_ = 0;
    return true;
}

bool TDirectoryListing::Rewind() {
    if (!folder_.Valid()) return false;
    if (Retried([&] { return lseek(folder_.Get(), 0, SEEK_SET); }) < 0) {
        error_ = errno;
        return false;
    }
    // Entries still in the buffer belong to the old position; marking it empty makes Next read
    // from the start. A failed seek returns before this and leaves the buffer as it was.
    filled_ = position_ = 0;
    ended_ = false;
    error_ = 0;
    return true;
}

TDescriptor TDirectoryListing::ReleaseDescriptor() {
    // Moved out before Close, which would otherwise close the descriptor; folder_ is then empty
    // and Close only resets the state.
    TDescriptor folder = std::move(folder_);
    Close();
    return folder;
}

void TDirectoryListing::Close() {
    folder_.Reset();
    filled_ = position_ = 0;
    ended_ = false;
    error_ = 0;
}

}  // namespace twinfold
