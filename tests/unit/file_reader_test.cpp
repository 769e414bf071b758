// SPDX-License-Identifier: MIT
// TFileReader: what it records at open survives a move; holes lie inside the file's current
// size; only regular files open.
#include "platform/file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/temp_tree.h"

namespace twinfold {
namespace {

using testing::TTempTree;

TEST(FileReaderTest, MovesKeepWhatWasRecordedAtOpen) {
    TTempTree tree;
    const std::string path = tree.Write("f", "content");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    auto expectRecorded = [&](const TFileReader& reader, const char* how) {
        EXPECT_TRUE(reader.IsOpen()) << how;
        EXPECT_EQ(reader.SizeAtOpen(), 7) << how;
        EXPECT_EQ(reader.Device(), uint64_t(st.st_dev)) << how;
        EXPECT_EQ(reader.Inode(), uint64_t(st.st_ino)) << how;
        EXPECT_EQ(reader.LastWriteAtOpen(), FileTimeFromTimespec(st.st_mtim)) << how;
        char buffer[8];
        EXPECT_EQ(reader.ReadAt(buffer, sizeof buffer, 0), 7) << how;
    };
    TFileReader opened;
    ASSERT_EQ(opened.Open(path), 0);
    TFileReader constructed(std::move(opened));
    EXPECT_FALSE(opened.IsOpen());
    expectRecorded(constructed, "move constructor");
    TFileReader assigned;
    assigned = std::move(constructed);
    EXPECT_FALSE(constructed.IsOpen());
    expectRecorded(assigned, "move assignment");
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

}  // namespace
}  // namespace twinfold
