// SPDX-License-Identifier: MIT
// The files that a comparison keeps open between their chunks, counted for all its tasks at
// once, so that the process stays below its open-file limit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace twinfold {

class TOpenFileBudget {
public:
    // What the open-file limit leaves after the descriptors open now, a reserve for the rest
    // of the program (the window, a deletion, the walk of the next search) and one opening
    // per worker for a file that is read and closed at once.
    static size_t FromLimit(size_t workers);
    // The same for a process that has open descriptors open now: counting them in /proc
    // takes milliseconds once a walk holds thousands of folders.
    static size_t FromLimit(size_t workers, size_t open);

    explicit TOpenFileBudget(size_t files) : limit_(files) {}
    TOpenFileBudget(const TOpenFileBudget&) = delete;
    TOpenFileBudget& operator=(const TOpenFileBudget&) = delete;

    // Takes a place for a file kept open; false when none is left.
    bool TryKeep();
    // Gives back the place of a kept file that has been closed.
    void Release();
    // An opening met EMFILE or ENFILE: from now on at most half of the files kept now.
    void Shrink();

    // Called after any file of the comparison is closed, kept or not.
    void Closed();
    // How many files have been closed so far.
    uint64_t Closings() const { return closings_.load(std::memory_order_acquire); }
    // Waits until a file is closed after Closings() gave seen, or the timeout passes: for an
    // opening that found no descriptor free and has closed its own kept files already.
    void WaitForClose(uint64_t seen, std::chrono::milliseconds timeout);

private:
    std::atomic<size_t> limit_;
    std::atomic<size_t> kept_{0};
    std::atomic<uint64_t> closings_{0};
    std::atomic<int> waiting_{0};
    std::mutex mutex_;
    std::condition_variable closed_;
};

}  // namespace twinfold
