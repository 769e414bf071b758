// SPDX-License-Identifier: MIT
// Protected places on real folders: nested either way, given twice, gone, and reached
// through links from either side; every spelling of a folder, for protection and for
// exclusion.
#include "engine/protected_places.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/folder_spellings.h"
#include "common/ordinary_user.h"
#include "common/temp_tree.h"
#include "unit/search_fixture.h"

namespace twinfold {
namespace {

using testing::InChildProcess;
using testing::TTempTree;

TEST(ProtectedPlacesTest, FoldersAreCoveredByPathOrByWhatIsAboveThem) {
    TTempTree tree;
    tree.MakeFolder("a/sub/deeper");
    tree.MakeFolder("a/plain");
    tree.MakeFolder("b/inner");
    tree.MakeFolder("c");
    tree.Symlink(tree.Path("b/inner"), "a/link");  // into a protected place from outside
    tree.Symlink(tree.Path("c"), "clink");         // a protected place given by a link
    TProtectedPlaces places({tree.Path("a/sub"), tree.Path("b/"), tree.Path("b/"),
                             tree.Path("gone/"), tree.Path("clink"), ""});
    ASSERT_FALSE(places.Empty());
    const std::pair<std::string, bool> folders[] = {
        {tree.Path("a/"), false},       {tree.Path("a/plain/"), false},
        {tree.Path("a/sub/"), true},    {tree.Path("a/sub/deeper/"), true},
        {tree.Path("a/sub"), true},     {tree.Path("a/subway/"), false},
        {tree.Path("b/inner/"), true},  {tree.Path("a/link/"), true},
        {tree.Path("c/"), true},        {tree.Path("gone/x/"), true},
        {tree.Path("missing/"), false},
    };
    for (int round = 0; round < 2; ++round)  // the second from what was learnt
        for (const auto& [folder, covered] : folders)
            EXPECT_EQ(places.Covers(folder), covered) << folder;
}

TEST(ProtectedPlacesTest, NoPlaceCoversNothing) {
    TProtectedPlaces none;
    EXPECT_TRUE(none.Empty());
    EXPECT_FALSE(none.Covers("/"));
    TProtectedPlaces empty({""});
    EXPECT_TRUE(empty.Empty());
    // An unprotected place below a protected one is covered by that one.
    TTempTree tree;
    tree.MakeFolder("x/y");
    TProtectedPlaces outer({tree.Path("x")});
    EXPECT_TRUE(outer.Covers(tree.Path("x/y/")));
}

TEST(ProtectedPlacesTest, PlainPathsByTheirTextAlone) {
    const std::pair<const char*, const char*> paths[] = {
        {"/a/b", "/a/b/"},      {"//a///b//", "/a/b/"}, {"/a/./b/.", "/a/b/"},
        {"/a/x/../b", "/a/b/"}, {"/../a", "/a/"},       {"/", "/"},
        {"a/../../b", "../b/"}, {"./", "./"},           {"", ""},
        {"/a/b/..", "/a/"},
    };
    for (const auto& [path, plain] : paths) EXPECT_EQ(PlainFolderPath(path), plain) << path;
}

// The mount table's fields as the kernel escapes them; lines that do not read are left out.
TEST(ProtectedPlacesTest, MountTableLinesReadWithTheirEscapes) {
    const std::vector<TMount> mounts = ParseMountTable(
        "36 25 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "41 36 8:1 /srv/a\\040b\\134c /mnt/x\\011y rw shared:1 - ext4 /dev/sda1 rw\n"
        "garbage\n"
        "x 36 8:1 / /z rw - ext4 /dev/sda1 rw\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].Id, 36u);
    EXPECT_EQ(mounts[0].Root, "/");
    EXPECT_EQ(mounts[0].Where, "/");
    EXPECT_EQ(mounts[1].Device, "8:1");
    EXPECT_EQ(mounts[1].Root, "/srv/a b\\c/");
    EXPECT_EQ(mounts[1].Where, "/mnt/x\ty/");
}

// The place P is searched; its folder and its subfolder Q are named in every way a settings
// file may hold them. A spelling of P protects and excludes all of P; one of Q only Q; none
// reaches the sibling PP. The bind mounts are made in a child's own mount namespace.
TEST(ProtectedPlacesTest, EverySpellingOfAFolderProtectsAndExcludesIt) {
    TTempTree tree;
    const std::string root = tree.Root();
    tree.Write("P/a", "same");
    tree.Write("P/Q/b", "same");
    tree.Write("PP/c", "same");
    testing::MakeSpellingFolders(tree);
    const std::string message = InChildProcess([&]() -> std::string {
        testing::TFolderSpellings spellings = testing::SpellingsOfPAndQ(tree);
        for (std::vector<std::string>* list : {&spellings.OfP, &spellings.OfQ})
            for (std::string& spelling : *list) spelling = root + spelling;
        const std::vector<std::string>& ofP = spellings.OfP;
        const std::vector<std::string>& ofQ = spellings.OfQ;
        const std::string& mounted = spellings.Mounted;
        std::string wrong;
        const std::string p = root + "P/", q = root + "P/Q/", pp = root + "PP/";
        auto check = [&wrong](bool ok, const std::string& what, const std::string& spelling) {
            if (!ok) wrong += what + " " + spelling + "; ";
        };
        auto recorded = [&](const std::string& excluded) {
            auto search = testing::RunSearch({p, pp}, "", [&](TSearchRequest& r, TSearchEvents&) {
                r.Filters.ExcludedPlaces.push_back(excluded);
            });
            std::vector<std::string> files = testing::RecordedFiles(*search);
            std::sort(files.begin(), files.end());
            return std::make_pair(files, search->ExcludedPlacesSkipped());
        };
        for (const std::string& spelling : ofP) {
            TProtectedPlaces places({spelling});
            check(places.Covers(p) && places.Covers(q) && !places.Covers(pp), "protect P",
                  spelling);
            check(SameFolder(spelling, p) && SameFolder(p, spelling), "same P", spelling);
            check(!SameFolder(spelling, q), "not Q", spelling);
            const auto [files, skipped] = recorded(spelling);
            check(files == std::vector<std::string>{pp + "c"} &&
                      skipped == std::vector<std::string>{p},
                  "exclude P", spelling);
        }
        for (const std::string& spelling : ofQ) {
            TProtectedPlaces places({spelling});
            check(places.Covers(q) && !places.Covers(p) && !places.Covers(pp), "protect Q",
                  spelling);
            check(SameFolder(spelling, q) && !SameFolder(spelling, p), "same Q", spelling);
            // A bind mount's ".." is the folder it is mounted on: that bindQ is P's Q is
            // found through the mount that shows the whole file system.
            check(FolderInOrBelow(spelling, p) && FolderInOrBelow(spelling, root + "P") &&
                      !FolderInOrBelow(p, spelling) && !FolderInOrBelow(spelling, pp),
                  "below P", spelling);
            const auto [files, skipped] = recorded(spelling);
            check(files == std::vector<std::string>{p + "a", pp + "c"} && skipped.empty(),
                  "exclude Q", spelling);
        }
        if (!mounted.empty() && wrong.empty()) return "SKIP " + mounted;
        return wrong;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace twinfold
