// SPDX-License-Identifier: MIT
// Grouping of identical files: group membership, numbering, CRCs, chunk boundaries, large
// classes read in batches, few files read side by side, a pause while many workers announce.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/temp_tree.h"
#include "engine/content_compare.h"
#include "platform/task_arena.h"
#include "support/crc32.h"
#include "unit/search_fixture.h"

namespace twinfold {
namespace {

using testing::DisplayedGroups;
using testing::RunSearch;
using testing::TTempTree;

struct TRecordView {
    std::string name;
    int32_t group;
    uint32_t crc;
};

// Names, groups and CRCs in the search list's order (size, then name).
std::vector<TRecordView> Records(TSearchThread& search) {
    std::vector<TRecordView> out;
    auto records = search.FileList().LockList();
    for (const TFileRecord* item : records) {
        out.push_back({item->Name, item->Group, item->Group != 0 ? item->Crc : 0});
    }
    return out;
}

std::vector<int32_t> Groups(TSearchThread& search) {
    std::vector<int32_t> groups;
    for (const TRecordView& r : Records(search)) groups.push_back(r.group);
    return groups;
}

TEST(CompareTest, GroupsAndNumbersAsTheListOrders) {
    TTempTree tree;
    // Size 3: x = y = z.  Size 4: x4 = z4, y4 alone.  Size 5: a = c, b = d.  Size 6: alone.
    tree.Write("x", "abc");
    tree.Write("y", "abc");
    tree.Write("z", "abc");
    tree.Write("x4", "1234");
    tree.Write("y4", "9999");
    tree.Write("z4", "1234");
    tree.Write("a5", "AAAAA");
    tree.Write("b5", "BBBBB");
    tree.Write("c5", "AAAAA");
    tree.Write("d5", "BBBBB");
    tree.Write("six", "666666");
    auto search = RunSearch({tree.Root()});
    EXPECT_EQ(Groups(*search), (std::vector<int32_t>{1, 1, 1, 2, 0, 2, 3, 4, 3, 4, 0}));
    auto records = Records(*search);
    EXPECT_EQ(records[0].crc, 0x352441C2u);
    EXPECT_EQ(records[2].crc, 0x352441C2u);
    EXPECT_EQ(records[3].crc, records[5].crc);
    EXPECT_NE(records[6].crc, records[7].crc);
}

TEST(CompareTest, EmptyFilesFormOneGroupWithCrcZero) {
    TTempTree tree;
    tree.Write("e1", "");
    tree.Write("sub/e2", "");
    tree.Write("sub/e3", "");
    tree.Write("one", "1");
    auto search = RunSearch({tree.Root()});
    EXPECT_EQ(Groups(*search), (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(Records(*search)[0].crc, 0u);
}

// Around the borders of the default chunks: the first read, the doubled chunks, the largest.
TEST(CompareTest, DifferenceAtAnyPositionAroundChunkBordersIsFound) {
    const TReadSizes sizes;
    const int64_t probe = int64_t(sizes.Probe), largest = int64_t(sizes.LargestChunk);
    const int64_t lengths[] = {probe, probe + 1, 4 * probe + 1, 2 * largest + 7};
    for (int64_t size : lengths) {
        TTempTree tree;
        const std::string base(size_t(size), 'q');
        std::set<int64_t> differing = {0, probe - 1, size / 2, size - 1};
        if (size > probe) differing.insert(probe);
        if (size > 2 * largest) differing.insert({largest - 1, 2 * largest});
        const std::vector<int64_t> positions(differing.begin(), differing.end());
        tree.Write("a-equal", base);
        tree.Write("b-equal", base);
        for (size_t i = 0; i < positions.size(); ++i) {
            std::string changed = base;
            changed[size_t(positions[i])] = 'Z';
            tree.Write("c-differs-" + std::to_string(i), changed);
        }
        auto search = RunSearch({tree.Root()});
        std::vector<int32_t> expected(positions.size() + 2, 0);
        expected[0] = expected[1] = 1;
        EXPECT_EQ(Groups(*search), expected) << size;
        EXPECT_EQ(Records(*search)[0].crc, FastCrc32(0, base.data(), base.size()));
    }
}

TEST(CompareTest, FilesOverFourGibibytesAreComparedWhole) {
    TTempTree tree;
    const int64_t size = (int64_t(1) << 32) + 3;
    tree.WriteSparse("a", size, 'x');
    tree.WriteSparse("b", size, 'x');
    tree.WriteSparse("c", size, 'y');
    tree.WriteSparse("small", 5, 'x');
    auto search = RunSearch({tree.Root()});
    EXPECT_EQ(Groups(*search), (std::vector<int32_t>{0, 1, 1, 0}));
}

TEST(CompareTest, StopDuringComparisonAborts) {
    TTempTree tree;
    for (int i = 0; i < 4; ++i) tree.Write("f" + std::to_string(i), "twin");
    auto search = RunSearch({tree.Root()}, "", [](TSearchRequest&, TSearchEvents& e) {
        e.Compare = [](TSearchThread& sender, const std::string&, const std::string&) {
            sender.Terminate();
        };
    });
    EXPECT_TRUE(search->Aborted());
    EXPECT_EQ(Groups(*search), (std::vector<int32_t>{0, 0, 0, 0}));
}

// Many workers announce their files while the search is paused: those waiting in the
// announcement and those halted at a stop check all go on after Continue.
TEST(CompareTest, PauseWhileManyWorkersAnnounceEndsWithAllGroups) {
    TTempTree tree;
    const std::string twin(3 * TReadSizes().Probe + 5, 't');
    for (int i = 0; i < 64; ++i) tree.Write("f" + std::to_string(i), twin);
    std::thread resumer;
    int announced = 0;
    auto search = RunSearch({tree.Root()}, "", [&](TSearchRequest&, TSearchEvents& e) {
        e.Compare = [&](TSearchThread& sender, const std::string&, const std::string&) {
            if (announced++ != 0) return;
            sender.Pause();
            resumer = std::thread([&sender] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                sender.Continue();
            });
        };
    });
    resumer.join();
    EXPECT_FALSE(search->Aborted());
    EXPECT_EQ(announced, 63);
    ASSERT_EQ(DisplayedGroups(*search).size(), 1u);
    EXPECT_EQ(DisplayedGroups(*search)[0].size(), 64u);
}

// A file whose identity the comparison learns from its first opening.
TCandidateFile Unrecorded(const std::string& path) {
    TCandidateFile file;
    file.Path = path;
    return file;
}

class ComparerTest : public ::testing::Test {
protected:
    std::vector<TIdenticalSet> Find(const std::vector<std::string>& paths, int64_t size,
                                    TReadSizes sizes = {}, TOpenFileBudget* budget = nullptr) {
        TContentComparer comparer(nullptr, &bytes, budget, sizes);
        return comparer.FindIdentical(
            paths.size(), [&](size_t i) { return Unrecorded(paths[i]); }, size);
    }
    static std::vector<std::vector<size_t>> Members(const std::vector<TIdenticalSet>& sets) {
        std::vector<std::vector<size_t>> members;
        for (const TIdenticalSet& set : sets) members.push_back(set.Members);
        return members;
    }
    std::atomic<uint64_t> bytes{0};
    TTempTree tree;
};

TEST_F(ComparerTest, FileWhoseSizeChangedIsNoDuplicate) {
    std::vector<std::string> paths = {tree.Write("a", "0123456789"), tree.Write("b", "0123456789")};
    EXPECT_TRUE(Find(paths, 9).empty());   // grew since it was recorded
    EXPECT_TRUE(Find(paths, 11).empty());  // shrank
    EXPECT_EQ(Find(paths, 10).size(), 1u);
    paths.push_back(tree.Path("vanished"));
    EXPECT_EQ(Members(Find(paths, 10)), (std::vector<std::vector<size_t>>{{0, 1}}));
}

TEST_F(ComparerTest, FileReplacedBetweenChunksIsNoDuplicate) {
    const TReadSizes sizes;
    const std::string twin(sizes.Probe + 10, 't');
    std::string swapped = twin;
    swapped[0] = 's';  // differs in the first chunk only
    const std::vector<std::string> paths = {tree.Write("a", twin), tree.Write("b", twin)};
    const std::string replacement = tree.Write("c", swapped);
    // No file stays open, so the second chunk opens each file again; by then "a" names
    // another file whose second chunk still fits.
    TOpenFileBudget none(0);
    TContentComparer comparer(nullptr, &bytes, &none);
    int opened = 0;
    auto sets = comparer.FindIdentical(
        2, [&](size_t i) { return Unrecorded(i == 0 && opened++ > 0 ? replacement : paths[i]); },
        int64_t(twin.size()));
    EXPECT_TRUE(sets.empty());
}

// Tiny chunks over small files, so that every position lies near a border: the first read,
// the doubled chunks and their pieces, the largest chunk, and the last one with its extra
// byte.
TEST_F(ComparerTest, TinyChunksFindEveryDifference) {
    TReadSizes sizes;
    sizes.Probe = 8;
    sizes.LargestChunk = 32;
    sizes.Piece = 8;  // chunks of several pieces, read as tasks of their own
    sizes.ParallelStep = 16;
    for (int64_t size : {1, 7, 8, 9, 33, 100}) {
        const std::string base(size_t(size), 'q');
        std::vector<std::string> paths = {tree.Write("a", base), tree.Write("b", base)};
        for (int64_t p = 0; p < size; ++p) {
            std::string changed = base;
            changed[size_t(p)] = 'Z';
            paths.push_back(tree.Write("c" + std::to_string(p), changed));
        }
        auto sets = Find(paths, size, sizes);
        EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{0, 1}})) << size;
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].Crc, FastCrc32(0, base.data(), base.size()));
    }
}

// Few files read side by side to their end: files that differ from the first in the same
// piece go on together from that piece, those that differ in different pieces are not equal;
// when the first file fails halfway, the others go on without it from where it failed.
TEST_F(ComparerTest, FilesReadSideBySideSplitWhereTheyDiffer) {
    TReadSizes sizes;
    sizes.Probe = 8;
    sizes.LargestChunk = 32;  // side by side from offset 8 on
    sizes.Piece = 8;
    const int64_t size = 200;
    const std::string base(size_t(size), 'q');
    auto changed = [&](std::vector<std::pair<size_t, char>> bytes) {
        std::string content = base;
        for (auto [at, byte] : bytes) content[at] = byte;
        return content;
    };
    const std::vector<std::string> contents = {
        changed({{120, 'p'}}),             // 0: the first file, equal to no other
        base,                              // 1
        changed({{50, 'c'}}),              // 2 = 4
        changed({{51, 'e'}}),              // 3: the same piece as 2 and 4, alone
        changed({{50, 'c'}}),              // 4
        base,                              // 5
        changed({{70, 'f'}}),              // 6: alone
        changed({{90, 'g'}, {199, 'h'}}),  // 7 = 8, from two pieces on
        changed({{90, 'g'}, {199, 'h'}}),  // 8
    };
    std::vector<std::string> paths;
    for (size_t i = 0; i < contents.size(); ++i)
        paths.push_back(tree.Write("f" + std::to_string(i), contents[i]));
    auto sets = Find(paths, size, sizes);
    EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{1, 5}, {2, 4}, {7, 8}}));
    for (const TIdenticalSet& set : sets) {
        const std::string& content = contents[set.Members[0]];
        EXPECT_EQ(set.Crc, FastCrc32(0, content.data(), content.size()));
    }

    // The first file shrinks while it is read; the others are equal. On one thread, so that
    // the stop checks before the shrink come in the order of the reads.
    const TRequestArena oneThread(1);
    for (int shrinkAt : {3, 6, 12}) {
        const std::vector<std::string> equal = {tree.Write("s0", base), tree.Write("s1", base),
                                                tree.Write("s2", base)};
        std::atomic<int> checks{0};
        TContentComparer comparer(
            [&] {
                if (++checks == shrinkAt) EXPECT_EQ(truncate(equal[0].c_str(), 60), 0);
                return false;
            },
            nullptr, nullptr, sizes);
        auto found = comparer.FindIdentical(
            3, [&](size_t i) { return Unrecorded(equal[i]); }, size);
        EXPECT_EQ(Members(found), (std::vector<std::vector<size_t>>{{1, 2}})) << shrinkAt;
    }
}

// A class larger than a step's memory is sieved by the CRC of its first chunk and read in
// batches; with few head chunks kept and few files kept open, heads are read again and files
// reopened for each chunk. The classes differ in the first chunk (the sieve parts them), or
// only after it (one class of all the files goes on in batches).
TEST_F(ComparerTest, LargeClassesReadInBatchesKeepAllGroups) {
    TReadSizes sizes;
    sizes.Probe = 64;
    sizes.LargestChunk = 256;
    sizes.StepMemory = 1024;
    sizes.ParallelStep = 512;
    sizes.KeptHeads = 8 * 64;
    const size_t count = 300, size = 1000;
    for (size_t classAt : {size_t(0), size_t(100)}) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < count; ++i) {
            // 100 classes, each split in two by the last byte.
            std::string content(size, 'a');
            content[classAt] = char(i % 100);
            content[size - 1] = char(i % 3 == 0);
            paths.push_back(tree.Write("f" + std::to_string(i), content));
        }
        std::vector<std::vector<size_t>> expected;
        std::vector<bool> used(count, false);
        auto key = [](size_t i) { return std::make_pair(i % 100, i % 3 == 0); };
        for (size_t i = 0; i < count; ++i) {
            if (used[i]) continue;
            std::vector<size_t> members = {i};
            for (size_t j = i + 1; j < count; ++j) {
                if (key(j) == key(i)) {
                    members.push_back(j);
                    used[j] = true;
                }
            }
            if (members.size() > 1) expected.push_back(members);
        }
        TOpenFileBudget few(10);
        EXPECT_EQ(Members(Find(paths, int64_t(size), sizes, &few)), expected) << classAt;
        EXPECT_FALSE(expected.empty());
    }
}

// Every file of 2,000 equal ones, read in parallel steps against the first file.
TEST_F(ComparerTest, ManyCopiesFormOneSetWithTheirCrc) {
    const std::string content(3 * TReadSizes().Probe + 17, 'c');
    std::vector<std::string> paths;
    for (int i = 0; i < 2000; ++i) paths.push_back(tree.Write(std::to_string(i), content));
    auto sets = Find(paths, int64_t(content.size()));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Members.size(), 2000u);
    EXPECT_EQ(sets[0].Crc, FastCrc32(0, content.data(), content.size()));
    EXPECT_EQ(bytes.load(), 2000 * content.size()) << "every byte read once";
}

}  // namespace
}  // namespace twinfold
