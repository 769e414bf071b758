// SPDX-License-Identifier: MIT
// File descriptors owned by one object at a time.
#pragma once

#include <string_view>

namespace twinfold {

// An owned file descriptor, closed when destroyed.
class TDescriptor {
public:
    TDescriptor() = default;
    explicit TDescriptor(int fd) : fd_(fd) {}
    TDescriptor(TDescriptor&& other) noexcept : fd_(other.Release()) {}
    TDescriptor& operator=(TDescriptor&& other) noexcept;
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();

private:
    int fd_ = -1;
};

// Writes all of data, again after an interruption; false with errno set when it fails
// (ENOSPC where the file takes no more).
bool WriteAll(int fd, std::string_view data);

}  // namespace twinfold
