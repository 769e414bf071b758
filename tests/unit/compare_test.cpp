// SPDX-License-Identifier: MIT
// Grouping of identical files: group membership, numbering, CRCs, chunk boundaries, files that
// changed, runs larger than the open-file bound.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content_compare.h"
#include "support/crc32.h"
#include "unit/search_fixture.h"
#include "common/temp_tree.h"

namespace twinfold {
namespace {

using testing::RunSearch;
using testing::TTempTree;

struct TRecordView {
    std::string name;
    int32_t group;
    uint32_t crc;
};

// Names, groups and CRCs in the search list's order (size, then name).
std::vector<TRecordView> Records(TFindUtility& search) {
    std::vector<TRecordView> out;
    auto records = search.FFileList.LockList();
    for (const TFileItem* item : records) {
        out.push_back({item->Name, item->Group, item->Group != 0 ? item->Crc : 0});
    }
    return out;
}

std::vector<int32_t> Groups(TFindUtility& search) {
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

TEST(CompareTest, DifferenceAtAnyPositionAroundChunkBordersIsFound) {
    const int64_t sizes[] = {200000, 200001, int64_t(kCompareChunkSize),
                             int64_t(kCompareChunkSize) + 1, 2 * int64_t(kCompareChunkSize) + 7};
    for (int64_t size : sizes) {
        TTempTree tree;
        const std::string base(size_t(size), 'q');
        std::set<int64_t> differing = {0, size / 2, size - 1, 199999};
        if (size > int64_t(kCompareChunkSize)) differing.insert(int64_t(kCompareChunkSize));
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
    auto search = RunSearch({tree.Root()}, "", [](TFindUtility& s) {
        s.FOnCompare = [](TFindUtility& sender, const std::string&, const std::string&) {
            sender.Terminate();
        };
    });
    EXPECT_TRUE(search->FAborted);
    EXPECT_EQ(Groups(*search), (std::vector<int32_t>{0, 0, 0, 0}));
}

class ComparerTest : public ::testing::Test {
protected:
    std::vector<TIdenticalSet> Find(const std::vector<std::string>& paths, int64_t size) {
        TContentComparer comparer(nullptr, &bytes);
        return comparer.FindIdentical(
            paths.size(), [&](size_t i) { return paths[i]; }, size);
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
    auto sets = Find(paths, 10);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Members, (std::vector<size_t>{0, 1}));
}

TEST_F(ComparerTest, FileReplacedBetweenChunksIsNoDuplicate) {
    const std::string twin(kCompareChunkSize + 10, 't');
    std::string swapped = twin;
    swapped[0] = 's';  // differs in the first chunk only
    const std::vector<std::string> paths = {tree.Write("a", twin), tree.Write("b", twin)};
    const std::string replacement = tree.Write("c", swapped);
    // No file stays open, so the second chunk opens each file again; by then "a" names
    // another file whose second chunk still fits.
    TContentComparer comparer(nullptr, &bytes, 0);
    int opened = 0;
    auto sets = comparer.FindIdentical(
        2, [&](size_t i) { return i == 0 && opened++ > 0 ? replacement : paths[i]; },
        int64_t(twin.size()));
    EXPECT_TRUE(sets.empty());
}

TEST_F(ComparerTest, LargeRunsWithManyDistinctChunksKeepAllGroups) {
    // More files than may stay open, and more distinct first chunks than are kept in memory,
    // so that files are reopened per chunk and chunks are read again for the check.
    const size_t count = kMaxOpenFiles + 44;
    const size_t size = kCompareChunkSize + 3;
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) {
        // 100 classes in the first chunk, each split in two by the last byte.
        std::string content(size, 'a');
        content[0] = char(i % 100);
        content[size - 1] = char(i % 3 == 0);
        paths.push_back(tree.Write("f" + std::to_string(i), content));
    }
    auto sets = Find(paths, int64_t(size));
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
    std::vector<std::vector<size_t>> got;
    for (const TIdenticalSet& set : sets) got.push_back(set.Members);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(expected.empty());
}

}  // namespace
}  // namespace twinfold
