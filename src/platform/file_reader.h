// SPDX-License-Identifier: MIT
// Reading a file by offset without changing it: open read-only (close-on-exec, and without
// updating the access time where allowed), pread, close. A file may be opened by path or as an
// entry of a folder that is open already, which spares the walk along the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_time.h"

namespace twinfold {

// subpath ("" or ending with "/") and name as one path, in buffer; false when it does not fit.
bool JoinEntryPath(const char* subpath, const char* name, char* buffer, size_t size);

// What a file's status told when it was opened.
struct TFileStatus {
    int64_t Size = -1;  // -1: the status was not read
    uint64_t Device = 0;
    uint64_t Inode = 0;
    TFileTime LastWrite;
};

// An open file, small enough to be kept for each of a million files of a comparison: the
// descriptor and what reading needs of its status.
class TFileReader {
public:
    TFileReader() = default;
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;
    TFileReader(TFileReader&& other) noexcept { *this = std::move(other); }
    TFileReader& operator=(TFileReader&& other) noexcept;
    ~TFileReader() { Close(); }

    // Opens a regular file; anything else (folder, FIFO, device, socket) is refused without
    // blocking. Returns 0 or the reason (errno; EMFILE and ENFILE when out of descriptors,
    // EINVAL for a file that is not a regular one). status, if given, receives the status.
    int Open(const std::string& path, TFileStatus* status = nullptr);
    // Opens the entry name of the folder subpath ("" or ending with "/") below the folder open
    // at folderFd: the entry itself, reached through no symbolic link (O_NOFOLLOW, and
    // RESOLVE_NO_SYMLINKS along subpath); where a link stands, its target, and then its status
    // is always read. withStatus false leaves the status unread (status.Size -1), to save a
    // call where the caller learns it otherwise; the file may then be no regular file, and
    // reading it fails unless it is one (pread refuses FIFOs and folders, and only a
    // privileged user can put a device node in a folder).
    int OpenEntry(int folderFd, const char* subpath, const char* name, bool withStatus,
                  TFileStatus& status);
    bool IsOpen() const { return fd_ >= 0; }
    // Current size, or -1 when it cannot be learnt.
    int64_t CurrentSize() const;
    // Reads up to length bytes at offset, retrying short reads; returns the count read
    // (less than length only at the end of the file) or -1 on error. A file that was empty
    // at open and would block (a kernel stream such as /proc/kmsg) gives -1 instead. Once
    // endAfter bytes are in, a read that comes up short is taken for the end of the file, as
    // a regular file reads short only there, so that reading to the end costs no further read
    // that returns nothing.
    int64_t ReadAt(void* buffer, size_t length, int64_t offset, size_t endAfter = SIZE_MAX) const;
    // Whether the file had fewer blocks than its size needs when it was opened, so that it may
    // hold holes (false when its status was not read).
    bool MayHaveHoles() const { return mayHaveHoles_; }
    // Whether [offset, offset + length) lies in a hole (reads as zeros without being stored)
    // inside the file's current size. The range past the end of a file that shrank is no hole.
    bool IsHole(int64_t offset, size_t length) const;

    // Read-ahead: Random for a small first read of a file whose later bytes may never be
    // needed (a cold file then costs what is read, not the kernel's read-ahead window);
    // Sequential once the file is being read on.
    enum class TAccess { Random, Sequential };
    void Advise(TAccess access) const;
    void Close();
    // Takes over a descriptor opened elsewhere on a file, its status unread (as OpenEntry
    // without status); ReadStatus reads it later, as an opening with status does.
    void TakeOver(int fd) {
        TFileStatus unread;
        Adopt(fd, false, unread);
    }
    int ReadStatus(TFileStatus& status);
    // Gives the descriptor up without closing it (-1 when none is open): the caller closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    enum class TEmptiness : uint8_t { Unknown, Empty, NotEmpty };

    // Takes the opened descriptor over, reading its status into status when withStatus; 0 or
    // errno.
    int Adopt(int fd, bool withStatus, TFileStatus& status);
    bool BlocksSafely() const;

    int fd_ = -1;
    TEmptiness emptiness_ = TEmptiness::Unknown;  // at open
    bool mayHaveHoles_ = false;
};

}  // namespace twinfold
