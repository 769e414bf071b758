// SPDX-License-Identifier: MIT
// The search thread's walk: what is recorded, what is skipped, files reached twice, stops.
#include "engine/find_utility.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "unit/search_fixture.h"
#include "common/ordinary_user.h"
#include "common/temp_tree.h"

namespace twinfold {
namespace {

using testing::DisplayedGroups;
using testing::RecordedFiles;
using testing::RunSearch;
using testing::AsOrdinaryUser;
using testing::TTempTree;

// Takes its argument by value, so the caller's list keeps its order. Meant for assertions that
// leave the order of paths within a group open.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Each file has a size of its own, from 0 to 5 bytes, which fixes the expected order: records come
// smallest first, so 0, 1, 2 and 4. inner.TXT is expected under "*.txt", so the mask ignores case,
// and notes.doc is entered although the folder's own name does not match.
TEST(FindUtilityTest, WalkRecordsMatchingFilesAndEntersEveryFolder) {
    TTempTree tree;
    tree.Write("a.txt", "1");
    tree.Write(".hidden.txt", "22");
    tree.Write("b.doc", "333");
    tree.Write("notes.doc/inner.TXT", "4444");
    tree.Write("notes.doc/other.doc", "55555");
    tree.Write("sub/deep/c.txt", "");
    chmod(tree.Path("a.txt").c_str(), 0444);
    // The record's Path() is still compared with Root(), which ends in a slash, so the search has
    // to add the one cut off here.
    std::string place = tree.Root().substr(0, tree.Root().size() - 1);  // no trailing "/"
    auto search = RunSearch({tree.Path("missing"), place}, "*.txt");
    EXPECT_FALSE(search->FAborted);
    EXPECT_TRUE(search->FFinished);
    EXPECT_EQ(
        RecordedFiles(*search),
        (std::vector<std::string>{tree.Path("sub/deep/c.txt"), tree.Path("a.txt"),
                                  tree.Path(".hidden.txt"), tree.Path("notes.doc/inner.TXT")}));
    auto failures = search->ListingFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Folder, tree.Path("missing/"));
    EXPECT_TRUE(failures[0].IsPlace);
    EXPECT_EQ(failures[0].Error, ENOENT);
    // The root, notes.doc, sub and sub/deep make four; the missing place is a listing failure and
    // is not counted.
    EXPECT_EQ(search->FoldersWalked(), 4u);
    EXPECT_EQ(search->FilesFound(), 4u);

    auto records = search->FFileList.LockList();
    // Index 1 is a.txt by the size order asserted above. No other record has one byte, so it has
    // no twin and its Group stays 0.
    const TFileItem& a = records[1];
    EXPECT_EQ(a.Path(), tree.Root());
    struct stat st;
    ASSERT_EQ(stat(tree.Path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(a.LastWrite, FileTimeFromTimespec(st.st_mtim));
    EXPECT_EQ(a.Group, 0);
}

// x.bin can be reached by three names, its own, a hard link and a symbolic link, while copy.bin is
// a second file with the same bytes. Two records must come out of these four paths; which name of
// x.bin is kept is left open.
TEST(FindUtilityTest, FileReachedTwiceIsOneRecordAndTheWalkEnds) {
    TTempTree tree;
    tree.Write("top/x.bin", "same content");
    tree.Write("top/copy.bin", "same content");
    tree.HardLink(tree.Path("top/x.bin"), "top/inner/hardlink.bin");
    tree.Symlink(tree.Path("top/x.bin"), "top/inner/filelink.bin");
    // Followed by path alone, this link leads to top/inner/back-to-top/inner and so on, so the
    // walk has to recognise a folder it has already entered.
    tree.Symlink(tree.Path("top"), "top/inner/back-to-top");  // a cycle
    tree.Symlink(tree.Path("top/inner"), "top/inner-link");
    tree.Symlink(tree.Path("nowhere"), "top/dangling.bin");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a comparison
    // that opened it could hang.
    ASSERT_EQ(mkfifo(tree.Path("top/fifo.bin").c_str(), 0644), 0);
    // The place twice, and a place inside another.
    auto search = RunSearch({tree.Path("top/inner"), tree.Path("top"), tree.Path("top/")});
    EXPECT_FALSE(search->FAborted);
    std::vector<std::string> files = RecordedFiles(*search);
    ASSERT_EQ(files.size(), 2u);
    auto groups = DisplayedGroups(*search);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].size(), 2u);
    // A group of two could also be two names of one file; two different inode numbers show that
    // the pair really is x.bin and copy.bin.
    std::set<ino_t> inodes;
    for (const std::string& f : groups[0]) {
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        inodes.insert(st.st_ino);
    }
    EXPECT_EQ(inodes.size(), 2u) << "a file was grouped with itself";
    EXPECT_EQ(search->FoldersWalked(), 2u);
}

// A later command checks that a row's path still names the file and folder the search saw,
// so each row carries both identities; a place reached through a link keeps its link path.
TEST(FindUtilityTest, RowsCarryTheIdentityOfTheirFileAndFolder) {
    TTempTree tree;
    tree.Write("real/a.bin", "twin");
    tree.Write("real/b.bin", "twin");
    tree.Symlink(tree.Path("real"), "via");
    auto search = RunSearch({tree.Path("via")});
    std::vector<TResultRow> rows = BuildResultRows(search->FFileList);
    ASSERT_EQ(rows.size(), 2u);
    struct stat folder;
    // The link has an inode of its own, but the rows must carry that of the folder it leads to, so
    // the expected identity is taken from real.
    ASSERT_EQ(stat(tree.Path("real").c_str(), &folder), 0);
    for (const TResultRow& row : rows) {
        EXPECT_EQ(row.Path, tree.Path("via/"));
        struct stat st;
        ASSERT_EQ(stat((row.Path + row.Name).c_str(), &st), 0);
        EXPECT_EQ(row.Device, uint64_t(st.st_dev));
        EXPECT_EQ(row.Inode, uint64_t(st.st_ino));
        EXPECT_EQ(row.LastWrite, FileTimeFromTimespec(st.st_mtim));
        EXPECT_EQ(row.StatusChange, FileTimeFromTimespec(st.st_ctim));
        EXPECT_EQ(row.FolderDevice, uint64_t(folder.st_dev));
        EXPECT_EQ(row.FolderInode, uint64_t(folder.st_ino));
    }
}

TEST(FindUtilityTest, NamesAreBytesWhateverTheyHold) {
    TTempTree tree;
    const std::vector<std::string> names = {"\xff\xfe not utf-8", "with\nnewline", "-leading-dash",
                                            "  blanks  ", "tab\there"};
    for (const std::string& name : names) tree.Write("d/" + name, "identical bytes");
    auto search = RunSearch({tree.Path("d")});
    auto groups = DisplayedGroups(*search);
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(tree.Path("d/" + name));
    EXPECT_EQ(Sorted(groups[0]), Sorted(expected));
}

TEST(FindUtilityTest, PathsNearTheLengthLimitAreCompared) {
    TTempTree tree;
    std::string relative;
    const std::string segment(200, 'p');
    // The bound leaves room for the q segment: root plus relative ends below PATH_MAX - 40, so the
    // count of q is at least 9 and cannot wrap. With PATH_MAX 4096 and a root of 16 bytes, twenty
    // segments of 201 give 4036, 28 q and a slash give 4065, and the file name makes 4066.
    while (tree.Root().size() + relative.size() + segment.size() + 1 < PATH_MAX - 40) {
        relative += segment + "/";
    }
    relative += std::string(PATH_MAX - 2 - tree.Root().size() - relative.size() - 30, 'q') + "/";
    tree.Write(relative + "a", "twin");
    tree.Write(relative + "b", "twin");
    ASSERT_GE(tree.Path(relative + "a").size(), size_t(PATH_MAX - 32));
    auto groups = DisplayedGroups(*RunSearch({tree.Root()}));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0],
              (std::vector<std::string>{tree.Path(relative + "a"), tree.Path(relative + "b")}));
}

TEST(FindUtilityTest, UnreadableFoldersAndFilesAreSkipped) {
    TTempTree tree;
    tree.Write("closed/a", "twin");
    tree.Write("open/b", "twin");
    tree.Write("open/c", "twin");
    tree.Write("open/d", "twin");
    // The ordinary user needs read and search permission on the root, or the walk would fail at
    // the place itself and not at closed.
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("closed").c_str(), 0);
    // d has the size of b and c, so only the attempt to read it can keep it out of their group. It
    // must not appear among the listing failures, which concern folders.
    chmod(tree.Path("open/d").c_str(), 0);
    // Permission bits do not hold back the superuser, so the search runs under another identity.
    // The lambda hands its verdict back as a string, empty for success, and the assertion is made
    // outside.
    std::string message = AsOrdinaryUser([&]() -> std::string {
        auto search = RunSearch({tree.Root()});
        auto groups = DisplayedGroups(*search);
        if (groups !=
            std::vector<std::vector<std::string>>{{tree.Path("open/b"), tree.Path("open/c")}}) {
            return "wrong groups";
        }
        auto failures = search->ListingFailures();
        if (failures.size() != 1 || failures[0].IsPlace ||
            failures[0].Folder != tree.Path("closed/")) {
            return "wrong listing failures";
        }
        return "";
    });
    EXPECT_EQ(message, "");
}

TEST(FindUtilityTest, StopDuringTheWalkSkipsTheComparison) {
    TTempTree tree;
    tree.Write("a/1", "twin");
    tree.Write("a/2", "twin");
    tree.Write("b/3", "twin");
    std::vector<std::string> announced;
    auto search = RunSearch({tree.Root()}, "", [&](TFindUtility& s) {
        s.FOnFolder = [&](TFindUtility& sender, const std::string& folder) {
            announced.push_back(folder);
            // The tree has three folders, so stopping at the second leaves one that must never be
            // announced.
            if (announced.size() == 2) sender.Terminate();
        };
    });
    EXPECT_TRUE(search->FAborted);
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0], tree.Root());
    auto records = search->FFileList.LockList();
    // Records made before the stop may already include twins, such as a/1 and a/2; a Group other
    // than 0 would show that they were compared after all.
    for (const TFileItem* item : records) EXPECT_EQ(item->Group, 0);
}

TEST(FindUtilityTest, PauseHoldsTheComparisonWithinARunUntilContinue) {
    TTempTree tree;
    // Long enough to read that the comparison cannot end during the pause unnoticed.
    tree.WriteSparse("a", int64_t(1) << 30, 'x');
    tree.WriteSparse("b", int64_t(1) << 30, 'x');
    std::thread resumer;
    std::atomic<bool> heldStill{false};
    std::atomic<uint64_t> readWhilePaused{0};
    auto search = RunSearch({tree.Root()}, "", [&](TFindUtility& s) {
        s.FOnCompare = [&](TFindUtility& sender, const std::string&, const std::string&) {
            // The handler may run again for later announcements; a joinable resumer means the one
            // pause has been made.
            if (resumer.joinable()) return;
            sender.Pause();
            // Continue has to come from another thread, since the search thread is the one being
            // held. Pause must therefore return at once and take effect later, in the comparison.
            resumer = std::thread([&sender, &heldStill, &readWhilePaused] {
                // Gives a read already under way time to finish before the first sample; the two
                // samples 100 ms apart must then be equal.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const uint64_t before = sender.BytesCompared();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                heldStill = sender.BytesCompared() == before;
                readWhilePaused = before;
                sender.Continue();
            });
        };
    });
    // Must come before the results are read and before the thread object is destroyed, because
    // destroying a joinable std::thread ends the program.
    resumer.join();
    EXPECT_TRUE(heldStill);
    EXPECT_LT(readWhilePaused, search->BytesCompared()) << "the work went on during the pause";
    EXPECT_FALSE(search->FAborted);
    EXPECT_EQ(DisplayedGroups(*search).size(), 1u);
}

TEST(FindUtilityTest, ProgressIntervalLimitsAnnouncements) {
    TTempTree tree;
    for (int i = 0; i < 5; ++i) tree.Write("f" + std::to_string(i) + "/x", "twin");
    int folders = 0, every = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    RunSearch({tree.Root()}, "", [&](TFindUtility& s) {
        // Large enough that only the first folder is announced. The second run keeps the default
        // interval and announces all six: the root and f0 to f4.
        s.ProgressInterval = 1000000;
        s.FOnFolder = [&](TFindUtility&, const std::string&) { ++folders; };
    });
    RunSearch({tree.Root()}, "", [&](TFindUtility& s) {
        s.FOnFolder = [&](TFindUtility&, const std::string&) { ++every; };
        s.FOnCompare = [&](TFindUtility& sender, const std::string& a, const std::string& b) {
            // During the callback the two fields must name the same pair as the arguments.
            EXPECT_EQ(a, sender.FFirstFile);
            EXPECT_EQ(b, sender.FSecondFile);
            pairs.emplace_back(a, b);
        };
    });
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(every, 6);
    ASSERT_EQ(pairs.size(), 4u);  // the run's first file with each other one
    for (const auto& [first, second] : pairs) {
        EXPECT_EQ(first, pairs[0].first);
        EXPECT_NE(second, first);
    }
}

}  // namespace
}  // namespace twinfold
