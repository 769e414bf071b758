// SPDX-License-Identifier: MIT
// The helper threads of TParallelFor: every index once per loop, loop after loop.
#include "platform/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace twinfold {
namespace {

// Runs loops of changing length on a pool and counts how often an index was executed, then checks
// that a short loop does not leave the calling thread.
TEST(ParallelForTest, EveryIndexRunsOncePerLoopAcrossManyLoops) {
    TParallelFor pool(3, 8);
    std::vector<std::atomic<int>> hits(300);
    for (int loop = 0; loop < 2000; ++loop) {
        const size_t count = size_t(loop % 300);
        pool.Run(count, [&](size_t i) { hits[i].fetch_add(1); });
        for (size_t i = 0; i < hits.size(); ++i) {
            // exchange reads the counter and clears it for the next loop; indexes from count
            // upward must still be zero.
            ASSERT_EQ(hits[i].exchange(0), i < count ? 1 : 0) << loop << " " << i;
        }
    }
}

TEST(ParallelForTest, ShortLoopsStayOnTheCaller) {
    TParallelFor pool(3, 8);
    // Seven is one less than the pool's second argument.
    std::vector<std::thread::id> ran(7);
    pool.Run(ran.size(), [&](size_t i) { ran[i] = std::this_thread::get_id(); });
    for (const std::thread::id& id : ran) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace twinfold
