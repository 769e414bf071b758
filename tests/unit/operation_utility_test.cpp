// SPDX-License-Identifier: MIT
// The deletion worker on real files: one attempt each, failure lines, the deletion log,
// stop and pause between two files.
#include "operations/operation_utility.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/ordinary_user.h"
#include "common/temp_tree.h"
#include "platform/program_folder.h"

namespace twinfold {
namespace {

using testing::PathExists;
using testing::ReadWholeFile;
using testing::TTempTree;

// Runs the deletion worker on files of a temporary tree and compares what is left on disk, the
// counters, the failure lines and the log with what was asked. The fixture points the program
// folder into the tree, so the log lands there too. Prepare builds a worker that has not started,
// whose callback records a Notification per attempt; a test may still change the worker, then Run
// starts it and waits. Results are read after the wait, except where a test looks at a paused
// worker.
struct Notification {
    std::string fileName;
    bool deleted;
    bool onMainThread;
};

class DeletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path, program would become a relative folder in the working directory. A
        // failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
        SetProgramFolderForTesting(program);
    }
    void TearDown() override { SetProgramFolderForTesting(""); }

    // A worker over the files, with "  info" behind each path in the log.
    std::unique_ptr<TFilesOperation> Prepare(const std::vector<std::string>& files) {
        // The worker does not start before Resume, which leaves time to fill its lists, swap the
        // callback or call Terminate first.
        auto op = std::make_unique<TFilesOperation>(true);
        op->FFiles = files;
        // The two lists are parallel: entry i of FFileInfos is the text logged behind entry i of
        // FFiles.
        for (size_t i = 0; i < files.size(); ++i)
            op->FFileInfos.push_back("    info" + std::to_string(i));
        op->FOnFileProcessed = [this](TFilesOperation&, const std::string& name, bool deleted) {
            notifications.push_back({name, deleted, IsMainThread()});
        };
        return op;
    }
    void Run(TFilesOperation& op) {
        op.Resume();
        // The callback is expected on the main thread, which is the thread waiting here, so the
        // wait has to serve the worker's calls or neither would get on.
        op.WaitFor();
    }
    std::string Log() const { return ReadWholeFile(program + kDeletionLogName); }

    TTempTree folder;
    // Must stay declared after folder: members are initialised in declaration order, and this one
    // reads folder.Path().
    const std::string program = folder.Path() + "program/";
    std::vector<Notification> notifications;
};

TEST_F(DeletionTest, EmptyListDoesNothing) {
    auto op = Prepare({});
    Run(*op);
    EXPECT_FALSE(op->FAborted);
    EXPECT_EQ(op->FDeletedCount, 0);
    EXPECT_TRUE(op->FFailures.empty());
    EXPECT_TRUE(notifications.empty());
    EXPECT_FALSE(PathExists(program + kDeletionLogName));
}

TEST_F(DeletionTest, DeletesFilesAndLinksOnlyAndLogsEachDeletedFile) {
    const std::string file = folder.Write("a.txt", "a");
    const std::string missing = folder.Path() + "missing.txt";
    const std::string dir = folder.Path() + "dir";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string target = folder.Write("target.txt", "t");
    const std::string link = folder.Path() + "link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = folder.Path() + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string odd = folder.Write("n\xff\xfe.txt", "x");  // not UTF-8

    auto op = Prepare({file, missing, dir, link, fifo, odd});
    Run(*op);

    EXPECT_FALSE(op->FAborted);
    EXPECT_EQ(op->FDeletedCount, 3);
    // A failure line is the path, two blanks and the reason. The three failures do not stop the
    // run, as the files behind them are still attempted.
    EXPECT_EQ(op->FFailures,
              (std::vector<std::string>{missing + "  No such file or directory",
                                        dir + "  Is a directory", fifo + "  Not a regular file"}));
    EXPECT_FALSE(PathExists(file));
    EXPECT_FALSE(PathExists(link));
    EXPECT_FALSE(PathExists(odd));
    EXPECT_TRUE(PathExists(dir));
    // Removing the link must leave the file it leads to.
    EXPECT_TRUE(PathExists(target));
    EXPECT_TRUE(PathExists(fifo));
    ASSERT_EQ(notifications.size(), 6u);
    // One entry per attempt in the order asked: file, missing, dir, link, fifo, odd.
    const bool expected[] = {true, false, false, true, false, true};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(notifications[i].fileName, op->FFiles[i]);
        EXPECT_EQ(notifications[i].deleted, expected[i]) << i;
        EXPECT_TRUE(notifications[i].onMainThread);
    }
    // The info texts keep the position in the request, so with entries 1, 2 and 4 failed the log
    // holds info0, info3 and info5.
    EXPECT_EQ(Log(), file + "    info0\r\n" + link + "    info3\r\n" + odd + "    info5\r\n");
    // After the run the field still names the last file attempted.
    EXPECT_EQ(op->FCurrentFile, odd);
}

TEST_F(DeletionTest, LogIsAppendedAcrossRuns) {
    const std::string first = folder.Write("1", "");
    const std::string second = folder.Write("2", "");
    auto op1 = Prepare({first});
    Run(*op1);
    auto op2 = Prepare({second});
    Run(*op2);
    // Both lines end in info0 because every worker numbers its own list from zero; the second run
    // must add its line behind the first.
    EXPECT_EQ(Log(), first + "    info0\r\n" + second + "    info0\r\n");
}

TEST_F(DeletionTest, UnwritableLogPlaceStillCountsTheDeletion) {
    // Replaces the folder set in SetUp with one that does not exist, so the log cannot be created
    // there while the deletion itself can succeed.
    SetProgramFolderForTesting(folder.Path() + "no/such/folder/");
    const std::string file = folder.Write("a", "");
    auto op = Prepare({file});
    Run(*op);
    EXPECT_EQ(op->FDeletedCount, 1);
    EXPECT_TRUE(op->FFailures.empty());
    EXPECT_FALSE(PathExists(file));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_TRUE(notifications[0].deleted);
}

TEST_F(DeletionTest, TerminateBeforeTheFirstFileAttemptsNothing) {
    const std::string file = folder.Write("a", "");
    auto op = Prepare({file});
    op->Terminate();
    Run(*op);
    EXPECT_TRUE(op->FAborted);
    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(notifications.empty());
    // The stop is noticed before the first file is taken up, so no current file is ever set.
    EXPECT_EQ(op->FCurrentFile, "");
}

TEST_F(DeletionTest, TerminateDuringTheLastFileCompletesItAndCountsAsAbort) {
    const std::string a = folder.Write("a", "");
    const std::string b = folder.Write("b", "");
    auto op = Prepare({a, b});
    op->FOnFileProcessed = [&](TFilesOperation& sender, const std::string& name, bool) {
        notifications.push_back({name, true, true});
        // The callback for b comes after b is gone. The count therefore reaches 2, yet the run is
        // still reported as aborted although no file was left to skip.
        if (name == b) sender.Terminate();
    };
    Run(*op);
    EXPECT_TRUE(op->FAborted);
    EXPECT_EQ(op->FDeletedCount, 2);
    EXPECT_EQ(notifications.size(), 2u);
}

TEST_F(DeletionTest, PauseHoldsTheWorkerBetweenTwoFiles) {
    const std::string a = folder.Write("a", "");
    const std::string b = folder.Write("b", "");
    auto op = Prepare({a, b});
    op->FOnFileProcessed = [&](TFilesOperation& sender, const std::string& name, bool deleted) {
        notifications.push_back({name, deleted, true});
        if (name == a) sender.Pause();  // as the close query does
    };
    op->Resume();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) CheckSynchronizeWait(20);
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_FALSE(PathExists(a));
    EXPECT_TRUE(PathExists(b));
    // Tells a worker that is held from one that has ended.
    EXPECT_FALSE(op->ExecuteReturned());
    // Has to come before WaitFor, since a held worker would not finish and the wait would not
    // return.
    op->Continue();
    op->WaitFor();
    EXPECT_FALSE(PathExists(b));
    EXPECT_EQ(op->FDeletedCount, 2);
    EXPECT_FALSE(op->FAborted);
}

// Permission bits do not bind root: the deletion runs as an ordinary user in a child process,
// in a folder it may read but not change.
TEST_F(DeletionTest, FolderWithoutWritePermissionIsAFailure) {
    const std::string sub = folder.Path() + "ro/";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string file = folder.Write("ro/a", "");
    // The other user must be able to pass through these folders; otherwise the failure could come
    // from them and not from the folder under test.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // Write permission goes last, because the file has to be created in the folder first.
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    // The worker is built and run inside the child, and its outcome comes back as text: gtest
    // failures recorded in a child process would not reach this one.
    const std::string failures = testing::AsOrdinaryUser([&]() -> std::string {
        auto op = Prepare({file});
        Run(*op);
        if (op->FFailures != std::vector<std::string>{file + "  Permission denied"})
            return "failures: " + (op->FFailures.empty() ? "none" : op->FFailures[0]);
        return "";
    });
    EXPECT_EQ(failures, "");
    EXPECT_TRUE(PathExists(file));
    // The log is not created when nothing was deleted.
    EXPECT_FALSE(PathExists(program + kDeletionLogName));
}

TEST(SystemErrorTextTest, PlainTextWithoutLineBreak) {
    EXPECT_EQ(TFilesOperation::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(TFilesOperation::SystemErrorText(123456), "Unknown error 123456");
}

}  // namespace
}  // namespace twinfold
