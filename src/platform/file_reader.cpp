// SPDX-License-Identifier: MIT
// Read-only file access for the comparison: never blocks on opening, never writes.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace twinfold {

TFileReader& TFileReader::operator=(TFileReader&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        sizeAtOpen_ = other.sizeAtOpen_;
        device_ = other.device_;
        inode_ = other.inode_;
        lastWrite_ = other.lastWrite_;
        mayHaveHoles_ = other.mayHaveHoles_;
        other.fd_ = -1;
    }
    return *this;
}

int TFileReader::Open(const std::string& path) {
    Close();
    // O_NONBLOCK: a FIFO put in the file's place must not block the open.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = open(path.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(path.c_str(), flags);  // not the file's owner
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return EINVAL;
    }
    fd_ = fd;
    sizeAtOpen_ = int64_t(st.st_size);
    device_ = uint64_t(st.st_dev);
    inode_ = uint64_t(st.st_ino);
    lastWrite_ = FileTimeFromTimespec(st.st_mtim);
    mayHaveHoles_ = int64_t(st.st_blocks) * 512 < int64_t(st.st_size);
    return 0;
}

int64_t TFileReader::CurrentSize() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

int64_t TFileReader::ReadAt(void* buffer, size_t length, int64_t offset) const {
    if (fd_ < 0) return -1;
    size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd_, static_cast<char*>(buffer) + done, length - done,
                            off_t(offset + int64_t(done)));
        if (got < 0) {
            if (errno == EINTR) continue;
            // The open was non-blocking for FIFOs' sake; a file system that honours that for
            // regular files gets a blocking descriptor instead. Not so a file that claimed to
            // be empty: that is a kernel stream, which may never deliver.
            if (errno == EAGAIN && sizeAtOpen_ > 0 &&
                fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) == 0) {
                continue;
            }
            return -1;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    return int64_t(done);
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
