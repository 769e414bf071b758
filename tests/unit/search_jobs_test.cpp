// SPDX-License-Identifier: MIT
// Requests in flight: which file systems count as remote, how many jobs a search takes, the
// wider arena that holds them, and a search that gives the same groups whatever the number.
#include "engine/search_jobs.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/temp_tree.h"
#include "platform/remote_file_system.h"
#include "platform/task_arena.h"
#include "unit/search_fixture.h"

namespace twinfold {
namespace {

using testing::DisplayedGroups;
using testing::RunSearch;
using testing::TTempTree;

// Checks the choice of a search's job count from the bottom up: the file system type, the place,
// the number of jobs, the arena with that many slots, and last whole searches over one tree. The
// first two tests are tables of inputs and expected answers. The arena test proves real
// concurrency with tasks that wait for one another, and the last compares displayed groups across
// job counts.
TEST(SearchJobsTest, RemoteFileSystemsByTheirType) {
    struct TCase {
        int64_t type;
        bool remote;
        const char* name;
    };
    for (const TCase& c :
         {TCase{0x6969, true, "nfs"}, TCase{0xFF534D42, true, "cifs"},
          TCase{0xFE534D42, true, "smb2"}, TCase{0x517B, true, "smb"},
          TCase{0x65735546, true, "fuse"}, TCase{0x01021997, true, "9p"},
          TCase{0x00C36400, true, "ceph"}, TCase{0x6B414653, true, "afs"},
          // f_type as a sign-extended word, as some architectures give it
          TCase{int64_t(int32_t(0xFF534D42)), true, "cifs, signed"}, TCase{0xEF53, false, "ext4"},
          TCase{0x01021994, false, "tmpfs"}, TCase{0x9123683E, false, "btrfs"},
          TCase{0x58465342, false, "xfs"}, TCase{0x9FA0, false, "proc"}, TCase{0, false, "none"}}) {
        EXPECT_EQ(IsRemoteFileSystemType(c.type), c.remote) << c.name;
    }
    TTempTree tree;
    EXPECT_FALSE(IsOnRemoteFileSystem(tree.Root()));  // the test's own disk
    // A path that names nothing counts as local, so a missing place alone does not raise the
    // number of jobs.
    EXPECT_FALSE(IsOnRemoteFileSystem(""));
    EXPECT_FALSE(IsOnRemoteFileSystem(tree.Path("missing/")));
    EXPECT_FALSE(AnyPlaceRemote({tree.Root(), "", "/proc/"}));
}

TEST(SearchJobsTest, JobsFromTheChoiceAndThePlaces) {
    struct TCase {
        int jobs;
        bool remote;
        size_t processors;
        size_t expected;
    };
    // A choice of 0 leaves the number to the places: local ones keep 0, remote ones get
    // kRemoteJobs or, with 200 processors, 200. A choice above 0 stands whatever the place, up to
    // kMaxJobs.
    for (const TCase& c :
         {TCase{0, false, 15, 0}, TCase{0, true, 15, kRemoteJobs}, TCase{0, true, 2, kRemoteJobs},
          TCase{0, true, 200, 200}, TCase{1, false, 15, 1}, TCase{1, true, 15, 1},
          TCase{8, true, 2, 8}, TCase{kMaxJobs + 5, false, 2, size_t(kMaxJobs)}}) {
        EXPECT_EQ(SearchJobs(c.jobs, c.remote, c.processors), c.expected)
            << c.jobs << " " << c.remote << " " << c.processors;
    }
}

// Every one of more tasks than processors waits until all are under way: they finish only
// if the arena runs that many at once. Nested work of its workers stays in it.
TEST(SearchJobsTest, RequestArenaRunsMoreBlockingTasksThanProcessors) {
    // Eight above the processor count, so an arena with one slot per processor could not have all
    // the tasks under way together.
    const size_t jobs = UsableProcessorCount() + 8;
    // Read before the request arena exists, as the value that must be back once it is gone.
    const int programSlots = ProgramArena().max_concurrency();
    {
        TRequestArena arena(jobs);
        ASSERT_EQ(size_t(arena.Concurrency()), jobs);
        EXPECT_EQ(&ProgramArena(), &ProgramArena());
        EXPECT_EQ(ProgramArena().max_concurrency(), int(jobs));
        EXPECT_EQ(ParallelWorkers(), jobs);
        std::atomic<size_t> begun{0}, nestedInArena{0};
        std::atomic<bool> allAtOnce{true};
        RunIsolated([&] {
            tbb::task_group group;
            for (size_t i = 0; i < jobs; ++i) {
                group.run([&] {
                    begun.fetch_add(1);
                    // Turns an arena that is too narrow into a failed expectation after 20
                    // seconds; without it the tasks would wait for each other forever.
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (begun.load() < jobs) {
                        if (std::chrono::steady_clock::now() > deadline) {
                            allAtOnce = false;
                            break;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    RunIsolated([&] {
                        if (tbb::this_task_arena::max_concurrency() == int(jobs))
                            nestedInArena.fetch_add(1);
                    });
                });
            }
            // The waiting thread runs tasks as well and fills one of the slots.
            group.wait();
        });
        EXPECT_TRUE(allAtOnce.load());
        EXPECT_EQ(nestedInArena.load(), jobs);
        // Another thread keeps the program's arena.
        std::thread other([&] { EXPECT_EQ(ProgramArena().max_concurrency(), programSlots); });
        // Joined inside the block, so the other thread looks while the request arena still exists.
        other.join();
    }
    EXPECT_EQ(ProgramArena().max_concurrency(), programSlots);
    EXPECT_EQ(ParallelWorkers(), UsableProcessorCount());
}

TEST(SearchJobsTest, GroupsDoNotDependOnTheJobs) {
    TTempTree tree;
    for (int i = 0; i < 60; ++i) {
        // The text repeats every 28 files, the product of 7 and 4: files 0, 28 and 56 are equal
        // and lie in different folders. Files 0 and 4 share the size of 9 bytes but differ in the
        // digit, so size alone cannot group them.
        const std::string content =
            "content " + std::to_string(i % 7) + std::string(size_t(i % 4) * 3000, '+');
        tree.Write(
            "d" + std::to_string(i % 5) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i),
            content);
    }
    const auto expected = DisplayedGroups(*RunSearch({tree.Root()}));
    // Without this, searches that find nothing would agree with each other and pass.
    EXPECT_FALSE(expected.empty());
    for (int jobs : {1, 3, 64}) {
        auto search =
            RunSearch({tree.Root()}, "", [&](TSearchRequest& r, TSearchEvents&) { r.Jobs = jobs; });
        EXPECT_EQ(DisplayedGroups(*search), expected) << jobs;
    }
}

}  // namespace
}  // namespace twinfold
