// SPDX-License-Identifier: MIT
// A few helper threads that share the iterations of a loop with the calling thread; for short
// loops of system calls (the status of a folder's entries), reused from loop to loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/task_arena.h"

namespace twinfold {

class TParallelFor {
public:
    // helperCount threads besides the caller; loops shorter than minimumParallel run on the
    // caller alone.
    TParallelFor(size_t helperCount, size_t minimumParallel);
    TParallelFor(const TParallelFor&) = delete;
    TParallelFor& operator=(const TParallelFor&) = delete;
    ~TParallelFor();

    // Runs body(i) for every i below count and returns when all have run. body must not
    // throw. Called from one thread at a time.
    void Run(size_t count, const std::function<void(size_t)>& body);

private:
    void HelperLoop();
    void Work();

    size_t minimumParallel_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(size_t)>* body_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    std::atomic<uint64_t> generation_{0};
    size_t busy_ = 0;
    bool quit_ = false;
};

}  // namespace twinfold
