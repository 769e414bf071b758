// SPDX-License-Identifier: MIT
// Counting kept files with atomics; the lock is taken only while an opening waits.
#include "engine/open_file_budget.h"

#include <algorithm>

#include "platform/open_file_limit.h"

namespace twinfold {
namespace {

constexpr size_t kReserve = 64;

}  // namespace

size_t TOpenFileBudget::FromLimit(size_t workers) {
    const long open = OpenDescriptorCount();
    return FromLimit(workers, open < 0 ? kReserve : size_t(open));
}

size_t TOpenFileBudget::FromLimit(size_t workers, size_t open) {
    // Beyond the planned descriptors the table would have to grow while threads run.
    const size_t limit = std::min(OpenFileLimit(), kPlannedDescriptors);
    const size_t used = open + kReserve + 2 * workers;
    return limit > used ? limit - used : 0;
}

bool TOpenFileBudget::TryKeep() {
    size_t kept = kept_.load(std::memory_order_relaxed);
    do {
        if (kept >= limit_.load(std::memory_order_relaxed)) return false;
    } while (!kept_.compare_exchange_weak(kept, kept + 1, std::memory_order_relaxed));
    return true;
}

void TOpenFileBudget::Release() { kept_.fetch_sub(1, std::memory_order_relaxed); }

void TOpenFileBudget::Shrink() {
    const size_t half = kept_.load(std::memory_order_relaxed) / 2;
    size_t limit = limit_.load(std::memory_order_relaxed);
    while (half < limit && !limit_.compare_exchange_weak(limit, half)) {
    }
}

void TOpenFileBudget::Closed() {
    closings_.fetch_add(1, std::memory_order_seq_cst);
    if (waiting_.load(std::memory_order_seq_cst) == 0) return;
    // Taking the lock orders this wake-up after a waiter's check of closings_.
    { std::lock_guard lock(mutex_); }
    closed_.notify_all();
}

void TOpenFileBudget::WaitForClose(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    waiting_.fetch_add(1, std::memory_order_seq_cst);
    closed_.wait_for(lock, timeout, [&] { return Closings() != seen; });
    waiting_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace twinfold
