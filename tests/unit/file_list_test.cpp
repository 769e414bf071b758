// SPDX-License-Identifier: MIT
// Order of the file list: by size then name (or name alone), ties newest first, whenever read;
// one record per file identity.
#include "engine/file_list.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/name_order.h"
#include "platform/name_collation.h"

namespace twinfold {
namespace {

void AddTo(TFileList& list, const std::string& folder, const std::string& name, int64_t size,
           uint64_t inode = 0) {
    TFileRecord item;
    item.Folder = list.AddFolder(folder);
    item.Name = TFileName(name);
    item.Size = size;
    item.Device = 1;
    item.Inode = inode;
    list.InsertSorted(std::move(item));
}

std::vector<std::string> ReadFrom(TFileList& list) {
    std::vector<std::string> out;
    auto records = list.LockList();
    for (const TFileRecord* item : records) out.push_back(item->FullName());
    return out;
}

class FileListTest : public ::testing::Test {
protected:
    void Add(const std::string& folder, const std::string& name, int64_t size, uint64_t inode = 0) {
        AddTo(list, folder, name, size, inode);
    }
    std::vector<std::string> Read() { return ReadFrom(list); }
    TFileList list;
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
    list.SetSortOrder(SortByName);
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

// Whichever is inserted first: the file itself before a link to it, then fewer links to
// folders, then the shorter path, then byte order.
TEST_F(FileListTest, KeepsOneRecordPerIdentityByItsPreferredPath) {
    struct TReach {
        std::string folder, name;
        bool isLink = false;
        uint32_t folderLinks = 0;
    };
    const std::vector<std::pair<std::vector<TReach>, std::string>> cases = {
        {{{"/first/", "x"}, {"/second/", "x"}}, "/first/x"},
        {{{"/a/long/", "x"}, {"/b/", "x"}}, "/b/x"},
        {{{"/b/", "y"}, {"/a/", "y"}, {"/c/", "y"}}, "/a/y"},
        {{{"/z/", "f", true}, {"/much/longer/", "f"}}, "/much/longer/f"},
        {{{"/l/", "g", false, 1}, {"/real/", "g"}}, "/real/g"},
        {{{"/l/", "h", false, 1}, {"/a/", "h", true}}, "/l/h"},
    };
    for (size_t order = 0; order < 2; ++order) {
        TFileList reached;
        std::vector<std::string> expected;
        for (size_t c = 0; c < cases.size(); ++c) {
            std::vector<TReach> reaches = cases[c].first;
            if (order == 1) std::reverse(reaches.begin(), reaches.end());
            for (const TReach& r : reaches) {
                TFileRecord item;
                item.Folder = reached.AddFolder(r.folder);
                reached.SetFolderPath(item.Folder, r.folder, r.folderLinks);
                item.Name = TFileName(r.name);
                item.Size = 3;
                item.Device = 1;
                item.Inode = 42 + c;
                item.SetIsLink(r.isLink);
                reached.InsertSorted(std::move(item));
            }
            expected.push_back(cases[c].second);
        }
        AddTo(reached, "/unknown/", "x", 3, 0);  // identity not known: never merged
        AddTo(reached, "/unknown2/", "x", 3, 0);
        expected.insert(expected.end(), {"/unknown/x", "/unknown2/x"});
        std::vector<std::string> kept = ReadFrom(reached);
        std::sort(kept.begin(), kept.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected) << order;
    }
}

// The search puts the list in order where it can be stopped: a stopped ordering changes
// nothing, and the next read orders as if it had never begun. A file read in one part and
// reached again in a later one, by a path it is preferred by, stays once, by that path.
TEST(FileListOrderTest, StoppedOrderingLeavesTheListAsItWas) {
    auto fill = [&](TFileList& list) {
        AddTo(list, "/early/", "x", 3, 42);
        EXPECT_EQ(ReadFrom(list), (std::vector<std::string>{"/early/x"}));
        for (int i = 0; i < 70000; ++i) {
            AddTo(list, "/" + std::to_string(i % 7) + "/", "n" + std::to_string(i % 300), i % 50,
                  uint64_t(1000 + i));
        }
        AddTo(list, "/late/", "x", 3, 42);  // the early record's file again, shorter
    };
    TFileList whole, stopped;
    fill(whole);
    const std::vector<std::string> once = ReadFrom(whole);
    ASSERT_EQ(once.size(), 70001u);
    EXPECT_EQ(std::count(once.begin(), once.end(), "/early/x"), 0);
    EXPECT_EQ(std::count(once.begin(), once.end(), "/late/x"), 1);
    fill(stopped);
    int calls = 0;
    EXPECT_FALSE(stopped.PutInOrder([&] { return ++calls > 1; }));
    EXPECT_EQ(ReadFrom(stopped), once);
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

// The table of the cheaper path below rests on the root collation having no contraction or
// expansion made of printable ASCII alone; a locale's own ones are in its tailored set.
TEST(NameCollationTest, RootCollationHasNoContractionOfPlainAscii) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* root = ucol_open("", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(root, contractions, expansions, true, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (const USet* set : {contractions, expansions}) {
        for (int32_t i = 0; i < uset_getItemCount(set); ++i) {
            UChar32 start = 0, end = 0;
            UChar text[64];
            const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &status);
            const bool plain = length == 0 ? start <= 0x7E && end >= 0x20
                                           : std::all_of(text, text + length, [](UChar c) {
                                                 return c >= 0x20 && c <= 0x7E;
                                             });
            EXPECT_FALSE(plain) << "item " << i << " of "
                                << (set == contractions ? "contractions" : "expansions");
        }
    }
    uset_close(contractions);
    uset_close(expansions);
    ucol_close(root);
}

// Names of printable ASCII take a cheaper path through a table; it must give the collator's
// order, among such names and against any other name, in comparisons and in large sorts.
TEST(NameCollationTest, PlainAsciiNamesSortAsTheCollatorSortsThem) {
    const std::string alphabet = " !#$%&'()+,-.0123456789;=@ABCZ[]^_`abcz{}~\x7f\xc3\xa9";
    std::mt19937 random(5);
    auto name = [&] {
        std::string n;
        for (size_t length = random() % 6; length > 0; --length)
            n += alphabet[random() % alphabet.size()];
        return n;
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        const std::string a = name(), b = name();
        ASSERT_EQ(sign(CompareNames(a, b)), sign(NameSortKey(a).compare(NameSortKey(b))))
            << "\"" << a << "\" against \"" << b << "\"";
        names.push_back(a);
    }
    // Also past the first slice of keys and the size that sorts as tasks: plain names after
    // one, in the first slice, that needs the collator.
    const char* const notPlain = "\x7f\xc3\xa9";
    std::vector<std::string> many{"\xc3\xa9"};
    while (many.size() < 40000) {
        std::string n = name();
        if (n.find_first_of(notPlain) == std::string::npos) many.push_back(std::move(n));
    }
    for (const std::vector<std::string>* list : {&names, &many})
        for (bool plain : {true, false}) {
            const std::vector<std::string>& names = *list;
            std::vector<size_t> order(names.size()), expected;
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            if (plain) {  // only names the table covers
                std::erase_if(order, [&](size_t i) {
                    return names[i].find_first_of(notPlain) != std::string::npos;
                });
            }
            expected = order;
            auto tie = [](size_t a, size_t b) { return a < b; };
            std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
                return CompareNames(names[a], names[b]) < 0;
            });
            SortByNameKeys(
                order.begin(), order.end(), [&](size_t i) { return std::string_view(names[i]); },
                tie);
            EXPECT_EQ(order, expected) << plain << " " << names.size();
        }
}

}  // namespace
}  // namespace twinfold
