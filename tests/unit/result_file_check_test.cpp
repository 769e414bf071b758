// SPDX-License-Identifier: MIT
// A result file's files checked as they are now: what still matches becomes rows with today's
// identity, the rest is left out and counted; the last result is written whole, privately.
#include "operations/result_file_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/file_identity_of.h"
#include "common/temp_tree.h"
#include "operations/last_result.h"

namespace twinfold {
namespace {

// Entries are recorded with stat while the files still stand, the tree is then changed under them,
// and CheckResultFile has to tell which records still hold. That order matters: an entry taken
// after its file was changed would match, and the case would check nothing. The second test goes
// from rows through WriteResultFile to the disk, then back through ReadResultFile and
// ReadResultFileHeader. Since stat follows links, an entry reached through alias carries the size
// and time of the file in a.
TResultFileEntry Entry(const std::string& path, bool marked = false) {
    struct stat status {};
    stat(path.c_str(), &status);
    return {path, int64_t(status.st_size), FileTimeFromTimespec(status.st_mtim), marked};
}

// One string a row, such as "1 /dir/b/same *", so a single comparison covers order, group, path
// and mark.
std::vector<std::string> Paths(const TCheckedResultFile& checked) {
    std::vector<std::string> paths;
    for (const TResultRow& row : checked.Rows)
        paths.push_back(std::to_string(row.Group) + " " + row.FullPath() +
                        (row.Checked ? " *" : ""));
    return paths;
}

TEST(ResultFileCheckTest, OnlyFilesAsTheRecordSaysStay) {
    testing::TTempTree tree;
    const std::string a = tree.Write("a/same", "hello"), b = tree.Write("b/same", "hello");
    const std::string gone = tree.Write("a/gone", "hello");
    const std::string grown = tree.Write("a/grown", "hello");
    const std::string touched = tree.Write("a/touched", "hello");
    const std::string folder = tree.Write("a/folder/x", "");
    const std::string fifo = tree.Path("a/fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(tree.Path("a").c_str(), tree.Path("alias").c_str()), 0);
    const std::string lone1 = tree.Write("c/lone1", "x"), lone2 = tree.Write("c/lone2", "x");

    TResultFile file;
    TResultFileGroup& first = file.Groups.emplace_back();
    first.Size = 5;
    // This number is made up, not computed from "hello". The row is expected to show it again as
    // "1234", so the check passes it on from the record.
    first.Crc = 0x1234;
    first.Files = {Entry(a),       Entry(b, true),
                   Entry(gone),    Entry(grown),
                   Entry(touched), Entry(tree.Path("alias/same"), true)};  // a second path to a
    TResultFileEntry dir = Entry(tree.Path("a/folder"));
    TResultFileEntry pipe = Entry(fifo);
    // With the group's size and their own current times, the folder and the pipe can be turned
    // away for nothing but their type.
    dir.Size = pipe.Size = 5;
    first.Files.push_back(dir);
    first.Files.push_back(pipe);
    TResultFileGroup& second = file.Groups.emplace_back();
    second.Size = 1;
    second.Files = {Entry(lone1), Entry(lone2)};
    ASSERT_EQ(unlink(gone.c_str()), 0);
    tree.Write("a/grown", "hello!");
    // The size stays 5 here and just the time moves, while "hello!" above changes the size to 6.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, touched.c_str(), times, 0), 0);
    ASSERT_EQ(unlink(lone2.c_str()), 0);  // its group keeps one file, and goes

    std::atomic<int64_t> done{0};
    const TCheckedResultFile checked = CheckResultFile(file, &done);
    EXPECT_EQ(Paths(checked), (std::vector<std::string>{"1 " + a, "1 " + b + " *"}));
    // Six go from the first group: gone, grown, touched, the alias path, the folder and the pipe.
    // The seventh is lone2. lone1 still matches, so it gets no row but is not counted either: 10
    // visited are 2 rows, 7 left out and lone1.
    EXPECT_EQ(checked.LeftOut, 7);
    EXPECT_EQ(done.load(), 10);
    EXPECT_FALSE(checked.Stopped);
    ASSERT_EQ(checked.Rows.size(), 2u);
    const TResultRow& row = checked.Rows[1];
    const TFileIdentity now = testing::IdentityOf(b);
    EXPECT_EQ(row.Identity.Device, now.Device);
    EXPECT_EQ(row.Identity.Inode, now.Inode);
    EXPECT_EQ(row.Identity.StatusChange, now.StatusChange);
    EXPECT_EQ(row.Identity.FolderInode, now.FolderInode);
    EXPECT_EQ(row.CrcText, "1234");
    EXPECT_TRUE(row.FromFile);

    // A stop between two files ends the check.
    const TCheckedResultFile stopped = CheckResultFile(file, nullptr, [] { return true; });
    // The callback says stop at the first question, so not even the files that match become rows.
    // The counter may be null.
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_TRUE(stopped.Rows.empty());
}

TEST(ResultFileCheckTest, LastResultIsWrittenWholeAndPrivately) {
    testing::TTempTree tree;
    const std::string path = tree.Path("state/Twinfold/last-result.json");
    std::vector<TResultRow> rows(3);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].Folder = tree.Path("d\xff/");
        rows[i].Name = "f" + std::to_string(i);
        // Rows 0 and 1 share group 1 and row 2 is alone in group 2. The writer keeps a group of
        // one, as the two groups read back show.
        rows[i].Group = i < 2 ? 1 : 2;
        rows[i].Identity.Size = 7;
        rows[i].Checked = i == 1;
    }
    TSearchRecord search;
    search.Places = {tree.Path()};
    search.Searched = 1700000000;
    std::string error;
    ASSERT_TRUE(WriteResultFile(path, rows, search, error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The file type bits are masked off; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TResultFile read;
    ASSERT_TRUE(ReadResultFile(path, read, error)) << error;
    ASSERT_EQ(read.Groups.size(), 2u);
    EXPECT_EQ(read.Groups[0].Files[1].Path, tree.Path("d\xff/f1"));
    EXPECT_TRUE(read.Groups[0].Files[1].Marked);
    // The header read fills in the search and leaves the groups empty, though the file holds two.
    TResultFile header;
    ASSERT_TRUE(ReadResultFileHeader(path, header, error)) << error;
    EXPECT_EQ(header.Search.Places, search.Places);
    EXPECT_EQ(header.Search.Searched, 1700000000);
    EXPECT_TRUE(header.Groups.empty());

    // Where the folder cannot be made, the old file stays as it was.
    const std::string blocked = tree.Write("blocked", "old") + "/last-result.json";
    // "blocked" is a regular file, so no folder can be made in its place, whatever rights the test
    // runs with.
    EXPECT_FALSE(WriteResultFile(blocked, rows, search, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testing::ReadWholeFile(tree.Path("blocked")), "old");
}

}  // namespace
}  // namespace twinfold
