// SPDX-License-Identifier: MIT
// Protected places on real folders: nested either way, given twice, gone, and reached
// through links from either side.
#include "engine/protected_places.h"

#include <gtest/gtest.h>

#include "common/temp_tree.h"

namespace twinfold {
namespace {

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

}  // namespace
}  // namespace twinfold
