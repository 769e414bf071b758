// SPDX-License-Identifier: MIT
// The helpers spin briefly, then sleep, between loops; each loop wakes them, and the caller
// waits until every helper has seen the loop end, so that none can run into the next body.
#include "platform/parallel_for.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace twinfold {
namespace {

constexpr int kSpins = 20000;  // a fraction of a millisecond

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

TParallelFor::TParallelFor(size_t helperCount, size_t minimumParallel)
    : minimumParallel_(minimumParallel) {
    try {
        for (size_t i = 0; i < helperCount; ++i) helpers_.emplace_back([this] { HelperLoop(); });
    } catch (const std::system_error&) {
        // Fewer helpers than wished: the loops still run, with those there are.
    }
}

TParallelFor::~TParallelFor() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void TParallelFor::Run(size_t count, const std::function<void(size_t)>& body) {
    if (helpers_.empty() || count < minimumParallel_) {
        for (size_t i = 0; i < count; ++i) body(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        body_ = &body;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        busy_ = helpers_.size();
        ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    body_ = nullptr;
}

void TParallelFor::Work() {
    for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) (*body_)(i);
}

void TParallelFor::HelperLoop() {
    uint64_t seen = 0;
    for (;;) {
        // Loops come in quick succession (one per folder); a short spin saves the sleep and
        // wake-up that would cost more than the loop itself.
        for (int spin = 0; spin < kSpins && generation_.load(std::memory_order_acquire) == seen;
             ++spin) {
            CpuRelax();
        }
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
        }
        Work();
        std::lock_guard lock(mutex_);
        if (--busy_ == 0) done_.notify_one();
    }
}

}  // namespace twinfold
