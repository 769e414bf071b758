// SPDX-License-Identifier: MIT
// Reading a file by offset without changing it: open read-only (close-on-exec, and without
// updating the access time where allowed), pread, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace twinfold {

class TFileReader {
public:
    TFileReader() = default;
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;
    TFileReader(TFileReader&& other) noexcept : fd_(other.fd_), mayHaveHoles_(other.mayHaveHoles_) {
        other.fd_ = -1;
    }
    TFileReader& operator=(TFileReader&& other) noexcept;
    ~TFileReader() { Close(); }

    // Opens a regular file; anything else (folder, FIFO, device, socket) is refused without
    // blocking.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // The size and the identity (device, inode) when the file was opened.
    int64_t SizeAtOpen() const { return sizeAtOpen_; }
    uint64_t Device() const { return device_; }
    uint64_t Inode() const { return inode_; }
    // Current size, or -1 when it cannot be learnt.
    int64_t CurrentSize() const;
    // Reads up to length bytes at offset, retrying short reads; returns the count read
    // (less than length only at the end of the file) or -1 on error.
    int64_t ReadAt(void* buffer, size_t length, int64_t offset) const;
    // Whether the file has fewer blocks than its size needs, so that it may hold holes.
    bool MayHaveHoles() const { return mayHaveHoles_; }
    // Whether [offset, offset + length) lies in a hole (reads as zeros without being stored).
    bool IsHole(int64_t offset, size_t length) const;
    void Close();

private:
    int fd_ = -1;
    int64_t sizeAtOpen_ = -1;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    bool mayHaveHoles_ = false;
};

}  // namespace twinfold
