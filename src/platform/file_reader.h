// SPDX-License-Identifier: MIT
// Reading a file by offset without changing it: open read-only (close-on-exec, and without
// updating the access time where allowed), pread, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/filetime.h"

namespace twinfold {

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
    // EINVAL for a file that is not a regular one).
    int Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // The size, the identity (device, inode) and the last-write time when the file was opened.
    int64_t SizeAtOpen() const { return sizeAtOpen_; }
    uint64_t Device() const { return device_; }
    uint64_t Inode() const { return inode_; }
    FILETIME LastWriteAtOpen() const { return lastWrite_; }
    // Current size, or -1 when it cannot be learnt.
    int64_t CurrentSize() const;
    // Reads up to length bytes at offset, retrying short reads; returns the count read
    // (less than length only at the end of the file) or -1 on error. A file that was empty
    // at open and would block (a kernel stream such as /proc/kmsg) gives -1 instead.
    int64_t ReadAt(void* buffer, size_t length, int64_t offset) const;
    // Whether [offset, offset + length) lies in a hole (reads as zeros without being stored)
    // inside the file's current size. The range past the end of a file that shrank is no hole.
    bool IsHole(int64_t offset, size_t length) const;

    // Read-ahead: Random for a small first read of a file whose later bytes may never be
    // needed (a cold file then costs what is read, not the kernel's read-ahead window);
    // Sequential once the file is being read on.
    enum class TAccess { Random, Sequential };
    void Advise(TAccess access) const;
    void Close();

private:
    int fd_ = -1;
    int64_t sizeAtOpen_ = -1;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    FILETIME lastWrite_;
    bool mayHaveHoles_ = false;
};

}  // namespace twinfold
