// SPDX-License-Identifier: MIT
// Moving marked files below a folder through the worker: the folders below their place kept,
// numbered names instead of overwrites, the copy across file systems compared before the
// original goes, targets that refuse the files; and the folders a run emptied.
#include "operations/folder_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "common/file_identity_of.h"
#include "common/ordinary_user.h"
#include "common/private_mounts.h"
#include "common/private_names_in.h"
#include "common/temp_tree.h"
#include "common/test_operation.h"
#include "common/worker_run.h"
#include "operations/deletion_log.h"
#include "operations/emptied_folders.h"
#include "operations/operation_worker.h"
#include "operations/removal_names.h"
#include "platform/program_folder.h"
#include "unit/program_fixture.h"

namespace twinfold {
namespace {

using testing::FailureLines;
using testing::IdentityOf;
using testing::InChildProcess;
using testing::Lines;
using testing::PathExists;
using testing::PrivateNamesIn;
using testing::ReadWholeFile;
using testing::RunToEnd;
using testing::TTempTree;
using testing::TTestOperation;

std::unique_ptr<TTestOperation> MoveRun(const std::vector<std::string>& files,
                                        const std::string& target,
                                        const std::vector<std::string>& places) {
    auto op = std::make_unique<TTestOperation>();
    op->Request.Kind = TOperation::MoveToFolder;
    op->Request.TargetFolder = target;
    op->Request.Places = places;
    for (const std::string& file : files)
        op->Request.Files.push_back({file, "    i", IdentityOf(file)});
    return op;
}

class FolderMoveTest : public testing::TProgramFolderTest {};

TEST(NumberedNameTest, NumberGoesBeforeTheExtensionAndTheNameFits) {
    // Number 1 stands for the plain name, so numbering becomes visible from 2 on.
    EXPECT_EQ(TFolderMove::NumberedName("IMG_1.jpg", 1), "IMG_1.jpg");
    EXPECT_EQ(TFolderMove::NumberedName("IMG_1.jpg", 2), "IMG_1 (2).jpg");
    // A dot at the very start does not begin an extension, so the number goes to the end.
    EXPECT_EQ(TFolderMove::NumberedName(".bashrc", 3), ".bashrc (3)");
    EXPECT_EQ(TFolderMove::NumberedName("archive.tar.gz", 2), "archive.tar (2).gz");
    // 250 letters, a two-byte character and ".txt" make 256 bytes, and " (12)" adds 5 more. The
    // suffix " (12).txt" takes 9 of the 255 bytes allowed, so at most 246 bytes of the stem can
    // stay.
    const std::string longName = std::string(250, 'a') + "\xc3\xa4" + ".txt";
    const std::string numbered = TFolderMove::NumberedName(longName, 12);
    EXPECT_LE(numbered.size(), 255u);
    EXPECT_EQ(numbered.substr(numbered.size() - 9), " (12).txt");
}

// Two places, a file of the same name in several folders, a name already in the target, and
// names a shell or a line-based format trips over.
TEST_F(FolderMoveTest, FoldersBelowThePlaceAreKeptAndNothingIsOverwritten) {
    const std::string a = tree.Path("a/"), b = tree.Path("b/"), target = tree.MakeFolder("t");
    tree.Write("t/x/IMG_1.jpg", "was there");
    const std::vector<std::string> files = {
        tree.Write("a/x/IMG_1.jpg", "a x"),    tree.Write("a/y/IMG_1.jpg", "a y"),
        tree.Write("b/x/IMG_1.jpg", "b x"),    tree.Write("b/n\xff\xfe ame", "odd"),
        tree.Write("b/-leading dash", "dash"), tree.Write("b/line\nbreak", "break")};
    auto op = MoveRun(files, target, {a, b});
    RunToEnd(*op);
    EXPECT_EQ(Lines(FailureLines(op->Result())), "");
    EXPECT_EQ(op->Result().DoneCount, 6);
    for (const std::string& file : files) EXPECT_FALSE(PathExists(file)) << file;
    EXPECT_EQ(ReadWholeFile(target + "x/IMG_1.jpg"), "was there");
    EXPECT_EQ(ReadWholeFile(target + "x/IMG_1 (2).jpg"), "a x");
    EXPECT_EQ(ReadWholeFile(target + "y/IMG_1.jpg"), "a y");
    EXPECT_EQ(ReadWholeFile(target + "x/IMG_1 (3).jpg"), "b x");
    EXPECT_EQ(ReadWholeFile(target + "n\xff\xfe ame"), "odd");
    EXPECT_EQ(ReadWholeFile(target + "-leading dash"), "dash");
    EXPECT_EQ(ReadWholeFile(target + "line\nbreak"), "break");
    const std::string log = ReadWholeFile(program + kDeletionLogName);
    EXPECT_EQ(log.substr(0, log.find("\r\n") + 2),
              files[0] + "    i  moved to " + target + "x/IMG_1 (2).jpg\r\n");
}

// To a tmpfs of its own: copied with its times and permissions and compared before the
// original goes; where the disk fills up, or the original changes during the copy, the
// original stays and nothing is left in the target.
TEST_F(FolderMoveTest, AcrossFileSystemsTheOriginalGoesOnlyAfterACompleteEqualCopy) {
    const std::string mountPoint = tree.MakeFolder("mount");
    const std::string place = tree.Path("p/");
    const std::string small = tree.Write("p/d/small", "small file");
    const std::string big = tree.Write("p/d/big", std::string(3 << 20, 'b'));
    const std::string edited = tree.Write("p/e/edited", "before");
    ASSERT_EQ(chmod(small.c_str(), 0640), 0);
    const timespec times[2] = {{1000000000, 0}, {1100000000, 300}};
    ASSERT_EQ(utimensat(AT_FDCWD, small.c_str(), times, 0), 0);
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty()) problem = testing::MountTmpfs(mountPoint, "1m");
        if (!problem.empty()) return "SKIP " + problem;
        auto op = MoveRun({small, big, edited}, mountPoint, {place});
        RunToEnd(*op);
        std::string result = Lines(FailureLines(op->Result()));
        struct stat moved {};
        if (stat((mountPoint + "d/small").c_str(), &moved) != 0) return result + "small missing";
        if (ReadWholeFile(mountPoint + "d/small") != "small file") result += "small content; ";
        if ((moved.st_mode & 07777) != 0640) result += "small mode; ";
        if (moved.st_mtim.tv_sec != 1100000000 || moved.st_mtim.tv_nsec != 300)
            result += "small mtime; ";
        if (PathExists(small)) result += "small original stays; ";
        if (!PathExists(big) || PathExists(mountPoint + "d/big")) result += "big moved; ";
        if (PrivateNamesIn(mountPoint + "d/") != 0) result += "private name left; ";
        return result;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message, big + "  Not moved to " + mountPoint + "d/big: No space left on device|");
}

// The original or the copy changed between the copy and the comparison: the original stays.
TEST_F(FolderMoveTest, OriginalOrCopyChangedDuringTheCopyStays) {
    const std::string mountPoint = tree.MakeFolder("mount");
    const std::string file = tree.Write("p/f", "before");
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty()) problem = testing::MountTmpfs(mountPoint, "1m");
        if (!problem.empty()) return "SKIP " + problem;
        for (const bool original : {false, true}) {
            std::string wrong;
            const std::string which = original ? "original: " : "copy: ";
            TCheckedRemoval removal(TOperation::Delete);
            TFolderMove move(mountPoint, {tree.Path("p")}, removal);
            move.SetAfterCopyForTesting([&] {
                std::string path = file;
                if (!original) {
                    // The copy is the one entry under a private name in the target.
                    DIR* dir = opendir(mountPoint.c_str());
                    while (dirent* entry = readdir(dir))
                        if (IsPrivateName(entry->d_name)) path = mountPoint + entry->d_name;
                    closedir(dir);
                }
                const int fd = open(path.c_str(), O_WRONLY);
                (void)!pwrite(fd, "B", 1, 0);
                close(fd);
            });
            const TRemovalResult result = move.Move(file, IdentityOf(file), {});
            if (result.Problem != TRemovalProblem::FileChanged) wrong += which + "not refused; ";
            if (ReadWholeFile(file) != (original ? "Before" : "before"))
                wrong += which + "original not kept as it was; ";
            if (PathExists(mountPoint + "f") || PrivateNamesIn(mountPoint) != 0)
                wrong += which + "copy left; ";
            if (!wrong.empty()) return wrong;
        }
        return std::string();
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message, "");
}

// A log line that cannot be written keeps the file at its name, within a file system and
// across to a tmpfs of its own; nothing is left in the target.
TEST_F(FolderMoveTest, FileWhoseLineFailsStaysAndNothingIsLeftInTheTarget) {
    const std::string place = tree.Path("p/");
    const std::string file = tree.Write("p/d/f", "content");
    const std::string target = tree.MakeFolder("t");
    const auto refuse = [](const std::string&) { return false; };
    {
        TCheckedRemoval removal(TOperation::Delete);
        TFolderMove move(target, {place}, removal);
        const TRemovalResult result = move.Move(file, IdentityOf(file), refuse);
        EXPECT_EQ(result.Problem, TRemovalProblem::LogNotWritten);
        EXPECT_EQ(result.LeftAs, "");
        EXPECT_EQ(ReadWholeFile(file), "content");
        EXPECT_FALSE(PathExists(target + "d/f"));
    }
    const std::string mountPoint = tree.MakeFolder("mount");
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty()) problem = testing::MountTmpfs(mountPoint, "1m");
        if (!problem.empty()) return "SKIP " + problem;
        TCheckedRemoval removal(TOperation::Delete);
        TFolderMove move(mountPoint, {place}, removal);
        const TRemovalResult result = move.Move(file, IdentityOf(file), refuse);
        std::string wrong;
        if (result.Problem != TRemovalProblem::LogNotWritten) wrong += "not refused; ";
        if (ReadWholeFile(file) != "content") wrong += "original gone; ";
        if (PrivateNamesIn(tree.Path("p/d/")) != 0) wrong += "private name beside it; ";
        if (PathExists(mountPoint + "d/f") || PrivateNamesIn(mountPoint + "d/") != 0)
            wrong += "copy left; ";
        return wrong;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message, "");
}

// Inside a searched place, or where the user may not write: every file stays, with a line.
TEST_F(FolderMoveTest, TargetThatCannotTakeTheFilesKeepsThemWhereTheyAre) {
    const std::string place = tree.Path("p/");
    const std::string file = tree.Write("p/d/f", "f");
    const std::string inside = tree.MakeFolder("p/archive");
    auto op = MoveRun({file}, inside, {place});
    RunToEnd(*op);
    EXPECT_EQ(Lines(FailureLines(op->Result())),
              file + "  The target folder lies inside a searched place: " + inside + "|");
    EXPECT_TRUE(PathExists(file));

    ASSERT_EQ(chmod(tree.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(place.c_str(), 0777), 0);
    ASSERT_EQ(chmod(tree.Path("p/d").c_str(), 0777), 0);
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    const std::string locked = tree.MakeFolder("locked");
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
    const std::string message = testing::AsOrdinaryUser([&]() -> std::string {
        auto run = MoveRun({file}, locked, {place});
        RunToEnd(*run);
        return Lines(FailureLines(run->Result()));
    });
    EXPECT_EQ(message, file + "  Not moved to " + locked + "d/: Permission denied|");
    EXPECT_TRUE(PathExists(file));
}

// The folders a deletion or a move emptied go, bottom up; not the place, not a folder that
// was empty before, not one that still holds something.
TEST_F(FolderMoveTest, FoldersEmptiedByTheRunGoAndOnlyThose) {
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "delete");
        const std::string place = tree.Path(move ? "pm/" : "pd/");
        const std::string target = tree.MakeFolder(move ? "tm" : "td");
        const std::vector<std::string> files = {
            tree.Write(place.substr(tree.Path().size()) + "a/b/f1", "1"),
            tree.Write(place.substr(tree.Path().size()) + "c/f2", "2"),
            tree.Write(place.substr(tree.Path().size()) + "top", "3")};
        tree.Write(place.substr(tree.Path().size()) + "c/stays", "s");
        tree.MakeFolder(place.substr(tree.Path().size()) + "empty");
        tree.MakeFolder(place.substr(tree.Path().size()) + "a/b2");  // empty before: a stays
        auto op = MoveRun(files, target, {place});
        if (!move) op->Request.Kind = TOperation::Delete;
        op->Request.RemoveEmptiedFolders = true;
        RunToEnd(*op);
        EXPECT_EQ(op->Result().DoneCount, 3);
        EXPECT_EQ(op->Result().RemovedFolders, std::vector<std::string>{place + "a/b/"});
        EXPECT_TRUE(PathExists(place + "a/b2"));
        EXPECT_TRUE(PathExists(place + "empty"));
        EXPECT_TRUE(PathExists(place + "c/stays"));
        const std::string log = ReadWholeFile(program + kDeletionLogName);
        EXPECT_NE(log.find(place + "a/b/  emptied folder removed\r\n"), std::string::npos);
    }
    // Bottom up through folders that held only what the run removed; never the place itself.
    const std::string place = tree.Path("deep/");
    const std::string file = tree.Write("deep/x/y/z/f", "f");
    auto op = MoveRun({file}, "", {place});
    op->Request.Kind = TOperation::Delete;
    op->Request.RemoveEmptiedFolders = true;
    RunToEnd(*op);
    EXPECT_EQ(op->Result().RemovedFolders,
              (std::vector<std::string>{place + "x/y/z/", place + "x/y/", place + "x/"}));
    EXPECT_TRUE(PathExists(place));
    // Off by default.
    const std::string other = tree.Write("off/x/f", "f");
    auto off = MoveRun({other}, "", {tree.Path("off/")});
    off->Request.Kind = TOperation::Delete;
    RunToEnd(*off);
    EXPECT_TRUE(PathExists(tree.Path("off/x")));
}

// A folder put at the name of one the run emptied (an empty folder renamed over it) is not the
// folder the run emptied: it stays.
TEST(EmptiedFoldersTest, FolderPutAtTheNameSinceStays) {
    TTempTree tree;
    const std::string folder = tree.MakeFolder("p/a");
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    TEmptiedFolders emptied({tree.Path("p/")});
    emptied.Note(folder, status.st_dev, status.st_ino);
    const std::string other = tree.MakeFolder("p/other");
    ASSERT_EQ(rename(other.c_str(), folder.c_str()), 0);
    EXPECT_EQ(emptied.RemoveEmptied({}), std::vector<std::string>{});
    EXPECT_TRUE(PathExists(folder));
}

}  // namespace
}  // namespace twinfold
