// SPDX-License-Identifier: MIT
// The path steps on odd spellings and bytes that are not UTF-8, real folders through links,
// and writing a whole buffer.
#include "platform/path_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/temp_tree.h"
#include "platform/descriptor.h"
#include "platform/error_text.h"

namespace twinfold {
namespace {

// Each row gives a path and the results expected of three functions. WithSlash adds a slash only
// where a non-empty path has none. WithoutSlash takes all closing slashes off but leaves one for
// the root, so "//" becomes "/". FolderOf keeps everything up to the last slash, so "a" gives ""
// and "/a/b" gives "/a/".
TEST(PathTextTest, SlashesAndFolders) {
    const struct {
        std::string path, withSlash, withoutSlash, folder;
    } cases[] = {
        {"", "", "", ""},
        {"/", "/", "/", "/"},
        {"//", "//", "/", "//"},
        {"a", "a/", "a", ""},
        {"a/", "a/", "a", "a/"},
        {"a//", "a//", "a", "a//"},
        {"/a/b", "/a/b/", "/a/b", "/a/"},
        {"/a/b/", "/a/b/", "/a/b", "/a/b/"},
        {"/\xFF\xFE/\x80", "/\xFF\xFE/\x80/", "/\xFF\xFE/\x80", "/\xFF\xFE/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithSlash(c.path), c.withSlash) << c.path;
        EXPECT_EQ(WithoutSlash(c.path), c.withoutSlash) << c.path;
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(PathTextTest, RealFoldersThroughLinks) {
    testing::TTempTree tree;
    const std::string place = tree.MakeFolder("place\xFF");
    tree.MakeFolder("place\xFF/inner");
    const std::string beside = tree.MakeFolder("place\xFF-beside");
    tree.Symlink(tree.Path("place\xFF/inner"), "link");
    // Expected paths are built on the resolved root, since the temporary folder may itself be
    // reached through a link.
    const std::string real = RealFolder(tree.Root());

    EXPECT_EQ(RealFolder(tree.Path("link")), real + "place\xFF/inner/");
    EXPECT_EQ(RealFolder(tree.Path("place\xFF/../link/")), real + "place\xFF/inner/");
    EXPECT_EQ(RealFolder(tree.Path("missing")), "");

    const struct {
        std::string folder;
        bool inside;
    } cases[] = {
        {place, true},                   // the place itself
        {tree.Path("link"), true},       // below it through a link
        {beside, false},                 // a name that merely starts like it
        {tree.Path("missing/"), false},  // cannot be resolved
        {tree.Root(), false},            // above it
    };
    // The first place cannot be resolved. It must not stop the search from reaching the second,
    // nor match "missing/", which resolves to the same empty text.
    for (const auto& c : cases)
        EXPECT_EQ(RealFolderInside(c.folder, {tree.Path("missing-place"), place}), c.inside)
            << c.folder;
}

TEST(PathTextTest, WriteAllTellsWhyItFailed) {
    testing::TTempTree tree;
    const std::string path = tree.Path("file");
    TDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.Valid());
    const std::string content(300000, 'x');
    EXPECT_TRUE(WriteAll(fd.Get(), content));
    // The file is read while the descriptor is still open, so all 300000 bytes must be written by
    // the time WriteAll returns.
    EXPECT_EQ(testing::ReadWholeFile(path), content);

    // Linux fails every write to /dev/full with ENOSPC.
    TDescriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.Valid());
    // Cleared so that the value checked below can only come from the failed write.
    errno = 0;
    EXPECT_FALSE(WriteAll(full.Get(), "abc"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(ErrorText(ENOSPC), "No space left on device");
}

}  // namespace
}  // namespace twinfold
