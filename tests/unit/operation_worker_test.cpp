// SPDX-License-Identifier: MIT
// The deletion worker on real files: one checked attempt each, failure lines for files that
// changed since they were compared, read-only files, the deletion log and its hostile
// places, the trash, stop and pause between two files, and runs over many folders in lanes.
#include "operations/operation_worker.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/file_identity_of.h"
#include "common/ordinary_user.h"
#include "common/private_mounts.h"
#include "common/private_names_in.h"
#include "common/temp_tree.h"
#include "common/test_operation.h"
#include "operations/outcome_texts.h"
#include "operations/removal_lanes.h"
#include "platform/program_folder.h"
#include "platform/task_arena.h"

namespace twinfold {
namespace {

using testing::AsOrdinaryUser;
using testing::FailureLines;
using testing::IdentityOf;
using testing::InChildProcess;
using testing::OwnUserHome;
using testing::PathExists;
using testing::PrivateNamesIn;
using testing::ReadWholeFile;
using testing::TLanguagePhrase;
using testing::TTempTree;
using testing::TTestOperation;

// The trash lies on the same file system as the test trees, so the home trash is chosen.
std::string TrashFolder() { return OwnUserHome().Path() + "data/Trash/"; }

mode_t ModeOf(const std::string& path) { return testing::StatusOf(path).st_mode; }

// The content of a regular file (a link followed); empty for anything else, never blocking.
std::string RegularContent(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? ReadWholeFile(path) : "";
}

struct Notification {
    std::string fileName;
    bool deleted;
    bool onMainThread;
};

class OperationWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OwnUserHome();
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
        SetProgramFolderForTesting(program);
    }
    void TearDown() override { SetProgramFolderForTesting(""); }

    // A worker over the files as they are now, with "    infoN" behind each path in the log.
    std::unique_ptr<TTestOperation> Prepare(const std::vector<std::string>& files,
                                            TOperation kind = TOperation::Delete) {
        auto op = std::make_unique<TTestOperation>();
        op->Request.Kind = kind;
        for (size_t i = 0; i < files.size(); ++i)
            op->Request.Files.push_back(
                {files[i], "    info" + std::to_string(i),
                 PathExists(files[i]) ? IdentityOf(files[i]) : TFileIdentity{}});
        op->Request.OnFileProcessed = [this](const std::string& name, bool deleted) {
            notifications.push_back({name, deleted, IsMainThread()});
        };
        return op;
    }
    void Run(TTestOperation& op) {
        op.Resume();
        op.WaitFor();
    }
    std::string Log() const { return ReadWholeFile(program + kDeletionLogName); }

    TTempTree folder;
    const std::string program = folder.Path() + "program/";
    std::vector<Notification> notifications;
};

TEST_F(OperationWorkerTest, EmptyListDoesNothing) {
    auto op = Prepare({});
    Run(*op);
    EXPECT_FALSE(op->Result().Aborted);
    EXPECT_EQ(op->Result().DoneCount, 0);
    EXPECT_TRUE(FailureLines(op->Result()).empty());
    EXPECT_TRUE(notifications.empty());
    EXPECT_FALSE(PathExists(program + kDeletionLogName));
    EXPECT_EQ(op->Result().LogProblem, "");
}

// Names a shell or a line-based format would trip over are removed; the log keeps every
// byte of a name as it is (invalid UTF-8 too) but writes control bytes and the backslash
// escaped, so that each record is one line and no name can forge one. A row that is a link
// loses the link, and the file it leads to stays.
TEST_F(OperationWorkerTest, DeletesOddNamesAndLinksAndLogsEachOnOneLine) {
    const std::string target = folder.Write("elsewhere/target.txt", "t");
    folder.Symlink(target, "files/link.txt");
    struct Name {
        const char* name;
        const char* logged;
    };
    const std::vector<Name> names = {
        {"plain.txt", "plain.txt"},
        {"n\xff\xfe.txt", "n\xff\xfe.txt"},
        {"with blanks .txt", "with blanks .txt"},
        {"-leading dash", "-leading dash"},
        {"line\nbreak", "line\\nbreak"},
        {"x\r\nforged    info9\r\n", "x\\r\\nforged    info9\\r\\n"},
        {"tab\tback\\slash", "tab\\tback\\\\slash"},
        {"bell\x07 esc\x1b del\x7f \xc3\xa4", "bell\\x07 esc\\x1b del\\x7f \xc3\xa4"},
        {"link.txt", "link.txt"}};
    std::vector<std::string> files;
    for (const Name& name : names) {
        const std::string path = folder.Path("files/") + name.name;
        if (!PathExists(path)) folder.Write(std::string("files/") + name.name, "x");
        files.push_back(path);
    }
    auto op = Prepare(files);
    Run(*op);

    EXPECT_FALSE(op->Result().Aborted);
    EXPECT_EQ(op->Result().DoneCount, int32_t(files.size()));
    EXPECT_TRUE(FailureLines(op->Result()).empty());
    std::string expectedLog;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_FALSE(PathExists(files[i])) << files[i];
        expectedLog +=
            folder.Path("files/") + names[i].logged + "    info" + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(ReadWholeFile(target), "t");
    EXPECT_EQ(Log(), expectedLog);
    EXPECT_EQ(ModeOf(program + kDeletionLogName) & 0777, 0600u);
    ASSERT_EQ(notifications.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(notifications[i].fileName, files[i]);
        EXPECT_TRUE(notifications[i].deleted);
        EXPECT_TRUE(notifications[i].onMainThread);
    }
    EXPECT_EQ(op->Worker().CurrentFile(), files.back());
}

// Whatever happened to a file after the search, the path no longer names the content that
// was compared: it stays, with a failure line, no log line and Deleted = false.
TEST_F(OperationWorkerTest, FileOrFolderChangedSinceTheSearchIsNotRemoved) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
        const char* reason;
    };
    const std::string elsewhere = folder.Write("elsewhere/x", "other content");
    const std::string changed = "The file has changed since the search";
    const std::string folderChanged = "Its folder has changed since the search";
    const std::vector<Case> cases = {
        {"removed", [](const std::string& p) { unlink(p.c_str()); }, "No such file or directory"},
        {"renamed", [](const std::string& p) { rename(p.c_str(), (p + ".new").c_str()); },
         "No such file or directory"},
        {"replaced by another file",
         [](const std::string& p) {
             const std::string other = p + ".tmp";
             close(open(other.c_str(), O_WRONLY | O_CREAT, 0644));
             rename(other.c_str(), p.c_str());
         },
         changed.c_str()},
        {"rewritten, size kept, time put back",
         [](const std::string& p) {
             struct stat before {};
             stat(p.c_str(), &before);
             const int fd = open(p.c_str(), O_WRONLY);
             (void)!pwrite(fd, "Z", 1, 0);
             close(fd);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         changed.c_str()},
        {"grown", [](const std::string& p) { truncate(p.c_str(), 100); }, changed.c_str()},
        {"replaced by a link to a file elsewhere",
         [&](const std::string& p) {
             unlink(p.c_str());
             (void)!symlink(elsewhere.c_str(), p.c_str());
         },
         changed.c_str()},
        {"replaced by a folder",
         [](const std::string& p) {
             unlink(p.c_str());
             mkdir(p.c_str(), 0700);
         },
         changed.c_str()},
        {"replaced by a FIFO",
         [](const std::string& p) {
             unlink(p.c_str());
             mkfifo(p.c_str(), 0600);
         },
         changed.c_str()},
        {"folder replaced by a link to a copy elsewhere",
         [&](const std::string& p) {
             const std::string dir = p.substr(0, p.rfind('/'));
             const std::string copy = folder.Path("copy-of-") + dir.substr(dir.rfind('/') + 1);
             mkdir(copy.c_str(), 0700);
             close(open((copy + p.substr(p.rfind('/'))).c_str(), O_WRONLY | O_CREAT, 0644));
             rename(dir.c_str(), (dir + ".old").c_str());
             (void)!symlink(copy.c_str(), dir.c_str());
         },
         folderChanged.c_str()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        const std::string dir = "case" + std::to_string(n++);
        const std::string path = folder.Write(dir + "/a.txt", "content");
        auto op = Prepare({path});
        c.change(path);
        const std::string before = RegularContent(path);
        Run(*op);
        EXPECT_EQ(op->Result().DoneCount, 0);
        EXPECT_EQ(FailureLines(op->Result()), std::vector<std::string>{path + "  " + c.reason});
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_FALSE(notifications[0].deleted);
        EXPECT_EQ(RegularContent(path), before);
    }
    // The folder that moved away keeps its file, and so does the copy the link leads to.
    EXPECT_TRUE(PathExists(folder.Path("case8.old/a.txt")));
    EXPECT_TRUE(PathExists(folder.Path("copy-of-case8/a.txt")));
    EXPECT_FALSE(PathExists(program + kDeletionLogName));
}

TEST_F(OperationWorkerTest, PathWithoutIdentityIsNeverRemoved) {
    const std::string path = folder.Write("a", "a");
    auto op = Prepare({path});
    op->Request.Files[0].Identity = TFileIdentity{};
    const TLanguagePhrase german(TPhraseId::FolderChanged, "Ordner anders");
    Run(*op);
    EXPECT_EQ(FailureLines(op->Result()), std::vector<std::string>{path + "  Ordner anders"});
    EXPECT_TRUE(PathExists(path));
}

// Read-only is the absence of every write bit, and it stops root too; the mode stays. Made
// read-only after the search (which changes the status time), it is still told as read-only.
TEST_F(OperationWorkerTest, ReadOnlyFileIsRefusedByDeleteAndTrash) {
    for (TOperation kind : {TOperation::Delete, TOperation::Trash}) {
        for (bool afterTheSearch : {false, true}) {
            const std::string path = folder.Write(
                std::string(kind == TOperation::Delete ? "d" : "t") + (afterTheSearch ? "2" : ""),
                "x");
            if (!afterTheSearch) ASSERT_EQ(chmod(path.c_str(), 0444), 0);
            auto op = Prepare({path}, kind);
            if (afterTheSearch) ASSERT_EQ(chmod(path.c_str(), 0444), 0);
            Run(*op);
            EXPECT_EQ(FailureLines(op->Result()),
                      std::vector<std::string>{path + "  Read-only, kept"});
            EXPECT_TRUE(PathExists(path));
            EXPECT_EQ(ModeOf(path) & 0777, 0444u);
        }
    }
}

// As an ordinary user: a folder without write permission, and a file in a writable folder
// that the user may not write (unlink alone would remove it).
TEST_F(OperationWorkerTest, OrdinaryUserCannotRemoveWhatItMayNotWrite) {
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string locked = folder.MakeFolder("locked");
    const std::string inLocked = folder.Write("locked/a", "a");
    const std::string open = folder.MakeFolder("open");
    const std::string notMine = folder.Write("open/b", "b");
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(notMine.c_str(), 0644), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(locked.c_str(), 0, 0), 0);
        ASSERT_EQ(chown(inLocked.c_str(), 65534, 65534), 0);  // its own file, but not its folder
    } else {
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
        ASSERT_EQ(chmod(notMine.c_str(), 0444), 0);  // the nearest an ordinary user gets
    }
    const std::string notMineReason = geteuid() == 0 ? "Permission denied" : "Read-only, kept";
    const std::string message = AsOrdinaryUser([&]() -> std::string {
        SetProgramFolderForTesting(program);
        TTestOperation op;
        op.Request.Files = {{inLocked, "", IdentityOf(inLocked)},
                            {notMine, "", IdentityOf(notMine)}};
        op.Resume();
        op.WaitFor();
        const std::vector<std::string> expected = {inLocked + "  Permission denied",
                                                   notMine + "  " + notMineReason};
        if (FailureLines(op.Result()) != expected) {
            std::string got;
            for (const std::string& line : FailureLines(op.Result())) got += line + "|";
            return "failures: " + got;
        }
        return op.Result().DoneCount == 0 ? "" : "counted a deletion";
    });
    EXPECT_EQ(message, "");
    EXPECT_TRUE(PathExists(inLocked));
    EXPECT_TRUE(PathExists(notMine));
}

TEST_F(OperationWorkerTest, LogIsAppendedAcrossRuns) {
    const std::string first = folder.Write("1", "");
    const std::string second = folder.Write("2", "");
    auto op1 = Prepare({first});
    Run(*op1);
    auto op2 = Prepare({second});
    Run(*op2);
    EXPECT_EQ(Log(), first + "    info0\r\n" + second + "    info0\r\n");
}

// Where the program's folder cannot be written, the log goes to the user's data folder,
// made on first use; as an ordinary user beside a program that root installed too.
TEST_F(OperationWorkerTest, LogFallsBackToTheUserDataFolder) {
    const std::string data = folder.Path("xdg/data");
    const std::string oldData = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    SetProgramFolderForTesting(folder.Path("no/such/folder/"));
    const std::string file = folder.Write("a", "");
    auto op = Prepare({file});
    Run(*op);
    EXPECT_EQ(op->Result().LogProblem, "");
    EXPECT_EQ(ReadWholeFile(data + "/Twinfold/" + kDeletionLogName), file + "    info0\r\n");
    EXPECT_EQ(ModeOf(data + "/Twinfold") & 0777, 0700u);

    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string message = AsOrdinaryUser([&]() -> std::string {
        SetProgramFolderForTesting(program);  // root's, 0700
        setenv("XDG_DATA_HOME", "relative/data", 1);
        setenv("HOME", "/nonexistent-home", 1);
        const std::string path = DeletionLogPath();
        return path == "/nonexistent-home/.local/share/Twinfold/" + std::string(kDeletionLogName)
                   ? ""
                   : path;
    });
    EXPECT_EQ(message, "");
    setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

// No log place, a FIFO or a link at the log's path: no file goes without its line. The
// question comes once, with the path and the reason, as the first file is about to go; No (or
// nobody to ask) stops the run there, and that file is back at its name with its reason; Yes
// removes every file without a log. Nothing planted there is followed or filled.
TEST_F(OperationWorkerTest, LogThatCannotBeWrittenStopsTheRunOrItGoesOnWithoutWhenTheUserSaysSo) {
    const std::string logPath = program + kDeletionLogName;
    const std::string victim = folder.Write("victim.txt", "keep");
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string problem;
    };
    const std::string oldData = std::getenv("XDG_DATA_HOME");
    const std::vector<Case> cases = {
        {"FIFO", [&] { mkfifo(logPath.c_str(), 0600); }, logPath + "  Not a regular file"},
        {"link", [&] { (void)!symlink(victim.c_str(), logPath.c_str()); },
         logPath + "  Not a regular file"},
        {"dangling link", [&] { (void)!symlink((victim + ".new").c_str(), logPath.c_str()); },
         logPath + "  Not a regular file"},
        {"folder", [&] { mkdir(logPath.c_str(), 0700); }, logPath + "  Not a regular file"},
        {"no place",
         [&] {
             SetProgramFolderForTesting(folder.Path("no/such/folder/"));
             setenv("XDG_DATA_HOME", victim.c_str(), 1);  // a file, so no folder in it
         },
         victim + "/Twinfold/" + kDeletionLogName + "  Not a directory"},
    };
    using TAnswer = TOperationResult::TLogAnswer;
    for (const Case& c : cases) {
        for (const int answer : {0, 1, 2}) {  // nobody to ask, No, Yes
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(answer));
            c.plant();
            const std::string a = folder.Write("a", ""), b = folder.Write("b", "");
            auto op = Prepare({a, b});
            std::vector<std::string> asked;
            if (answer > 0)
                op->Request.AskAboutLog = [&](const std::string& problem) {
                    EXPECT_TRUE(IsMainThread());
                    asked.push_back(problem);
                    return answer == 2;
                };
            Run(*op);
            EXPECT_EQ(asked, answer > 0 ? std::vector<std::string>{c.problem}
                                        : std::vector<std::string>{});
            EXPECT_EQ(op->Result().LogProblem, c.problem);
            if (answer == 2) {
                EXPECT_EQ(op->Result().LogAnswer, TAnswer::WentOnWithoutLog);
                EXPECT_FALSE(op->Result().Aborted);
                EXPECT_EQ(op->Result().DoneCount, 2);
                EXPECT_TRUE(FailureLines(op->Result()).empty());
                EXPECT_FALSE(PathExists(a));
                EXPECT_FALSE(PathExists(b));
                ASSERT_EQ(notifications.size(), 2u);
                EXPECT_TRUE(notifications[1].deleted);
            } else {
                EXPECT_EQ(op->Result().LogAnswer, TAnswer::Stopped);
                EXPECT_TRUE(op->Result().Aborted);
                EXPECT_EQ(op->Result().DoneCount, 0);
                EXPECT_EQ(FailureLines(op->Result()),
                          std::vector<std::string>{a + "  Its line could not be written to the "
                                                       "deletion log, kept"});
                ASSERT_EQ(notifications.size(), 1u);
                EXPECT_FALSE(notifications[0].deleted);
                EXPECT_TRUE(PathExists(a));
                // Moved aside and back: still the file compared, by its new status time.
                const TFileIdentity now = IdentityOf(a);
                ASSERT_EQ(op->Result().HeldBackFiles.size(), 1u);
                EXPECT_EQ(op->Result().HeldBackFiles[0].Path, a);
                EXPECT_EQ(op->Result().HeldBackFiles[0].Identity.Inode, now.Inode);
                EXPECT_EQ(op->Result().HeldBackFiles[0].Identity.StatusChange, now.StatusChange);
                EXPECT_TRUE(PathExists(b));
                EXPECT_EQ(PrivateNamesIn(folder.Path()), 0);
            }
            notifications.clear();
            EXPECT_EQ(ReadWholeFile(victim), "keep");
            unlink(a.c_str());
            unlink(b.c_str());
            unlink(logPath.c_str());
            rmdir(logPath.c_str());
        }
    }
    setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

// The log's file system fills up during a run, in one lane or in several: every file removed
// has its whole line in the log, the question comes once, and No keeps every file whose line
// failed at its name, with its reason, and the files after them as they were. The line cut
// short by the full disk is ended by the next run, so that its first record gets a line of
// its own. Yes goes on and removes them all.
TEST_F(OperationWorkerTest, FullLogDiskStopsTheRunBeforeTheFirstFileWithoutItsLine) {
    const std::string mountPoint = folder.MakeFolder("log-mount");
    for (const int folders : {1, 4}) {
        for (const bool goOn : {false, true}) {
            SCOPED_TRACE(std::to_string(folders) + (goOn ? " go on" : " stop"));
            const std::string message = InChildProcess([&]() -> std::string {
                std::string problem = testing::PrivateMounts();
                if (problem.empty()) problem = testing::MountTmpfs(mountPoint, "64k");
                if (!problem.empty()) return "SKIP " + problem;
                SetProgramFolderForTesting(mountPoint);
                const std::string logPath = mountPoint + kDeletionLogName;
                folder.Write("log-mount/" + std::string(kDeletionLogName), "earlier\r\n");
                // The log's one page has room for some 80 lines, and the disk for no more.
                const std::string filler = mountPoint + "filler";
                const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
                const std::string block(4096, 'f');
                while (write(fd, block.data(), block.size()) > 0) {
                }
                close(fd);
                std::vector<std::string> files;
                for (int i = 0; i < 300; ++i)
                    files.push_back(folder.Write(
                        "run/f" + std::to_string(i % folders) + "/file " + std::to_string(i), "x"));
                auto op = Prepare(files);
                int asked = 0;
                std::string askedWith;
                op->Request.AskAboutLog = [&](const std::string& problem) {
                    ++asked;
                    askedWith = problem;
                    return goOn;
                };
                Run(*op);
                std::string result;
                if (asked != 1) result += "asked " + std::to_string(asked) + " times; ";
                if (askedWith != logPath + "  No space left on device")
                    result += "asked with " + askedWith + "; ";
                if (op->Result().LogProblem != askedWith)
                    result += "problem " + op->Result().LogProblem + "; ";
                const std::string log = ReadWholeFile(logPath);
                std::set<std::string> logged;
                std::istringstream lines(log.substr(0, log.rfind("\r\n") + 2));
                for (std::string line; std::getline(lines, line);) logged.insert(line);
                size_t removed = 0, heldBack = 0;
                for (size_t i = 0; i < files.size(); ++i) {
                    const bool gone = !PathExists(files[i]);
                    removed += gone;
                    const bool hasLine =
                        logged.count(files[i] + "    info" + std::to_string(i) + "\r") == 1;
                    if (gone && !hasLine && !goOn) result += files[i] + " gone without a line; ";
                    if (!gone && hasLine) result += files[i] + " logged and kept; ";
                }
                for (const std::string& failure : FailureLines(op->Result()))
                    if (failure.find("  Its line could not be written to the deletion log, kept") !=
                        std::string::npos)
                        ++heldBack;
                if (goOn) {
                    if (removed != files.size() || !FailureLines(op->Result()).empty() ||
                        op->Result().Aborted)
                        result += "not all removed; ";
                } else {
                    if (removed < 40 || removed == files.size())
                        result += "removed " + std::to_string(removed) + "; ";
                    if (heldBack < 1 || heldBack > size_t(folders) ||
                        heldBack != FailureLines(op->Result()).size())
                        result += "held back " + std::to_string(heldBack) + "; ";
                    if (!op->Result().Aborted ||
                        op->Result().LogAnswer != TOperationResult::TLogAnswer::Stopped)
                        result += "not stopped; ";
                }
                if (PrivateNamesIn(folder.Path("run/")) != 0) result += "private names left; ";
                for (int f = 0; f < folders; ++f)
                    if (PrivateNamesIn(folder.Path("run/f" + std::to_string(f) + "/")) != 0)
                        result += "private names left; ";
                // Room again: the next run's record does not join the line cut short.
                unlink(filler.c_str());
                const std::string next = folder.Write("run/next", "");
                auto again = Prepare({next});
                Run(*again);
                const std::string after = ReadWholeFile(logPath);
                if (after.compare(0, log.size(), log) != 0 ||
                    after.substr(log.size()) !=
                        (log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0 ? ""
                                                                                        : "\r\n") +
                            next + "    info0\r\n")
                    result += "next run's line: " + after.substr(log.size()) + "; ";
                return result;
            });
            if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
            EXPECT_EQ(message, "");
        }
    }
}

TEST_F(OperationWorkerTest, TrashKeepsTheFileRestorableAndLogsIt) {
    const std::string path = folder.Write("files/n\xff ame.txt", "content");
    folder.Write("elsewhere/target", "t");
    folder.Symlink(folder.Path("elsewhere/target"), "files/link");
    auto op = Prepare({path, folder.Path("files/link")}, TOperation::Trash);
    op->Request.Files[1].IsLink = true;
    Run(*op);
    EXPECT_EQ(op->Result().DoneCount, 2);
    EXPECT_TRUE(FailureLines(op->Result()).empty());
    EXPECT_FALSE(PathExists(path));
    EXPECT_EQ(ReadWholeFile(TrashFolder() + "files/n\xff ame.txt"), "content");
    const std::string info = ReadWholeFile(TrashFolder() + "info/n\xff ame.txt.trashinfo");
    EXPECT_NE(info.find("Path=" + folder.Path("files/") + "n%FF%20ame.txt\n"), std::string::npos)
        << info;
    // The link went to the trash as a link; the file it leads to stays.
    EXPECT_TRUE(S_ISLNK(ModeOf(TrashFolder() + "files/link")));
    EXPECT_EQ(ReadWholeFile(folder.Path("elsewhere/target")), "t");
    // Each line says where in the trash the file went, escaped as the path is.
    EXPECT_EQ(Log(), path + "    info0  trashed to " + TrashFolder() + "files/n\xff ame.txt\r\n" +
                         folder.Path("files/link") + "    info1  trashed to " + TrashFolder() +
                         "files/link\r\n");
    EXPECT_EQ(op->Result().FreedBytes, 0);
    EXPECT_EQ(op->Result().MovedBytes, 7);
}

// The bytes of the files acted on: a deletion and a link free them, the trash and a move
// only move them; a link row, an empty file and a refused file count nothing.
TEST_F(OperationWorkerTest, BytesFreedOrMovedByEachKind) {
    struct Case {
        TOperation kind;
        int32_t done;
        int64_t freed, moved;
        std::string lineEnd;  // behind the marked file's line
    };
    const Case cases[] = {
        {TOperation::Delete, 3, 5, 0, ""},
        {TOperation::Trash, 3, 0, 5, "  trashed to @data/Trash/files/a"},
        {TOperation::HardLink, 2, 5, 0, "  linked to @k/k"},
        {TOperation::MoveToFolder, 2, 0, 5, "  moved to @m/a"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string dir = "bytes" + std::to_string(n++) + "/";
        const std::string kept = folder.Write(dir + "k/k", "hello");
        const std::string keptEmpty = folder.Write(dir + "k/e", "");
        const std::string marked = folder.Write(dir + "m/a", "hello");
        const std::string changed = folder.Write(dir + "m/c", "hello");
        const std::string empty = folder.Write(dir + "m/e", "");
        folder.Symlink(kept, dir + "m/link");
        auto op = Prepare({marked, changed, empty, folder.Path(dir + "m/link")}, c.kind);
        op->Request.Files[0].KeptGroup = op->Request.Files[1].KeptGroup =
            op->Request.Files[3].KeptGroup = 0;
        op->Request.Files[2].KeptGroup = 1;
        op->Request.Files[3].IsLink = true;
        op->Request.KeptCopies = {{{kept, IdentityOf(kept)}}, {{keptEmpty, IdentityOf(keptEmpty)}}};
        if (c.kind == TOperation::MoveToFolder) {
            ASSERT_EQ(mkdir(folder.Path("moved").c_str(), 0700), 0);
            op->Request.TargetFolder = folder.Path("moved/");
            op->Request.Places = {folder.Path(dir)};
            op->Request.Files[0].KeptGroup = op->Request.Files[1].KeptGroup = -1;
            op->Request.Files[2].KeptGroup = op->Request.Files[3].KeptGroup = -1;
            op->Request.KeptCopies.clear();
        }
        op->Request.Files[1].Identity.Size = 6;  // no longer the file compared
        const std::string logBefore = Log();
        Run(*op);
        EXPECT_EQ(op->Result().DoneCount, c.done);
        EXPECT_EQ(op->Result().FreedBytes, c.freed);
        EXPECT_EQ(op->Result().MovedBytes, c.moved);
        std::string lineEnd = c.lineEnd;
        if (lineEnd.find('@') != std::string::npos)
            lineEnd.replace(lineEnd.find('@'), 1,
                            c.kind == TOperation::Trash          ? OwnUserHome().Path()
                            : c.kind == TOperation::MoveToFolder ? folder.Path("moved/")
                                                                 : folder.Path(dir));
        const std::string log = Log().substr(logBefore.size());
        EXPECT_EQ(log.substr(0, log.find("\r\n")), marked + "    info0" + lineEnd);
    }
}

TEST_F(OperationWorkerTest, TrashRefusesAFileChangedSinceTheSearch) {
    const std::string path = folder.Write("a.txt", "content");
    auto op = Prepare({path}, TOperation::Trash);
    truncate(path.c_str(), 1);
    Run(*op);
    EXPECT_EQ(FailureLines(op->Result()),
              std::vector<std::string>{path + "  The file has changed since the search"});
    EXPECT_TRUE(PathExists(path));
}

// A mount the trash cannot serve (a tmpfs of its own): the failure line says so, and the file
// stays as it was, with nothing made on that mount.
TEST_F(OperationWorkerTest, TrashOnAMountWithoutTrashKeepsTheFile) {
    const std::string mountPoint = folder.MakeFolder("mount");
    const std::string message = InChildProcess([&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("twinfold-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("SKIP ") + strerror(errno);
        const std::string path = mountPoint + "a.txt";
        close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
        TTestOperation op;
        op.Request.Kind = TOperation::Trash;
        op.Request.Files = {{path, "", IdentityOf(path)}};
        op.Resume();
        op.WaitFor();
        std::string result =
            FailureLines(op.Result()).empty() ? "removed" : FailureLines(op.Result())[0];
        if (!PathExists(path)) result += " (gone)";
        if (PathExists(mountPoint + ".Trash-" + std::to_string(geteuid())))
            result += " (trash made)";
        return result;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << "cannot mount a tmpfs: " << message;
    EXPECT_EQ(message, mountPoint + "a.txt  The file's mount has no trash; the file was kept");
}

// Fills the file system at folder: a file takes every block left, then empty folders every
// inode and block that metadata may still take.
void FillUp(const std::string& folder) {
    const int fd = open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(65536, 'x');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    for (int i = 0; mkdir((folder + "filler" + std::to_string(i)).c_str(), 0755) == 0; ++i) {
    }
}

// Where the system refuses the trash (a read-only mount, a full disk), its reason is told;
// "no trash" is said only where the mount has none for this user (its top may not be written).
TEST_F(OperationWorkerTest, TrashThatTheSystemRefusesSaysWhy) {
    struct Case {
        const char* name;
        const char* file;  // below the mount point
        // Run with the mount point in the child's own mount namespace: "" or "SKIP " and why.
        std::function<std::string(const std::string& mountPoint)> prepare;
        bool asOrdinaryUser;
        const char* reason;  // "@" stands for the mount point
    };
    const std::string source = folder.MakeFolder("source");
    const auto bind = [&](const std::string& mountPoint, unsigned long remount) -> std::string {
        if (mount(source.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            (remount != 0 && mount(nullptr, mountPoint.c_str(), nullptr,
                                   MS_REMOUNT | MS_BIND | remount, nullptr) != 0))
            return std::string("SKIP cannot bind-mount: ") + strerror(errno);
        return "";
    };
    const auto newFile = [](const std::string& path) {
        close(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    };
    const Case cases[] = {
        {"read-only bind mount", "ro/a.txt",
         [&](const std::string& mountPoint) {
             folder.Write("source/ro/a.txt", "content");
             return bind(mountPoint, MS_RDONLY);
         },
         false, "Read-only file system"},
        {"full disk", "a.txt",
         [&](const std::string& mountPoint) -> std::string {
             const std::string problem =
                 testing::MountImage("ext4", folder.Path("ext4.img"), 2, mountPoint);
             if (!problem.empty()) return "SKIP " + problem;
             newFile(mountPoint + "a.txt");
             FillUp(mountPoint);
             return "";
         },
         false, "No space left on device"},
        {"full tmpfs that holds the home trash", "a.txt",
         [&](const std::string& mountPoint) -> std::string {
             const std::string problem = testing::MountTmpfs(mountPoint, "256k,nr_inodes=16");
             if (!problem.empty()) return "SKIP " + problem;
             setenv("XDG_DATA_HOME", (mountPoint + "data").c_str(), 1);
             newFile(mountPoint + "a.txt");
             FillUp(mountPoint);
             return "";
         },
         false, "The trash could not be found: @data/Trash/: No space left on device"},
        {"top folder this user may not write", "own/a.txt",
         [&](const std::string& mountPoint) -> std::string {
             const std::string path = folder.Write("source/own/a.txt", "content");
             if (chown(folder.Path("source/own").c_str(), 65534, 65534) != 0 ||
                 chown(path.c_str(), 65534, 65534) != 0 || chmod(folder.Path().c_str(), 0755) != 0)
                 return "SKIP cannot give the file to nobody";
             return bind(mountPoint, 0);
         },
         true, "The file's mount has no trash; the file was kept"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mountPoint = folder.MakeFolder("mount" + std::to_string(n++));
        const std::string path = mountPoint + c.file;
        const std::string message = InChildProcess([&]() -> std::string {
            std::string problem = testing::PrivateMounts();
            if (problem.empty()) problem = c.prepare(mountPoint);
            if (!problem.empty())
                return problem.rfind("SKIP ", 0) == 0 ? problem : "SKIP " + problem;
            const auto trash = [&]() -> std::string {
                auto op = Prepare({path}, TOperation::Trash);
                Run(*op);
                std::string result =
                    FailureLines(op->Result()).empty() ? "removed" : FailureLines(op->Result())[0];
                if (!PathExists(path)) result += " (gone)";
                return result;
            };
            return c.asOrdinaryUser ? AsOrdinaryUser(trash) : trash();
        });
        if (message.rfind("SKIP ", 0) == 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << message.substr(5) << "\n";
            continue;
        }
        std::string reason = c.reason;
        if (const size_t at = reason.find('@'); at != std::string::npos)
            reason.replace(at, 1, mountPoint);
        EXPECT_EQ(message, path + "  " + reason);
    }
}

// A group's marked copies go only while one of its kept copies is still the file compared;
// the verdict is the group's, and another group is not touched by it.
TEST_F(OperationWorkerTest, MarkedCopiesStayWhenNoKeptCopyIsUnchanged) {
    struct Case {
        const char* name;
        std::function<void(const std::string& kept)> change;
        bool removed;
    };
    const Case cases[] = {
        {"unchanged", [](const std::string&) {}, true},
        {"removed", [](const std::string& k) { unlink(k.c_str()); }, false},
        {"modified",
         [](const std::string& k) {
             const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             utimensat(AT_FDCWD, k.c_str(), times, 0);
         },
         false},
        {"replaced by a file of the same content",
         [](const std::string& k) {
             const int fd = open((k + ".new").c_str(), O_WRONLY | O_CREAT, 0644);
             (void)!write(fd, "same", 4);
             close(fd);
             rename((k + ".new").c_str(), k.c_str());
         },
         false},
        {"its folder replaced",
         [](const std::string& k) {
             const std::string dir = k.substr(0, k.rfind('/'));
             rename(dir.c_str(), (dir + ".old").c_str());
             mkdir(dir.c_str(), 0700);
             rename((dir + ".old/k").c_str(), k.c_str());
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = "kept" + std::to_string(n++) + "/";
        const std::string kept = folder.Write(dir + "k/k", "same");
        const std::string other = folder.Write(dir + "l/l", "other");
        const std::vector<std::string> marked = {folder.Write(dir + "m/m1", "same"),
                                                 folder.Write(dir + "m/m2", "same"),
                                                 folder.Write(dir + "m/n", "other")};
        auto op = Prepare(marked);
        op->Request.Files[0].KeptGroup = op->Request.Files[1].KeptGroup = 0;
        op->Request.Files[2].KeptGroup = 1;
        op->Request.KeptCopies = {
            {{folder.Path(dir + "gone"), IdentityOf(other)}, {kept, IdentityOf(kept)}},
            {{other, IdentityOf(other)}}};
        c.change(kept);
        Run(*op);
        EXPECT_EQ(PathExists(marked[0]), !c.removed);
        EXPECT_EQ(PathExists(marked[1]), !c.removed);
        EXPECT_FALSE(PathExists(marked[2]));
        const std::string reason = "  No unchanged copy is left in its group, kept";
        std::vector<std::string> failures;
        if (!c.removed) failures = {marked[0] + reason, marked[1] + reason};
        EXPECT_EQ(FailureLines(op->Result()), failures);
    }
    // A group without kept copies in the table is never removed.
    const std::string lone = folder.Write("lone", "x");
    auto op = Prepare({lone});
    op->Request.Files[0].KeptGroup = 5;
    Run(*op);
    EXPECT_TRUE(PathExists(lone));
}

// Rows read from a result file: each marked file is compared byte for byte with its group's
// kept copy first, by the worker's thread and by the lanes alike, and before a link: one with
// other bytes of the same size stays with its own reason, one written after its identity was
// taken stays as changed, the one with the same bytes goes.
TEST_F(OperationWorkerTest, FilesFromAResultFileAreComparedWithTheKeptCopyFirst) {
    struct Case {
        const char* name;
        TOperation kind;
        int padding;  // more files in folders of their own, for lanes
    };
    const Case cases[] = {{"one at a time", TOperation::Delete, 0},
                          {"in lanes", TOperation::Delete, 200},
                          {"hard links", TOperation::HardLink, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = "compare" + std::to_string(n++) + "/";
        const std::string kept = folder.Write(dir + "k/k", "same bytes");
        const std::vector<std::string> marked = {folder.Write(dir + "m/same", "same bytes"),
                                                 folder.Write(dir + "m/other", "sAme bytes"),
                                                 folder.Write(dir + "m/written", "same bytes")};
        std::vector<std::string> files = marked;
        for (int i = 0; i < c.padding; ++i)
            files.push_back(
                folder.Write(dir + "p" + std::to_string(i % 8) + "/" + std::to_string(i), "pad"));
        auto op = Prepare(files, c.kind);
        for (size_t i = 0; i < marked.size(); ++i) {
            op->Request.Files[i].KeptGroup = 0;
            op->Request.Files[i].CompareWithKept = true;
        }
        op->Request.KeptCopies = {{{kept, IdentityOf(kept)}}};
        // Written with the same size and time: only its status time tells.
        struct stat before {};
        ASSERT_EQ(stat(marked[2].c_str(), &before), 0);
        const int fd = open(marked[2].c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, "S", 1, 0), 1);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
        Run(*op);
        const std::vector<std::string> failures = {
            marked[1] + "  Its content differs from the copy that stays, kept",
            marked[2] + "  The file has changed since the search"};
        const std::vector<std::string> lines = FailureLines(op->Result());
        std::vector<std::string> own(lines.begin(),
                                     lines.begin() + std::min<size_t>(2, lines.size()));
        EXPECT_EQ(own, failures);
        EXPECT_EQ(RegularContent(marked[1]), "sAme bytes");
        EXPECT_EQ(RegularContent(marked[2]), "Same bytes");
        EXPECT_EQ(RegularContent(kept), "same bytes");
        if (c.kind == TOperation::HardLink) {
            struct stat a {
            }, b{};
            ASSERT_EQ(stat(marked[0].c_str(), &a), 0);
            ASSERT_EQ(stat(kept.c_str(), &b), 0);
            EXPECT_EQ(a.st_ino, b.st_ino);
        } else {
            EXPECT_FALSE(PathExists(marked[0]));
        }
    }
}

TEST_F(OperationWorkerTest, FileInAProtectedPlaceIsRefused) {
    for (TOperation kind : {TOperation::Delete, TOperation::Trash}) {
        const std::string dir = kind == TOperation::Delete ? "delete/" : "trash/";
        const std::string inside = folder.Write(dir + "album/x", "x");
        const std::string outside = folder.Write(dir + "y", "y");
        auto op = Prepare({inside, outside}, kind);
        op->Request.ProtectedPlaces = {folder.Path(dir + "album")};
        const TLanguagePhrase german(TPhraseId::InProtectedPlaceKept, "Geschützt");
        Run(*op);
        EXPECT_TRUE(PathExists(inside));
        EXPECT_FALSE(PathExists(outside));
        EXPECT_EQ(FailureLines(op->Result()), std::vector<std::string>{inside + "  Geschützt"});
        EXPECT_EQ(op->Result().DoneCount, 1);
        EXPECT_EQ(Log().find(inside), std::string::npos);
    }
}

TEST_F(OperationWorkerTest, TerminateBeforeTheFirstFileAttemptsNothing) {
    const std::string file = folder.Write("a", "");
    auto op = Prepare({file});
    op->Terminate();
    Run(*op);
    EXPECT_TRUE(op->Result().Aborted);
    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(op->Worker().CurrentFile(), "");
}

TEST_F(OperationWorkerTest, TerminateDuringTheLastFileCompletesItAndCountsAsAbort) {
    const std::string a = folder.Write("a", "");
    const std::string b = folder.Write("b", "");
    auto op = Prepare({a, b});
    op->Request.OnFileProcessed = [&](const std::string& name, bool) {
        notifications.push_back({name, true, true});
        if (name == b) op->Terminate();
    };
    Run(*op);
    EXPECT_TRUE(op->Result().Aborted);
    EXPECT_EQ(op->Result().DoneCount, 2);
    EXPECT_EQ(notifications.size(), 2u);
}

TEST_F(OperationWorkerTest, PauseHoldsTheWorkerBetweenTwoFiles) {
    const std::string a = folder.Write("a", "");
    const std::string b = folder.Write("b", "");
    auto op = Prepare({a, b});
    op->Request.OnFileProcessed = [&](const std::string& name, bool deleted) {
        notifications.push_back({name, deleted, true});
        if (name == a) op->Pause();  // as the close query does
    };
    op->Resume();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) CheckSynchronizeWait(20);
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_FALSE(PathExists(a));
    EXPECT_TRUE(PathExists(b));
    EXPECT_FALSE(op->ExecuteReturned());
    op->Continue();
    op->WaitFor();
    EXPECT_FALSE(PathExists(b));
    EXPECT_EQ(op->Result().DoneCount, 2);
    EXPECT_FALSE(op->Result().Aborted);
}

// Reported together, but still one call per attempt, in order: the first at once, the
// rest (here) together at the end.
TEST_F(OperationWorkerTest, BatchedNotificationsKeepOneCallPerAttemptInOrder) {
    std::vector<std::string> files;
    for (const char* name : {"a", "b", "c", "d"}) files.push_back(folder.Write(name, ""));
    files.insert(files.begin() + 2, folder.Path("missing"));
    auto op = Prepare(files);
    op->Request.NotifyInterval = 60000;
    std::vector<bool> lastExistsWhenCalled;
    op->Request.OnFileProcessed = [&](const std::string& name, bool deleted) {
        notifications.push_back({name, deleted, IsMainThread()});
        lastExistsWhenCalled.push_back(PathExists(files.back()));
    };
    Run(*op);
    ASSERT_EQ(notifications.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(notifications[i].fileName, files[i]);
        EXPECT_EQ(notifications[i].deleted, i != 2) << i;
        EXPECT_EQ(lastExistsWhenCalled[i], i == 0) << i;
    }
    EXPECT_EQ(op->Result().DoneCount, 4);
}

// An exception on the way (here from the notification) ends the run as aborted; the thread
// keeps it for the owner, and the files after it are not touched.
TEST_F(OperationWorkerTest, ExceptionEndsTheRunAsAborted) {
    const std::string a = folder.Write("a", ""), b = folder.Write("b", "");
    auto op = Prepare({a, b});
    op->Request.OnFileProcessed = [](const std::string&, bool) { throw std::bad_alloc(); };
    Run(*op);
    EXPECT_TRUE(op->Result().Aborted);
    EXPECT_TRUE(op->FatalError() != nullptr);
    EXPECT_EQ(op->Worker().FatalErrorText(), "Cannot allocate memory");
    EXPECT_FALSE(PathExists(a));
    EXPECT_TRUE(PathExists(b));
    EXPECT_EQ(Log(), a + "    info0\r\n");
}

// Files of eight folders asked for in turns, so that the lanes take them apart: each folder's
// files go in the order asked, every attempt is reported once, on the main thread, the log
// holds each removed file once, whole, and the failures come in the order asked.
TEST_F(OperationWorkerTest, LanesKeepEachFoldersOrderAndTheFailuresInRequestOrder) {
    constexpr int kFolders = 8, kPerFolder = 40;
    std::vector<std::string> files;
    for (int i = 0; i < kPerFolder; ++i)
        for (int f = 0; f < kFolders; ++f)
            files.push_back(
                folder.Write("f" + std::to_string(f) + "/file " + std::to_string(i), "x"));
    for (size_t i = 3; i < files.size(); i += 29) ASSERT_EQ(chmod(files[i].c_str(), 0444), 0);
    auto op = Prepare(files);
    std::vector<std::string> failures;
    std::set<std::string> removed;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i % 29 == 3) {
            failures.push_back(files[i] + "  Read-only, kept");
        } else if (i % 31 == 7) {
            ASSERT_EQ(unlink(files[i].c_str()), 0);
            failures.push_back(files[i] + "  No such file or directory");
        } else {
            removed.insert(files[i]);
        }
    }
    Run(*op);

    EXPECT_EQ(FailureLines(op->Result()), failures);
    EXPECT_EQ(op->Result().DoneCount, int(removed.size()));
    EXPECT_EQ(op->Result().FreedBytes, int64_t(removed.size()));
    ASSERT_EQ(notifications.size(), files.size());
    std::map<std::string, std::vector<std::string>> asked, reported;
    for (const std::string& file : files) asked[file.substr(0, file.rfind('/'))].push_back(file);
    for (const Notification& n : notifications) {
        EXPECT_TRUE(n.onMainThread);
        EXPECT_EQ(n.deleted, removed.count(n.fileName) == 1) << n.fileName;
        reported[n.fileName.substr(0, n.fileName.rfind('/'))].push_back(n.fileName);
    }
    EXPECT_EQ(reported, asked);
    std::multiset<std::string> logged;
    std::istringstream log(Log());
    for (std::string line; std::getline(log, line);) logged.insert(line);
    std::multiset<std::string> expectedLog;
    for (size_t i = 0; i < files.size(); ++i)
        if (removed.count(files[i]))
            expectedLog.insert(files[i] + "    info" + std::to_string(i) + "\r");
    EXPECT_EQ(logged, expectedLog);
}

// A pause holds every lane between two files once what they did is shown, and a stop ends
// each lane after the file it is at: counted right after either, at most one more file per
// lane goes.
TEST_F(OperationWorkerTest, PauseHoldsEveryLaneAndAStopEndsEachAfterItsFile) {
    constexpr int kFolders = 8, kPerFolder = 1000;
    std::vector<std::string> files, folders;
    for (int f = 0; f < kFolders; ++f) {
        folders.push_back(folder.MakeFolder("f" + std::to_string(f)));
        for (int i = 0; i < kPerFolder; ++i)
            files.push_back(folder.Write("f" + std::to_string(f) + "/" + std::to_string(i), ""));
    }
    const size_t lanes =
        RemovalLaneCount(files.size(), kFolders, size_t(ProgramArena().max_concurrency()));
    // By the names left in the folders, quickly, so that few files go meanwhile.
    const auto gone = [&] {
        size_t left = 0;
        for (const std::string& path : folders) {
            DIR* dir = opendir(path.c_str());
            while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr)
                left += entry->d_name[0] == '.' ? 0 : 1;
            if (dir != nullptr) closedir(dir);
        }
        return files.size() - left;
    };
    const auto runEvents = [](int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) CheckSynchronizeWait(10);
    };
    auto op = Prepare(files);
    op->Request.NotifyInterval = 20;  // as the window asks
    std::optional<size_t> atPause;
    op->Request.OnFileProcessed = [&](const std::string& name, bool deleted) {
        notifications.push_back({name, deleted, IsMainThread()});
        if (atPause) return;
        op->Pause();
        atPause = gone();
    };
    op->Resume();
    runEvents(300);
    const size_t paused = gone();
    ASSERT_TRUE(atPause.has_value());
    EXPECT_LE(paused, *atPause + lanes);
    EXPECT_LT(paused, files.size());
    EXPECT_EQ(notifications.size(), paused);
    runEvents(200);
    EXPECT_EQ(gone(), paused);
    EXPECT_FALSE(op->ExecuteReturned());

    op->Continue();
    op->Terminate();
    const size_t stopped = gone();
    op->WaitFor();
    EXPECT_LE(gone(), stopped + lanes);
    EXPECT_LT(gone(), files.size());
    EXPECT_TRUE(op->Result().Aborted);
    EXPECT_EQ(size_t(op->Result().DoneCount), gone());
    EXPECT_EQ(notifications.size(), gone());
    EXPECT_TRUE(FailureLines(op->Result()).empty());
}

TEST(SystemErrorTextTest, PlainTextWithoutLineBreak) {
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemErrorText(123456), "Unknown error 123456");
}

}  // namespace
}  // namespace twinfold
