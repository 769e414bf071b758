// SPDX-License-Identifier: MIT
// Read-only file access for the comparison: never blocks on opening, never writes.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/transient_error.h"

namespace twinfold {

TFileReader& TFileReader::operator=(TFileReader&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        emptiness_ = other.emptiness_;
        mayHaveHoles_ = other.mayHaveHoles_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {

// O_NONBLOCK: a FIFO put in the file's place must not block the open.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

using TOpenCall = int (*)(int, const char*, int);

int PlainOpen(int folderFd, const char* path, int flags) { return openat(folderFd, path, flags); }

int OpenWithoutAccessTime(int folderFd, const char* path, int flags, TOpenCall call = PlainOpen) {
    const int fd = Retried([&] { return call(folderFd, path, flags | O_NOATIME); });
    if (fd >= 0 || errno != EPERM) return fd;
    return Retried([&] { return call(folderFd, path, flags); });  // not the file's owner
}

}  // namespace

int TFileReader::Open(const std::string& path, TFileStatus* status) {
    Close();
    TFileStatus own;
    return Adopt(OpenWithoutAccessTime(AT_FDCWD, path.c_str(), kOpenFlags), true,
                 status != nullptr ? *status : own);
}

bool JoinEntryPath(const char* subpath, const char* name, char* buffer, size_t size) {
    const size_t head = std::strlen(subpath), tail = std::strlen(name);
    if (head + tail >= size) return false;
    std::memcpy(buffer, subpath, head);
    std::memcpy(buffer + head, name, tail + 1);
    return true;
}

namespace {

// openat that follows no symbolic link anywhere on the path; ELOOP where one stands.
int OpenWithoutLinks(int folderFd, const char* path, int flags) {
    open_how how{};
    how.flags = uint64_t(flags | O_NOFOLLOW);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, folderFd, path, &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) errno = ELOOP;  // no openat2: as if a link stood there
    return int(fd);
}

}  // namespace

int TFileReader::OpenEntry(int folderFd, const char* subpath, const char* name, bool withStatus,
                           TFileStatus& status) {
    Close();
    char joined[PATH_MAX];
    const char* path = name;
    if (*subpath != '\0') {
        if (!JoinEntryPath(subpath, name, joined, sizeof joined)) return ENAMETOOLONG;
        path = joined;
    }
    int fd = path == name ? OpenWithoutAccessTime(folderFd, path, kOpenFlags | O_NOFOLLOW)
                          : OpenWithoutAccessTime(folderFd, path, kOpenFlags, OpenWithoutLinks);
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link the walk followed, or one put on the way since: whatever it leads
        // to now must be looked at.
        fd = OpenWithoutAccessTime(folderFd, path, kOpenFlags);
        withStatus = true;
    }
    return Adopt(fd, withStatus, status);
}

// Takes the descriptor over; with its status, only a regular file (EINVAL otherwise).
int TFileReader::Adopt(int fd, bool withStatus, TFileStatus& status) {
    status = TFileStatus();
    if (fd < 0) return errno;
    fd_ = fd;
    emptiness_ = TEmptiness::Unknown;
    mayHaveHoles_ = false;
    return withStatus ? ReadStatus(status) : 0;
}

int TFileReader::ReadStatus(TFileStatus& status) {
    status = TFileStatus();
    struct stat st;
    const int error = Retried([&] { return fstat(fd_, &st); }) != 0 ? errno
                      : S_ISREG(st.st_mode)                         ? 0
                                                                    : EINVAL;
    if (error != 0) {
        Close();
        return error;
    }
    status.Size = int64_t(st.st_size);
    status.Device = uint64_t(st.st_dev);
    status.Inode = uint64_t(st.st_ino);
    status.LastWrite = FileTimeFromTimespec(st.st_mtim);
    emptiness_ = st.st_size > 0 ? TEmptiness::NotEmpty : TEmptiness::Empty;
    mayHaveHoles_ = int64_t(st.st_blocks) * 512 < int64_t(st.st_size);
    return 0;
}

int64_t TFileReader::CurrentSize() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

int64_t TFileReader::ReadAt(void* buffer, size_t length, int64_t offset, size_t endAfter) const {
    if (fd_ < 0) return -1;
    size_t done = 0;
    while (done < length) {
        const size_t asked = length - done;
        ssize_t got =
            pread(fd_, static_cast<char*>(buffer) + done, asked, off_t(offset + int64_t(done)));
        if (got < 0) {
            if (errno == EINTR) continue;
            // The open was non-blocking for FIFOs' sake; a file system that honours that for
            // regular files gets a blocking descriptor instead. Not so a file that claimed to
            // be empty: that is a kernel stream, which may never deliver.
            if (errno == EAGAIN && BlocksSafely() &&
                fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) == 0) {
                continue;
            }
            return -1;
        }
        if (got == 0) break;
        done += size_t(got);
        if (size_t(got) < asked && done >= endAfter) break;
    }
    return int64_t(done);
}

// Whether a read that would block may wait: only for a regular file that was not empty.
bool TFileReader::BlocksSafely() const {
    if (emptiness_ != TEmptiness::Unknown) return emptiness_ == TEmptiness::NotEmpty;
    struct stat st;
    return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool TFileReader::IsHole(int64_t offset, size_t length) const {
    if (fd_ < 0 || !mayHaveHoles_ || length == 0) return false;
    const off_t data = lseek(fd_, off_t(offset), SEEK_DATA);
    // ENXIO: no data from offset on, which is a hole only inside the file's size.
    if (data < 0 && errno != ENXIO) return false;
    if (data >= 0 && int64_t(data) < offset + int64_t(length)) return false;
    return CurrentSize() >= offset + int64_t(length);
}

void TFileReader::Advise(TAccess access) const {
    if (fd_ < 0) return;
    posix_fadvise(fd_, 0, 0, access == TAccess::Random ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
}

void TFileReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace twinfold
