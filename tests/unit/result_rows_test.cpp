// SPDX-License-Identifier: MIT
// Display order of the results: groups at their first name, members by name, ties as the
// search list leaves them; and what the groups hold.
#include "engine/result_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace twinfold {
namespace {

// Records go into a file list through Add, and BuildResultRows turns the list into the rows that
// the tests compare. Add sets the group number directly, so no search or comparison of contents
// runs. Since the list sorts by size on insertion, the order of the Add calls matters just among
// files of equal size, where it stands for the order of the walk. SummarizeResults then works on
// the finished rows, not on the list.
class ResultRowsTest : public ::testing::Test {
protected:
    // Records are inserted in walk order; the list puts them in size order.
    void Add(const std::string& folder, const std::string& name, int64_t size, int32_t group,
             uint32_t crc = 0, bool isLink = false) {
        TFileRecord item;
        item.SetIsLink(isLink);
        // The record holds what AddFolder returns, so the folder has to be in the list before the
        // record is inserted.
        item.Folder = list.AddFolder(folder);
        item.Name = TFileName(name);
        item.Size = size;
        item.Group = group;
        item.Crc = crc;
        // The time is derived from the size to give rows a value that can be checked: size 3
        // becomes 21 ticks.
        item.LastWrite = TFileTime::FromTicks(uint64_t(size) * 7);
        list.InsertSorted(std::move(item));
    }
    // When data is given, it receives the group numbers of the rows in the same order as the paths
    // returned.
    std::vector<std::string> Shown(std::vector<int32_t>* data = nullptr) {
        std::vector<std::string> shown;
        for (const TResultRow& row : BuildResultRows(list)) {
            shown.push_back(row.Folder + row.Name);
            if (data != nullptr) data->push_back(row.Group);
        }
        return shown;
    }
    // Each test gets a fixture of its own and so starts with an empty list.
    TFileList list;
};

// Group 2 holds a.txt, the first name, so its rows come first and are numbered 1; the old group 1
// becomes 2. "alone" has group 0, which means no group, and gets no row.
TEST_F(ResultRowsTest, GroupsInNameOrderWithOrdinalsWithoutGaps) {
    Add("/p/", "e.txt", 20, 1);
    Add("/p/", "c.txt", 10, 2);
    Add("/p/", "alone", 30, 0);
    Add("/p/", "a.txt", 10, 2);
    Add("/p/", "d.txt", 20, 1);
    Add("/p/", "b.txt", 10, 2);
    std::vector<int32_t> data;
    EXPECT_EQ(Shown(&data), (std::vector<std::string>{"/p/a.txt", "/p/b.txt", "/p/c.txt",
                                                      "/p/d.txt", "/p/e.txt"}));
    EXPECT_EQ(data, (std::vector<int32_t>{1, 1, 1, 2, 2}));
}

TEST_F(ResultRowsTest, CaseIsIgnoredForTheOrder) {
    Add("/p/", "b.txt", 5, 1);
    Add("/p/", "A.txt", 5, 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"/p/A.txt", "/p/b.txt"}));
}

// Both groups begin with "x", so the name decides nothing and size 20 goes before size 10, against
// the order of group numbers and of insertion.
TEST_F(ResultRowsTest, EqualFirstNamesPutTheLargerFilesFirst) {
    Add("/small/", "x", 10, 1);
    Add("/small/", "y", 10, 1);
    Add("/big/", "x", 20, 2);
    Add("/big/", "z", 20, 2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"/big/x", "/big/z", "/small/x", "/small/y"}));
}

// "f", "F" and "f" count as equal, so folders 1, 2 and 3 keep the order in which they were added.
// "e" was added last and still leads, by its name.
TEST_F(ResultRowsTest, EqualNamesWithinAGroupStayInWalkOrder) {
    Add("/1/", "f", 3, 1);
    Add("/2/", "F", 3, 1);
    Add("/3/", "f", 3, 1);
    Add("/0/", "e", 3, 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"/0/e", "/1/f", "/2/F", "/3/f"}));
}

TEST_F(ResultRowsTest, RowsCarryTheRecordsFields) {
    Add("/q/", "abc", 3, 1, 0x352441C2u);
    Add("/r/", "abc", 3, 1, 0x352441C2u);
    Add("/q/", "empty1", 0, 2, 0);
    Add("/q/", "empty2", 0, 2, 0);
    std::vector<TResultRow> rows = BuildResultRows(list);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Folder, "/q/");
    EXPECT_EQ(rows[0].Name, "abc");
    EXPECT_EQ(rows[0].Size(), 3);
    EXPECT_EQ(rows[0].LastWrite(), TFileTime::FromTicks(21));
    EXPECT_EQ(rows[0].CrcText, "352441C2");
    // The CRC text has no leading zeros: 0 is a single "0", and 0x0000ABCD below is "ABCD".
    EXPECT_EQ(rows[2].CrcText, "0");
    EXPECT_EQ(rows[2].Group, 2);
    EXPECT_EQ(CrcToText(0x0000ABCDu), "ABCD");
}

// Every file of a group but one is a copy; a group of empty files holds no bytes, and a row
// that is a link frees none.
TEST_F(ResultRowsTest, SummaryCountsGroupsAndTheBytesOfTheCopies) {
    EXPECT_EQ(SummarizeResults({}), TResultSummary{});
    Add("/p/", "a", 3, 1);
    Add("/p/", "b", 3, 1);
    Add("/p/", "c", 3, 1);
    Add("/p/", "big1", int64_t(5) << 30, 2);
    Add("/p/", "big2", int64_t(5) << 30, 2);
    Add("/p/", "e1", 0, 3);
    Add("/p/", "e2", 0, 3);
    Add("/p/", "alone", 7, 0);
    Add("/p/", "l1", 9, 4);
    Add("/p/", "l2", 9, 4, 0, true);
    const std::vector<TResultRow> rows = BuildResultRows(list);
    // The three files of size 3 free two copies, 6 bytes, and the large pair frees one, 5 << 30,
    // which does not fit in 32 bits. The empty pair and the pair with the link add nothing to the
    // bytes but count as groups, which makes four.
    EXPECT_EQ(SummarizeResults(rows), (TResultSummary{4, 6 + (int64_t(5) << 30)}));
    ASSERT_EQ(rows.back().Name, "l2");
    EXPECT_TRUE(rows.back().IsLink);
    EXPECT_EQ(rows.back().FreedBytes(), 0);
    // The link still shows its size; it is the bytes freed that are zero.
    EXPECT_EQ(rows.back().Size(), 9);
}

}  // namespace
}  // namespace twinfold
