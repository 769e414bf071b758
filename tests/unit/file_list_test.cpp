// SPDX-License-Identifier: MIT
// Order of the file list: by size then name (or name alone), ties newest first, whenever read;
// one record per file identity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/find_utility.h"
#include "platform/name_collation.h"

namespace twinfold {
namespace {

class FileListTest : public ::testing::Test {
protected:
    void Add(const std::string& folder, const std::string& name, int64_t size, uint64_t inode = 0) {
        TFileItem item;
        item.Folder = list.AddFolder(folder);
        item.Name = name;
        item.Size = size;
        item.Device = 1;
        item.Inode = inode;
        list.InsertSorted(std::move(item));
    }
    std::vector<std::string> Read() {
        std::vector<std::string> out;
        auto records = list.LockList();
        for (const TFileItem* item : records) out.push_back(item->FullName());
        return out;
    }
    TUpThreadList list;
};

TEST_F(FileListTest, OrdersBySizeThenNameWithTiesNewestFirst) {
    EXPECT_TRUE(Read().empty());
    Add("/a/", "m.txt", 10);
    Add("/a/", "REPORT.TXT", 10);
    Add("/b/", "z.txt", 5);
    Add("/c/", "report.txt", 10);         // ties with REPORT.TXT: stands in front of it
    Add("/d/", "m.txt", 10);              // same name in another folder: in front of /a/m.txt
    Add("/e/", "big", int64_t(1) << 32);  // all 64 bits count
    Add("/e/", "small", (int64_t(1) << 32) - 1);
    EXPECT_EQ(Read(), (std::vector<std::string>{"/b/z.txt", "/d/m.txt", "/a/m.txt", "/c/report.txt",
                                                "/a/REPORT.TXT", "/e/small", "/e/big"}));
    // Inserting after a read keeps the same order as inserting all along.
    Add("/f/", "a", 10);
    Add("/f/", "M.TXT", 10);
    Add("/f/", "0", 0);
    EXPECT_EQ(Read(), (std::vector<std::string>{"/f/0", "/b/z.txt", "/f/a", "/f/M.TXT", "/d/m.txt",
                                                "/a/m.txt", "/c/report.txt", "/a/REPORT.TXT",
                                                "/e/small", "/e/big"}));
}

TEST_F(FileListTest, ByNameIgnoresSizes) {
    list.SortOrder = SortByName;
    Add("/1/", "b", 1);
    Add("/2/", "A", 300);
    Add("/3/", "a", 2);
    Add("/4/", "B", 0);
    // Many equal-size names take the sort-key path; the order must not change with it.
    for (int i = 0; i < 40; ++i) Add("/x/", "c" + std::to_string(i % 4), 7);
    std::vector<std::string> order = Read();
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
              (std::vector<std::string>{"/3/a", "/2/A", "/4/B", "/1/b"}));
}

TEST_F(FileListTest, KeepsOneRecordPerIdentityTheFirstInserted) {
    Add("/first/", "x", 3, 42);
    Add("/other/", "y", 3, 43);
    Add("/second/", "x", 3, 42);
    Add("/unknown/", "x", 3, 0);  // identity not known: never merged
    Add("/unknown2/", "x", 3, 0);
    EXPECT_EQ(Read(),
              (std::vector<std::string>{"/unknown2/x", "/unknown/x", "/first/x", "/other/y"}));
}

TEST(NameCollationTest, IgnoresCaseAndSurvivesInvalidBytes) {
    EXPECT_EQ(CompareNames("report.txt", "REPORT.TXT"), 0);
    EXPECT_LT(CompareNames("A.txt", "b.txt"), 0);
    EXPECT_LT(CompareNames("a", "ab"), 0);
    EXPECT_NE(CompareNames("e", "é"), 0);  // accents count
    const std::string bad = "\xff\xfe";
    EXPECT_EQ(CompareNames(bad, bad), 0);
    EXPECT_EQ(NameSortKey(bad), NameSortKey(bad));
    EXPECT_LT(NameSortKey("A.txt"), NameSortKey("b.txt"));
    EXPECT_EQ(NameSortKey("x.TXT"), NameSortKey("X.txt"));
}

}  // namespace
}  // namespace twinfold
