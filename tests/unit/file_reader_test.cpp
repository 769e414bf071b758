// SPDX-License-Identifier: MIT
// TFileReader: opening tells the file's status, a move keeps the file; holes lie inside the
// file's current size; only regular files open; entries of an open folder open as themselves.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/temp_tree.h"
#include "platform/descriptor.h"

namespace twinfold {
namespace {

using testing::TTempTree;

TEST(FileReaderTest, OpeningTellsTheStatusAndMovesKeepTheFile) {
    TTempTree tree;
    const std::string path = tree.Write("f", "content");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    TFileReader opened;
    TFileStatus status;
    ASSERT_EQ(opened.Open(path, &status), 0);
    EXPECT_EQ(status.Size, 7);
    EXPECT_EQ(status.Device, uint64_t(st.st_dev));
    EXPECT_EQ(status.Inode, uint64_t(st.st_ino));
    EXPECT_EQ(status.LastWrite, FileTimeFromTimespec(st.st_mtim));
    auto expectOpen = [&](const TFileReader& reader, const char* how) {
        EXPECT_TRUE(reader.IsOpen()) << how;
        char buffer[8];
        EXPECT_EQ(reader.ReadAt(buffer, sizeof buffer, 0), 7) << how;
    };
    TFileReader constructed(std::move(opened));
    EXPECT_FALSE(opened.IsOpen());
    expectOpen(constructed, "move constructor");
    TFileReader assigned;
    assigned = std::move(constructed);
    EXPECT_FALSE(constructed.IsOpen());
    expectOpen(assigned, "move assignment");
}

TEST(FileReaderTest, HolesLieInsideTheCurrentSize) {
    TTempTree tree;
    const std::string path = tree.Write("sparse", "");
    ASSERT_EQ(truncate(path.c_str(), 3 * 4096), 0);
    TFileReader reader;
    ASSERT_EQ(reader.Open(path), 0);
    EXPECT_TRUE(reader.IsHole(0, 4096));
    EXPECT_TRUE(reader.IsHole(8192, 4096));
    EXPECT_FALSE(reader.IsHole(8192, 4097));  // past the end
    ASSERT_EQ(truncate(path.c_str(), 2 * 4096), 0);
    EXPECT_TRUE(reader.IsHole(4096, 4096));
    EXPECT_FALSE(reader.IsHole(8192, 4096)) << "shrunk: past the end is no hole";

    TFileReader dense;
    ASSERT_EQ(dense.Open(tree.Write("dense", std::string(8192, 'd'))), 0);
    EXPECT_FALSE(dense.IsHole(0, 4096));
}

TEST(FileReaderTest, OnlyRegularFilesOpen) {
    TTempTree tree;
    const std::string fifo = tree.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    TFileReader reader;
    EXPECT_EQ(reader.Open(fifo), EINVAL);  // at once: no writer is waited for
    EXPECT_EQ(reader.Open(tree.MakeFolder("folder")), EINVAL);
    EXPECT_EQ(reader.Open(tree.Path("missing")), ENOENT);
    EXPECT_FALSE(reader.IsOpen());
}

// An entry of an open folder opens as itself; where a symbolic link stands (the entry, or a
// folder on the way below the open one), through it, and then its status is always read.
TEST(FileReaderTest, EntriesOpenRelativeToTheirFolder) {
    TTempTree tree;
    tree.Write("sub/f", "content");
    tree.Write("other/g", "content");
    tree.Symlink(tree.Path("sub/f"), "sub/link");
    tree.Symlink(tree.Path("other"), "sub/to-other");
    ASSERT_EQ(mkfifo(tree.Path("sub/fifo").c_str(), 0644), 0);
    TDescriptor root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root.Valid());
    const struct {
        const char* subpath;
        const char* name;
        bool withStatus;
        bool statusKnown;
        int64_t read;  // of 8 bytes at offset 0
    } cases[] = {
        {"sub/", "f", false, false, 7},     {"sub/", "f", true, true, 7},
        {"sub/", "link", false, true, 7},   {"sub/to-other/", "g", false, true, 7},
        {"sub/", "fifo", false, false, -1}, {"", "sub", false, false, -1},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.subpath) + c.name;
        TFileReader reader;
        TFileStatus status;
        ASSERT_EQ(reader.OpenEntry(root.Get(), c.subpath, c.name, c.withStatus, status), 0) << what;
        EXPECT_EQ(status.Size >= 0, c.statusKnown) << what;
        char buffer[8];
        EXPECT_EQ(reader.ReadAt(buffer, sizeof buffer, 0, 7), c.read) << what;
    }
    TFileReader reader;
    TFileStatus status;
    EXPECT_EQ(reader.OpenEntry(root.Get(), "sub/", "fifo", true, status), EINVAL);
    EXPECT_EQ(reader.OpenEntry(root.Get(), "sub/", "missing", false, status), ENOENT);
}

}  // namespace
}  // namespace twinfold
