// SPDX-License-Identifier: MIT
// Replacing marked copies by hard links and reflinks through the worker: every path keeps its
// content, what may not or cannot be linked stays as it was with a line that says why, a file
// swapped in by another program goes back, and a kill at any moment leaves every path working.
#include "operations/link_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/file_identity_of.h"
#include "common/ordinary_user.h"
#include "common/private_mounts.h"
#include "common/private_names_in.h"
#include "common/temp_tree.h"
#include "common/test_operation.h"
#include "common/worker_run.h"
#include "operations/deletion_log.h"
#include "operations/operation_worker.h"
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
using testing::StatusOf;
using testing::TTempTree;
using testing::TTestOperation;

// A worker over marked files of one group whose kept copy is kept.
std::unique_ptr<TTestOperation> LinkRun(TOperation kind, const std::vector<std::string>& marked,
                                        const std::string& kept) {
    auto op = std::make_unique<TTestOperation>();
    op->Request.Kind = kind;
    for (const std::string& path : marked)
        op->Request.Files.push_back({path, "    info", IdentityOf(path), 0});
    op->Request.KeptCopies = {{{kept, IdentityOf(kept)}}};
    return op;
}

class LinkReplacementTest : public testing::TProgramFolderTest {
protected:
    std::string Log() const { return ReadWholeFile(program + kDeletionLogName); }
};

// Names a shell or a line-based format would trip over; each path shows the kept copy's
// inode afterwards, with its content, and the log says what it is linked to.
TEST_F(LinkReplacementTest, HardLinksTakeTheMarkedNamesAndTheLogSaysToWhat) {
    const std::string kept = tree.Write("kept/k \xff.txt", "same content");
    std::vector<std::string> marked;
    for (const char* name :
         {"plain.txt", "n\xff\xfe.txt", "with blanks .txt", "-leading dash", "line\nbreak"})
        marked.push_back(tree.Write(std::string("marked/") + name, "same content"));
    auto op = LinkRun(TOperation::HardLink, marked, kept);
    RunToEnd(*op);
    EXPECT_EQ(Lines(FailureLines(op->Result())), "");
    EXPECT_EQ(op->Result().DoneCount, 5);
    std::string expectedLog;
    for (const std::string& path : marked) {
        EXPECT_EQ(StatusOf(path).st_ino, StatusOf(kept).st_ino) << path;
        EXPECT_EQ(ReadWholeFile(path), "same content");
        // The one control byte among the names is written escaped.
        std::string logged = path;
        if (const size_t at = logged.find('\n'); at != std::string::npos)
            logged.replace(at, 1, "\\n");
        expectedLog += logged + "    info  linked to " + kept + "\r\n";
    }
    EXPECT_EQ(StatusOf(kept).st_nlink, 6u);
    EXPECT_EQ(Log(), expectedLog);
    EXPECT_EQ(PrivateNamesIn(tree.Path("marked/")), 0);
}

// What may not or cannot be replaced stays as it was, with its reason.
TEST_F(LinkReplacementTest, FilesThatMayNotBeLinkedStayWithTheirReason) {
    struct Case {
        const char* name;
        // Makes the change after the search; returns the path of the marked row.
        std::function<std::string(const std::string& marked, const std::string& kept)> change;
        const char* reason;
        int32_t keptGroup = 0;
    };
    const Case cases[] = {
        {"already a hard link to the kept copy",
         [](const std::string& m, const std::string& k) {
             unlink(m.c_str());
             (void)!link(k.c_str(), m.c_str());
             return m;
         },
         "Already a hard link to its kept copy; nothing to do"},
        {"kept copy changed",
         [](const std::string& m, const std::string& k) {
             truncate(k.c_str(), 2);
             return m;
         },
         "No unchanged copy is left in its group, kept"},
        {"kept copy replaced by a file of the same content",
         [](const std::string& m, const std::string& k) {
             const std::string other = k + ".new";
             const int fd = open(other.c_str(), O_WRONLY | O_CREAT, 0644);
             (void)!write(fd, "same", 4);
             close(fd);
             rename(other.c_str(), k.c_str());
             return m;
         },
         "No unchanged copy is left in its group, kept"},
        {"group without an unmarked member",
         [](const std::string& m, const std::string&) { return m; },
         "No unmarked copy is in its group; nothing was replaced", -1},
        {"other owner", [](const std::string& m, const std::string&) { return m; },
         "Its owner or permissions differ from its kept copy's, kept"},
        {"other permissions", [](const std::string& m, const std::string&) { return m; },
         "Its owner or permissions differ from its kept copy's, kept"},
        {"read-only", [](const std::string& m, const std::string&) { return m; },
         "Read-only, kept"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = "case" + std::to_string(n++) + "/";
        const std::string kept = tree.Write(dir + "k", "same");
        const std::string marked = tree.Write(dir + "m", "same");
        if (std::string(c.name) == "other owner") ASSERT_EQ(chown(marked.c_str(), 65534, 65534), 0);
        if (std::string(c.name) == "other permissions") ASSERT_EQ(chmod(marked.c_str(), 0600), 0);
        if (std::string(c.name) == "read-only") {
            ASSERT_EQ(chmod(marked.c_str(), 0444), 0);
            ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
        }
        for (TOperation kind : {TOperation::HardLink, TOperation::Reflink}) {
            const bool ownerCase = std::string(c.name).rfind("other ", 0) == 0;
            if (kind == TOperation::Reflink && ownerCase) continue;  // a clone keeps its own
            if (kind == TOperation::Reflink && n == 1) continue;     // already linked above
            auto op = LinkRun(kind, {marked}, kept);
            op->Request.Files[0].KeptGroup = c.keptGroup;
            const std::string path = c.change(marked, kept);
            const struct stat before = StatusOf(path);
            RunToEnd(*op);
            EXPECT_EQ(Lines(FailureLines(op->Result())), path + "  " + c.reason + "|");
            EXPECT_EQ(op->Result().DoneCount, 0);
            EXPECT_EQ(StatusOf(path).st_ino, before.st_ino);
            EXPECT_EQ(StatusOf(path).st_ctim.tv_nsec, before.st_ctim.tv_nsec);
            EXPECT_EQ(PrivateNamesIn(tree.Path(dir)), 0);
        }
    }
    EXPECT_FALSE(PathExists(program + kDeletionLogName));
}

// After the search, the marked path comes to show the kept copy itself, which is no link
// made since: its folder swapped for a link to the kept copy's folder (where a file of the
// same name is the kept copy), or its name for a symbolic link to the kept copy. The line
// says what changed, and nothing is replaced.
TEST_F(LinkReplacementTest, MarkedPathThatNowShowsTheKeptCopyIsToldAsChanged) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder, const std::string& marked)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"folder swapped for a link to the kept copy's folder",
         [](const std::string& folder, const std::string&) {
             ASSERT_EQ(rename(folder.c_str(), (folder + ".old").c_str()), 0);
             ASSERT_EQ(symlink("kept", folder.c_str()), 0);
         },
         "Its folder has changed since the search"},
        {"name swapped for a symbolic link to the kept copy",
         [](const std::string& folder, const std::string& marked) {
             ASSERT_EQ(rename(marked.c_str(), (folder + ".old").c_str()), 0);
             ASSERT_EQ(symlink("../kept/photo.jpg", marked.c_str()), 0);
         },
         "The file has changed since the search"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (TOperation kind : {TOperation::HardLink, TOperation::Reflink}) {
            SCOPED_TRACE(std::string(c.name) +
                         (kind == TOperation::HardLink ? ", hard link" : ", reflink"));
            const std::string dir = "run" + std::to_string(n++) + "/";
            const std::string kept = tree.Write(dir + "kept/photo.jpg", "same");
            const std::string marked = tree.Write(dir + "marked/photo.jpg", "same");
            const struct stat before = StatusOf(marked);
            auto op = LinkRun(kind, {marked}, kept);
            const std::string folder = tree.Path(dir + "marked");
            c.change(folder, marked);
            RunToEnd(*op);
            EXPECT_EQ(Lines(FailureLines(op->Result())), marked + "  " + c.reason + "|");
            EXPECT_EQ(op->Result().DoneCount, 0);
            EXPECT_EQ(StatusOf(kept).st_nlink, 1u);
            const std::string moved =
                c.name[0] == 'f' ? folder + ".old/photo.jpg" : folder + ".old";
            EXPECT_EQ(StatusOf(moved).st_ino, before.st_ino);
            EXPECT_EQ(StatusOf(moved).st_nlink, 1u);
        }
    }
    EXPECT_FALSE(PathExists(program + kDeletionLogName));
}

// A hard link would show the kept copy's owner at the path: asked once for the run, and the
// answer holds for every such file; set beforehand, not asked at all.
TEST_F(LinkReplacementTest, OtherOwnersAreLinkedOnlyWhenTheUserSaysSo) {
    for (int answer : {0, 1, 2}) {
        SCOPED_TRACE(answer);
        const std::string dir = "run" + std::to_string(answer) + "/";
        const std::string kept = tree.Write(dir + "k", "same");
        const std::string a = tree.Write(dir + "a", "same"), b = tree.Write(dir + "b", "same");
        const std::string c = tree.Write(dir + "c", "same");
        ASSERT_EQ(chown(a.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(c.c_str(), 0600), 0);
        auto op = LinkRun(TOperation::HardLink, {a, b, c}, kept);
        std::vector<std::string> asked;
        op->Request.ReplaceOtherOwners = answer == 2;
        op->Request.AskAboutOwner = [&](const std::string& file, const std::string& keptPath) {
            EXPECT_TRUE(IsMainThread());
            asked.push_back(file + " " + keptPath);
            return answer == 1;
        };
        RunToEnd(*op);
        EXPECT_EQ(asked, answer == 2 ? std::vector<std::string>{}
                                     : std::vector<std::string>{a + " " + kept});
        const bool replaced = answer != 0;
        EXPECT_EQ(StatusOf(a).st_ino == StatusOf(kept).st_ino, replaced);
        EXPECT_EQ(StatusOf(b).st_ino, StatusOf(kept).st_ino);
        EXPECT_EQ(StatusOf(c).st_ino == StatusOf(kept).st_ino, replaced);
        EXPECT_EQ(op->Result().DoneCount, replaced ? 3 : 1);
    }
}

// As an ordinary user, in a folder it may not write: no link can be made there, the copy stays.
TEST_F(LinkReplacementTest, ReadOnlyFolderKeepsTheCopy) {
    ASSERT_EQ(chmod(tree.Path().c_str(), 0755), 0);
    const std::string dir = tree.MakeFolder("locked");
    const std::string kept = tree.Write("locked/k", "same"),
                      marked = tree.Write("locked/m", "same");
    for (const std::string& path : {kept, marked}) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string message = testing::AsOrdinaryUser([&]() -> std::string {
        std::string lines;
        for (TOperation kind : {TOperation::HardLink, TOperation::Reflink}) {
            auto op = LinkRun(kind, {marked}, kept);
            RunToEnd(*op);
            lines += Lines(FailureLines(op->Result()));
        }
        return lines;
    });
    EXPECT_EQ(message, marked + "  Permission denied|" + marked + "  Permission denied|");
    EXPECT_NE(StatusOf(marked).st_ino, StatusOf(kept).st_ino);
}

// Another program puts a file at the marked name while the new link waits under its private
// name: that file keeps the name, the marked one is found where it went, nothing is removed.
TEST_F(LinkReplacementTest, FileSwappedInBeforeTheSwapGetsItsNameBack) {
    const std::string kept = tree.Write("k/kept", "compared");
    const std::string marked = tree.Write("m/marked", "compared");
    const std::string other = tree.Write("o/other", "not compared");
    const TFileIdentity identity = IdentityOf(marked);
    TCheckedRemoval removal(TOperation::Delete);
    TLinkReplacement links(TOperation::HardLink, removal);
    links.SetBetweenStepsForTesting([&](TLinkReplacement::TStep step) {
        if (step == TLinkReplacement::TStep::Made)
            ASSERT_EQ(renameat2(AT_FDCWD, marked.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE),
                      0);
    });
    bool logged = false;
    TKeptCopy keptCopy{kept, IdentityOf(kept)};
    const TRemovalResult result =
        links.Replace(marked, identity, keptCopy, {}, [&] { return logged = true; });
    EXPECT_EQ(result.Problem, TRemovalProblem::FileChanged);
    EXPECT_EQ(result.LeftAs, "");
    EXPECT_FALSE(logged);
    EXPECT_EQ(ReadWholeFile(marked), "not compared");
    EXPECT_EQ(ReadWholeFile(other), "compared");
    EXPECT_EQ(StatusOf(kept).st_nlink, 1u);
    EXPECT_EQ(PrivateNamesIn(tree.Path("m/")), 0);
}

// Waits until a file's status-change time would differ from path's (probe, an existing file,
// is touched to tell): the kernel's file times move in coarse ticks, and a test must see that
// a link changed the time.
void UntilStatusTimesMove(const std::string& path, const std::string& probe) {
    const struct stat before = StatusOf(path);
    for (int i = 0; i < 1000; ++i) {
        utimensat(AT_FDCWD, probe.c_str(), nullptr, 0);
        const struct stat now = StatusOf(probe);
        if (now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            now.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A file swapped in at the first marked name: the link made and undone changed the kept
// copy's status time, which the run then knows, so the group's other files are linked in the
// same run, and the window learns the kept copy as it is now.
TEST_F(LinkReplacementTest, FileSwappedInLeavesTheRestOfItsGroupLinked) {
    const std::string kept = tree.Write("k/kept", "compared");
    const std::string a = tree.Write("m/a", "compared"), b = tree.Write("m/b", "compared"),
                      c = tree.Write("m/c", "compared");
    const std::string other = tree.Write("o/other", "not compared");
    const std::string probe = tree.Write("probe", "");
    UntilStatusTimesMove(kept, probe);
    auto op = LinkRun(TOperation::HardLink, {a, b, c}, kept);
    bool swapped = false;
    op->Request.LinkStepsForTesting = [&](TLinkReplacement::TStep step) {
        if (step == TLinkReplacement::TStep::Made && !swapped)
            swapped = renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
    };
    RunToEnd(*op);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(Lines(FailureLines(op->Result())), a + "  The file has changed since the search|");
    EXPECT_EQ(ReadWholeFile(a), "not compared");
    EXPECT_EQ(ReadWholeFile(other), "compared");
    EXPECT_EQ(StatusOf(b).st_ino, StatusOf(kept).st_ino);
    EXPECT_EQ(StatusOf(c).st_ino, StatusOf(kept).st_ino);
    EXPECT_EQ(op->Result().DoneCount, 2);
    ASSERT_EQ(op->Result().LinkedKeptCopies.size(), 1u);
    EXPECT_EQ(op->Result().LinkedKeptCopies[0].Identity.StatusChange,
              IdentityOf(kept).StatusChange);
    EXPECT_EQ(PrivateNamesIn(tree.Path("m/")), 0);

    // The same through one replacement alone: the kept copy's identity is current at once.
    const std::string d = tree.Write("m/d", "compared"), e = tree.Write("o/e", "else");
    UntilStatusTimesMove(kept, probe);
    TCheckedRemoval removal(TOperation::Delete);
    TLinkReplacement links(TOperation::HardLink, removal);
    links.SetBetweenStepsForTesting([&](TLinkReplacement::TStep step) {
        if (step == TLinkReplacement::TStep::Made)
            renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, e.c_str(), RENAME_EXCHANGE);
    });
    TKeptCopy keptCopy{kept, IdentityOf(kept)};
    EXPECT_EQ(links.Replace(d, IdentityOf(d), keptCopy, {}, {}).Problem,
              TRemovalProblem::FileChanged);
    EXPECT_EQ(keptCopy.Identity.StatusChange, IdentityOf(kept).StatusChange);
}

// A run stopped at the log's question (a FIFO at the log's path): the marked files keep their
// inodes, and the kept copy, whose status time the undone link changed, is handed back as it
// is now, as are the file held for its line, so that the next run finds both unchanged.
TEST_F(LinkReplacementTest, RunStoppedForTheLogTellsWhatItChangedOfTheFiles) {
    ASSERT_EQ(mkfifo((program + kDeletionLogName).c_str(), 0600), 0);
    const std::string kept = tree.Write("k/kept", "same");
    const std::string a = tree.Write("m/a", "same"), b = tree.Write("m/b", "same");
    const ino_t inodeA = StatusOf(a).st_ino, inodeB = StatusOf(b).st_ino;
    auto op = LinkRun(TOperation::HardLink, {a, b}, kept);
    int asked = 0;
    op->Request.AskAboutLog = [&](const std::string&) {
        ++asked;
        return false;
    };
    RunToEnd(*op);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Lines(FailureLines(op->Result())),
              a + "  Its line could not be written to the deletion log, kept|");
    EXPECT_EQ(StatusOf(a).st_ino, inodeA);
    EXPECT_EQ(StatusOf(b).st_ino, inodeB);
    EXPECT_EQ(StatusOf(kept).st_nlink, 1u);
    EXPECT_EQ(PrivateNamesIn(tree.Path("m/")), 0);
    ASSERT_EQ(op->Result().LinkedKeptCopies.size(), 1u);
    EXPECT_EQ(op->Result().LinkedKeptCopies[0].Identity.StatusChange,
              IdentityOf(kept).StatusChange);
    ASSERT_EQ(op->Result().HeldBackFiles.size(), 1u);
    EXPECT_EQ(op->Result().HeldBackFiles[0].Identity.StatusChange, IdentityOf(a).StatusChange);
}

// A log line that cannot be written swaps the names back: the marked file keeps its inode
// and name, the new link goes, and the kept copy's new status time is known, so that the
// same file can be replaced once the log is waived.
TEST_F(LinkReplacementTest, FileWhoseLineFailsKeepsItsInodeAndCanBeReplacedAfterwards) {
    const std::string kept = tree.Write("k/kept", "same");
    const std::string marked = tree.Write("m/marked", "same");
    const ino_t inode = StatusOf(marked).st_ino;
    TCheckedRemoval removal(TOperation::Delete);
    TLinkReplacement links(TOperation::HardLink, removal);
    TKeptCopy keptCopy{kept, IdentityOf(kept)};
    const TRemovalResult refused =
        links.Replace(marked, IdentityOf(marked), keptCopy, {}, [] { return false; });
    EXPECT_EQ(refused.Problem, TRemovalProblem::LogNotWritten);
    EXPECT_EQ(refused.LeftAs, "");
    EXPECT_EQ(StatusOf(marked).st_ino, inode);
    EXPECT_EQ(StatusOf(kept).st_nlink, 1u);
    EXPECT_EQ(PrivateNamesIn(tree.Path("m/")), 0);
    EXPECT_TRUE(
        links.Replace(marked, IdentityOf(marked), keptCopy, {}, [] { return true; }).Removed());
    EXPECT_EQ(StatusOf(marked).st_ino, StatusOf(kept).st_ino);
}

// A kill at any moment of a run: every marked path and every kept copy still opens with its
// content, and at most one private name is left, which the next run in its folder reports.
TEST_F(LinkReplacementTest, KillDuringALinkRunLeavesEveryPathWithItsContent) {
    constexpr int kGroups = 1500;
    int replacedBeforeKill = 0;  // over all rounds
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        TTempTree files;
        std::vector<std::string> marked, kept;
        for (int i = 0; i < kGroups; ++i) {
            kept.push_back(files.Write("k/k" + std::to_string(i), std::to_string(i)));
            marked.push_back(files.Write("m/m" + std::to_string(i), std::to_string(i)));
        }
        TTestOperation prepared;
        for (int i = 0; i < kGroups; ++i) {
            prepared.Request.Files.push_back(
                {marked[size_t(i)], "", IdentityOf(marked[size_t(i)]), i});
            prepared.Request.KeptCopies.push_back({{kept[size_t(i)], IdentityOf(kept[size_t(i)])}});
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TTestOperation op;
            op.Request.Kind = TOperation::HardLink;
            op.Request.Files = prepared.Request.Files;
            op.Request.KeptCopies = prepared.Request.KeptCopies;
            op.Resume();
            op.WaitFor();
            _exit(0);
        }
        // From the first replacement on, so that the kill lands inside the run.
        for (int wait = 0; wait < 20000 && StatusOf(marked[0]).st_ino != StatusOf(kept[0]).st_ino;
             ++wait)
            usleep(500);
        std::this_thread::sleep_for(std::chrono::microseconds(round * 2000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        for (int i = 0; i < kGroups; ++i) {
            ASSERT_EQ(ReadWholeFile(marked[size_t(i)]), std::to_string(i)) << marked[size_t(i)];
            ASSERT_EQ(ReadWholeFile(kept[size_t(i)]), std::to_string(i)) << kept[size_t(i)];
            replacedBeforeKill +=
                StatusOf(marked[size_t(i)]).st_ino == StatusOf(kept[size_t(i)]).st_ino;
        }
        EXPECT_LE(PrivateNamesIn(files.Path("m/")), 1);
        // The next run in that folder finds what the killed one left.
        const std::string fresh = files.Write("m/fresh", "fresh");
        auto next = LinkRun(TOperation::HardLink, {fresh}, files.Write("k/fresh", "fresh"));
        RunToEnd(*next);
        EXPECT_EQ(int(next->Result().Leftovers.size()), PrivateNamesIn(files.Path("m/")));
    }
    RecordProperty("replaced before the kill", replacedBeforeKill);
}

// On its own tmpfs, away from the kept copy: neither kind can reach it.
TEST_F(LinkReplacementTest, MarkedFileOnAnotherFileSystemStays) {
    const std::string mountPoint = tree.MakeFolder("mount");
    const std::string kept = tree.Write("k", "same");
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty()) problem = testing::MountTmpfs(mountPoint, "1m");
        if (!problem.empty()) return "SKIP " + problem;
        const std::string marked = mountPoint + "m";
        const int fd = open(marked.c_str(), O_WRONLY | O_CREAT, 0644);
        (void)!write(fd, "same", 4);
        close(fd);
        std::string lines;
        for (TOperation kind : {TOperation::HardLink, TOperation::Reflink}) {
            auto op = LinkRun(kind, {marked}, kept);
            RunToEnd(*op);
            lines += Lines(FailureLines(op->Result()));
        }
        return lines + (ReadWholeFile(marked) == "same" ? "" : "changed");
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    const std::string line = mountPoint + "m  On another file system than its kept copy, kept|";
    EXPECT_EQ(message, line + line);
}

// The test tree's ext4 cannot share blocks: a line, nothing else.
TEST_F(LinkReplacementTest, ReflinkWhereBlocksCannotBeSharedChangesNothing) {
    const std::string kept = tree.Write("k", "same"), marked = tree.Write("m", "same");
    auto op = LinkRun(TOperation::Reflink, {marked}, kept);
    const ino_t before = StatusOf(marked).st_ino;
    RunToEnd(*op);
    EXPECT_EQ(Lines(FailureLines(op->Result())),
              marked + "  This file system cannot share blocks; the file was kept|");
    EXPECT_EQ(StatusOf(marked).st_ino, before);
    EXPECT_EQ(PrivateNamesIn(tree.Path()), 0);
}

// vfat has no hard links: a line, nothing else.
TEST_F(LinkReplacementTest, HardLinkWhereThereAreNoHardLinksChangesNothing) {
    const std::string mountPoint = tree.MakeFolder("vfat");
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty())
            problem = testing::MountImage("vfat", tree.Path("vfat.img"), 16, mountPoint);
        if (!problem.empty()) return "SKIP " + problem;
        const std::string k = mountPoint + "k", m = mountPoint + "m";
        for (const std::string& path : {k, m}) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
            (void)!write(fd, "same", 4);
            close(fd);
        }
        auto run = LinkRun(TOperation::HardLink, {m}, k);
        RunToEnd(*run);
        return Lines(FailureLines(run->Result())) + (ReadWholeFile(m) == "same" ? "" : "changed") +
               (PrivateNamesIn(mountPoint) == 0 ? "" : "left a private name");
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message, mountPoint + "m  This file system has no hard links; the file was kept|");
}

// Whether every extent of the file is marked as shared with another file.
bool BlocksShared(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(fiemap) char buffer[sizeof(fiemap) + 16 * sizeof(fiemap_extent)] = {};
    auto* map = reinterpret_cast<fiemap*>(buffer);
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 16;
    const bool mapped = ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents > 0;
    close(fd);
    if (!mapped) return false;
    for (uint32_t i = 0; i < map->fm_mapped_extents; ++i)
        if ((map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) == 0) return false;
    return true;
}

// On XFS made by the test: the marked file keeps its own inode, owner, permissions, times and
// extended attributes, and its blocks are the kept copy's.
TEST_F(LinkReplacementTest, ReflinkSharesTheBlocksAndKeepsWhatThePathShowed) {
    const std::string mountPoint = tree.MakeFolder("xfs");
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty())
            problem = testing::MountImage("xfs", tree.Path("xfs.img"), 320, mountPoint);
        if (!problem.empty()) return "SKIP " + problem;
        const std::string content(200000, 'x');
        const std::string k = mountPoint + "kept", m = mountPoint + "marked copy";
        for (const std::string& path : {k, m}) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
            (void)!write(fd, content.data(), content.size());
            fsync(fd);
            close(fd);
        }
        if (chown(m.c_str(), 65534, 65534) != 0 || chmod(m.c_str(), 0640) != 0 ||
            setxattr(m.c_str(), "user.origin", "camera", 6, 0) != 0)
            return "SKIP cannot set the marked file's owner, mode or attribute";
        const timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
        utimensat(AT_FDCWD, m.c_str(), times, 0);
        const struct stat before = StatusOf(m);
        auto op = LinkRun(TOperation::Reflink, {m}, k);
        RunToEnd(*op);
        if (!FailureLines(op->Result()).empty()) return Lines(FailureLines(op->Result()));
        const struct stat after = StatusOf(m), keptAfter = StatusOf(k);
        char value[16] = {};
        std::string wrong;
        if (after.st_ino == before.st_ino) wrong += "same inode as before; ";
        if (after.st_ino == keptAfter.st_ino) wrong += "the kept copy's inode; ";
        if (after.st_uid != 65534 || after.st_gid != 65534) wrong += "owner; ";
        if ((after.st_mode & 07777) != 0640) wrong += "permissions; ";
        if (after.st_mtim.tv_sec != 1200000000 || after.st_mtim.tv_nsec != 7) wrong += "mtime; ";
        if (after.st_atim.tv_sec != 1000000000) wrong += "atime; ";
        if (getxattr(m.c_str(), "user.origin", value, sizeof value) != 6) wrong += "attribute; ";
        if (ReadWholeFile(m) != content) wrong += "content; ";
        if (!BlocksShared(m) || !BlocksShared(k)) wrong += "blocks not shared; ";
        if (PrivateNamesIn(mountPoint) != 0) wrong += "private name left; ";
        return wrong;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace twinfold
