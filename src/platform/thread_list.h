// SPDX-License-Identifier: MIT
// A value guarded by one lock, reached only through the guard that LockList returns, so the
// lock is released on every path by construction.
#pragma once

#include <mutex>

namespace twinfold {

template <class T>
class TThreadList {
public:
    // Holds the lock for as long as it lives; gives access to the guarded value.
    class TGuard {
    public:
        TGuard(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    TGuard LockList() { return TGuard(mutex_, value_); }

private:
    std::mutex mutex_;
    T value_{};
};

}  // namespace twinfold
