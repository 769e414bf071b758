// SPDX-License-Identifier: MIT
// Another program renaming in the same folders while files are removed: a name swapped
// between the check and the move, a name taken before the way back, a process that swaps
// or saves over marked files during a whole run, and a kill in the middle of a run, also of one
// that removes files of many folders side by side.
#include "operations/checked_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "common/file_identity_of.h"
#include "common/killed_removal.h"
#include "common/ordinary_user.h"
#include "common/private_names_in.h"
#include "common/temp_tree.h"
#include "common/test_operation.h"
#include "operations/operation_worker.h"
#include "operations/removal_lanes.h"
#include "operations/removal_names.h"
#include "platform/program_folder.h"
#include "platform/task_arena.h"

namespace twinfold {
namespace {

using testing::FailureLines;
using testing::IdentityOf;
using testing::InChildProcess;
using testing::KillOnceLogged;
using testing::LoggedPaths;
using testing::OwnUserHome;
using testing::PathExists;
using testing::PrivateNamesIn;
using testing::ReadWholeFile;
using testing::RemoveInChild;
using testing::TTempTree;
using testing::TTestOperation;

// Content of every regular file directly in the folders, by content: where each one is.
std::map<std::string, std::string> ContentsIn(const std::vector<std::string>& folders) {
    std::map<std::string, std::string> where;
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) continue;
        while (dirent* entry = readdir(dir)) {
            if (entry->d_type != DT_REG) continue;
            where[ReadWholeFile(folder + entry->d_name)] = folder + entry->d_name;
        }
        closedir(dir);
    }
    return where;
}

std::string TrashFiles() { return OwnUserHome().Path() + "data/Trash/files/"; }
std::string TrashInfo() { return OwnUserHome().Path() + "data/Trash/info/"; }

size_t EntriesIn(const std::string& folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.' || IsPrivateName(entry->d_name)) ++count;
        closedir(dir);
    }
    return count;
}

void Exchange(const std::string& a, const std::string& b) {
    ASSERT_EQ(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
        << strerror(errno);
}

// What another program does between two steps of one removal, and what must come of it:
// whatever was not compared stays (at its name, or beside it when the name was taken), and
// a trash record goes only with its file.
TEST(CheckedRemovalTest, OtherFileMovedInBetweenIsPutBack) {
    OwnUserHome();
    for (TOperation kind : {TOperation::Delete, TOperation::Trash}) {
        for (bool nameTaken : {false, true}) {
            SCOPED_TRACE(std::string(kind == TOperation::Trash ? "trash" : "delete") +
                         (nameTaken ? ", name taken before the way back" : ""));
            TTempTree tree;
            const std::string path = tree.Write("marked/a.txt", "compared");
            const std::string other = tree.Write("other/b.txt", "not compared");
            const TFileIdentity identity = IdentityOf(path);
            const size_t trashRecords = EntriesIn(TrashInfo());

            TCheckedRemoval removal(kind);
            removal.SetBetweenStepsForTesting([&](TCheckedRemoval::TStep step) {
                if (step == TCheckedRemoval::TStep::Checked) Exchange(path, other);
                if (step == TCheckedRemoval::TStep::Moved && nameTaken)
                    tree.Write("marked/a.txt", "new");
            });
            bool logged = false;
            const TRemovalResult result =
                removal.Remove(path, identity, [&] { return logged = true; });

            EXPECT_EQ(result.Problem, TRemovalProblem::FileChanged);
            EXPECT_FALSE(logged);
            EXPECT_EQ(ReadWholeFile(other), "compared");
            if (nameTaken) {
                EXPECT_EQ(ReadWholeFile(path), "new");
                ASSERT_EQ(result.LeftAs.rfind(path + ".twinfold-recovered-", 0), 0u)
                    << result.LeftAs;
                EXPECT_EQ(ReadWholeFile(result.LeftAs), "not compared");
            } else {
                EXPECT_EQ(result.LeftAs, "");
                EXPECT_EQ(ReadWholeFile(path), "not compared");
            }
            EXPECT_EQ(EntriesIn(tree.Path("marked/")), nameTaken ? 2u : 1u);
            EXPECT_EQ(EntriesIn(TrashInfo()), trashRecords);
        }
    }
}

// A row that is a link is compared by the file it leads to and removed as the link, also a
// relative one that leads elsewhere from the trash; a link put at the name after the check,
// though it leads to the compared file, is another object and goes back.
TEST(CheckedRemovalTest, LinksAreCheckedAsLinks) {
    OwnUserHome();
    for (TOperation kind : {TOperation::Delete, TOperation::Trash}) {
        SCOPED_TRACE(kind == TOperation::Trash ? "trash" : "delete");
        TTempTree tree;
        const std::string target = tree.Write("elsewhere/target", "compared");
        tree.MakeFolder("files");
        const std::string link = tree.Path("files/rel");
        ASSERT_EQ(symlink("../elsewhere/target", link.c_str()), 0);
        TCheckedRemoval removal(kind);
        EXPECT_TRUE(removal.Remove(link, IdentityOf(link)).Removed());
        EXPECT_FALSE(PathExists(link));
        EXPECT_EQ(ReadWholeFile(target), "compared");

        const std::string file = tree.Write("files/plain", "plain");
        const TFileIdentity identity = IdentityOf(file);
        removal.SetBetweenStepsForTesting([&](TCheckedRemoval::TStep step) {
            if (step != TCheckedRemoval::TStep::Checked) return;
            rename(file.c_str(), tree.Path("moved-away").c_str());
            (void)!symlink(tree.Path("moved-away").c_str(), file.c_str());
        });
        const TRemovalResult planted = removal.Remove(file, identity);
        EXPECT_EQ(planted.Problem, TRemovalProblem::FileChanged);
        EXPECT_EQ(ReadWholeFile(file), "plain");  // through the link, which is back
        EXPECT_EQ(ReadWholeFile(tree.Path("moved-away")), "plain");
    }
}

// Both pass the move: the file that arrives is the compared one; the line is written first.
TEST(CheckedRemovalTest, CheckedFileIsLoggedBeforeItGoes) {
    OwnUserHome();
    for (TOperation kind : {TOperation::Delete, TOperation::Trash}) {
        TTempTree tree;
        const std::string path = tree.Write("a.txt", "compared");
        TCheckedRemoval removal(kind);
        bool existedWhenLogged = false;
        const TRemovalResult result = removal.Remove(path, IdentityOf(path), [&] {
            existedWhenLogged = kind == TOperation::Trash || EntriesIn(tree.Path()) == 1;
            return true;
        });
        EXPECT_TRUE(result.Removed());
        EXPECT_TRUE(existedWhenLogged);
        EXPECT_EQ(EntriesIn(tree.Path()), 0u);
    }
}

// A line that cannot be written keeps the file: it is back at its name, nothing is left
// beside it, and the trash holds neither the file nor its record.
TEST(CheckedRemovalTest, FileWhoseLineFailsGoesBack) {
    OwnUserHome();
    for (TOperation kind : {TOperation::Delete, TOperation::Trash}) {
        SCOPED_TRACE(kind == TOperation::Trash ? "trash" : "delete");
        TTempTree tree;
        const std::string path = tree.Write("a.txt", "compared");
        const size_t trashRecords = EntriesIn(TrashInfo());
        TCheckedRemoval removal(kind);
        int asked = 0;
        const TRemovalResult result = removal.Remove(path, IdentityOf(path), [&] {
            ++asked;
            return false;
        });
        EXPECT_EQ(result.Problem, TRemovalProblem::LogNotWritten);
        EXPECT_EQ(result.LeftAs, "");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ReadWholeFile(path), "compared");
        EXPECT_EQ(EntriesIn(tree.Path()), 1u);
        EXPECT_EQ(EntriesIn(TrashInfo()), trashRecords);
        // Still the compared file: a second attempt removes it.
        EXPECT_TRUE(removal.Remove(path, IdentityOf(path), [] { return true; }).Removed());
        EXPECT_FALSE(PathExists(path));
    }
}

struct TRaceCase {
    const char* name;
    TOperation kind;
    bool editorSave;  // else: swaps with unmarked files
};

// A process that, during a whole run, swaps marked files with unmarked files of another
// folder (RENAME_EXCHANGE, as a sync client's conflict handling may), or saves a new version
// over them as editors do (write beside, rename over). Not one unmarked file and not one new
// version may be removed or trashed.
TEST(CheckedRemovalTest, RenamingProcessNeverGetsAnotherFileRemoved) {
    OwnUserHome();
    constexpr int kFiles = 3000;
    for (const TRaceCase& c : {TRaceCase{"delete, swaps", TOperation::Delete, false},
                               TRaceCase{"trash, swaps", TOperation::Trash, false},
                               TRaceCase{"delete, editor saves", TOperation::Delete, true}}) {
        SCOPED_TRACE(c.name);
        TTempTree tree;
        const std::string marked = tree.MakeFolder("marked"),
                          unmarked = tree.MakeFolder("unmarked");
        SetProgramFolderForTesting(tree.MakeFolder("program"));
        TTestOperation op;
        op.Request.Kind = c.kind;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path =
                tree.Write("marked/m" + std::to_string(i), "marked " + std::to_string(i));
            tree.Write("unmarked/u" + std::to_string(i), "unmarked " + std::to_string(i));
            op.Request.Files.push_back({path, "", IdentityOf(path)});
        }
        // The racer works on the next file the worker will take, as it learns of each attempt.
        std::atomic<bool> done{false};
        std::atomic<int> next{0};
        std::map<int, std::string> lastSaved;  // the racer's own until it has ended
        op.Request.OnFileProcessed = [&](const std::string& name, bool) {
            next = std::atoi(name.c_str() + marked.size() + 1) + 1;
        };
        std::thread racer([&] {
            for (int round = 0; !done.load(); ++round) {
                const int i = next.load();
                if (i >= kFiles) break;
                const std::string m = marked + "m" + std::to_string(i);
                if (c.editorSave) {
                    const std::string temp = m + ".save";
                    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    const std::string content =
                        "new version " + std::to_string(i) + "." + std::to_string(round);
                    if (fd >= 0) {
                        (void)!write(fd, content.data(), content.size());
                        close(fd);
                    }
                    if (rename(temp.c_str(), m.c_str()) == 0) lastSaved[i] = content;
                } else {
                    const std::string u = unmarked + "u" + std::to_string(i);
                    renameat2(AT_FDCWD, m.c_str(), AT_FDCWD, u.c_str(), RENAME_EXCHANGE);
                }
            }
        });
        op.Resume();
        op.WaitFor();
        done = true;
        racer.join();
        SetProgramFolderForTesting("");

        const auto kept = ContentsIn({marked, unmarked});
        const auto trashed = ContentsIn({TrashFiles()});
        int lost = 0, inTrash = 0, removedMarked = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string content = "unmarked " + std::to_string(i);
            if (!kept.count(content)) ++lost;
            if (trashed.count(content)) ++inTrash;
            if (!kept.count("marked " + std::to_string(i))) ++removedMarked;
        }
        for (const auto& [content, where] : trashed)
            if (content.rfind("new version ", 0) == 0) ++inTrash;
        // Each save replaced the version before it; the last one of each name must be there
        // (at its name, or beside it).
        for (const auto& [i, content] : lastSaved) EXPECT_TRUE(kept.count(content)) << content;
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(inTrash, 0);
        // (A save replaces the marked file itself, so only swaps keep every marked content.)
        if (!c.editorSave) EXPECT_EQ(op.Result().DoneCount, removedMarked);
        EXPECT_EQ(op.Result().DoneCount + int(FailureLines(op.Result()).size()), kFiles);
        EXPECT_GT(op.Result().DoneCount, 0);
    }
}

// The same over several folders, so that the run goes in lanes: the racer swaps marked files
// with unmarked files of their own folder, at random, while every lane removes. Not one
// unmarked file may go.
TEST(CheckedRemovalTest, RenamingProcessNeverGetsAnotherFileRemovedByTheLanes) {
    constexpr int kFolders = 6, kPerFolder = 400;
    const size_t lanes = RemovalLaneCount(size_t(kFolders * kPerFolder), kFolders,
                                          size_t(ProgramArena().max_concurrency()));
    if (lanes < 2) GTEST_SKIP() << "one processor: a run has no lanes";
    TTempTree tree;
    SetProgramFolderForTesting(tree.MakeFolder("program"));
    TTestOperation op;
    std::vector<std::string> folders;
    for (int f = 0; f < kFolders; ++f) {
        folders.push_back(tree.MakeFolder("f" + std::to_string(f)));
        for (int i = 0; i < kPerFolder; ++i) {
            const std::string n = std::to_string(f) + "." + std::to_string(i);
            const std::string path = tree.Write("f" + std::to_string(f) + "/m" + n, "marked " + n);
            tree.Write("f" + std::to_string(f) + "/u" + n, "unmarked " + n);
            op.Request.Files.push_back({path, "", IdentityOf(path)});
        }
    }
    // The first attempt waits for the racer's first swap, so that swaps happen during the run.
    std::atomic<bool> started{false}, done{false};
    std::atomic<int> swaps{0};
    op.Request.OnFileProcessed = [&](const std::string&, bool) {
        started = true;
        for (int wait = 0; swaps.load() == 0 && wait < 10000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread racer([&] {
        for (unsigned seed = 1; !done.load();) {
            seed = seed * 1103515245u + 12345u;
            const int pick = int((seed >> 8) % unsigned(kFolders * kPerFolder));
            const std::string n =
                std::to_string(pick / kPerFolder) + "." + std::to_string(pick % kPerFolder);
            const std::string& in = folders[size_t(pick / kPerFolder)];
            if (renameat2(AT_FDCWD, (in + "m" + n).c_str(), AT_FDCWD, (in + "u" + n).c_str(),
                          RENAME_EXCHANGE) == 0 &&
                started.load())
                ++swaps;
        }
    });
    op.Resume();
    op.WaitFor();
    done = true;
    racer.join();
    SetProgramFolderForTesting("");

    const auto kept = ContentsIn(folders);
    int lost = 0, removedMarked = 0;
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kPerFolder; ++i) {
            const std::string n = std::to_string(f) + "." + std::to_string(i);
            if (!kept.count("unmarked " + n)) ++lost;
            if (!kept.count("marked " + n)) ++removedMarked;
        }
    EXPECT_EQ(op.Result().LanesUsed, lanes);
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(op.Result().DoneCount, removedMarked);
    EXPECT_EQ(op.Result().DoneCount + int(FailureLines(op.Result()).size()), kFolders * kPerFolder);
    EXPECT_GT(op.Result().DoneCount, 0);
}

// A kill at any moment of a run: every file that is gone is in the log, at most one file is
// left under a private name, and the next run that touches its folder reports it.
TEST(CheckedRemovalTest, KillDuringARunLeavesNoRemovedFileOutOfTheLog) {
    constexpr int kFiles = 4000;
    int leftoversSeen = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        TTempTree tree;
        const std::string program = tree.MakeFolder("program");
        std::vector<std::string> files;
        for (int i = 0; i < kFiles; ++i)
            files.push_back(tree.Write("files/f" + std::to_string(i), std::to_string(i)));
        std::vector<TFileIdentity> identities;
        for (const std::string& file : files) identities.push_back(IdentityOf(file));

        const pid_t child = RemoveInChild(program, files, identities);
        ASSERT_GE(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + round * 1500));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const std::set<std::string> logged = LoggedPaths(program);
        // A file gone from its name and not in the log can only be the one moved aside.
        const auto inFolder = ContentsIn({tree.Path("files/")});
        int asideNotLogged = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            if (PathExists(files[i]) || logged.count(files[i])) continue;
            ++asideNotLogged;
            const auto aside = inFolder.find(std::to_string(i));
            ASSERT_NE(aside, inFolder.end()) << files[i] << " removed, not logged";
            EXPECT_NE(aside->second.find(kPrivateNamePrefix), std::string::npos) << aside->second;
        }
        EXPECT_LE(asideNotLogged, 1);

        // The next run over the same folder puts back what the killed one left: no name is
        // lost, and nothing stays under a private name.
        SetProgramFolderForTesting(program);
        TTestOperation next;
        for (size_t i = 0; i < files.size(); ++i)
            if (PathExists(files[i])) {
                next.Request.Files.push_back({files[i], "", identities[i]});
                break;
            }
        next.Resume();
        next.WaitFor();
        SetProgramFolderForTesting("");
        EXPECT_LE(next.Result().Leftovers.size(), 1u);
        for (const TLeftover& leftover : next.Result().Leftovers) {
            EXPECT_EQ(leftover.Path.rfind(tree.Path("files/") + kPrivateNamePrefix, 0), 0u)
                << leftover.Path;
            EXPECT_TRUE(leftover.PutBack()) << leftover.Path << " is now " << leftover.Now;
            EXPECT_TRUE(PathExists(leftover.Original));
            ++leftoversSeen;
        }
        EXPECT_EQ(PrivateNamesIn(tree.Path("files/")), 0);
        for (size_t i = 0; i < files.size(); ++i)
            if (!logged.count(files[i]) && next.Request.Files[0].Path != files[i])
                EXPECT_EQ(ReadWholeFile(files[i]), std::to_string(i)) << files[i];
    }
    RecordProperty("leftovers", leftoversSeen);
}

// The same over many folders, which lanes remove side by side: each lane may leave one file
// moved aside and not yet logged, and the next run lists each such file once.
TEST(CheckedRemovalTest, KillDuringARunInLanesLeavesAtMostOneFilePerLaneOutOfTheLog) {
    constexpr int kFolders = 8, kPerFolder = 500;
    // The arena is not made before the fork: the child makes its own threads.
    const size_t lanes = RemovalLaneCount(kFolders * kPerFolder, kFolders, UsableProcessorCount());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        TTempTree tree;
        const std::string program = tree.MakeFolder("program");
        const auto [files, folders, identities] =
            testing::WriteFilesInFolders(tree, kFolders, kPerFolder);

        const pid_t child = RemoveInChild(program, files, identities);
        ASSERT_GE(child, 0);
        // Killed once the run has begun (its first line is logged), a little later each round.
        KillOnceLogged(child, program, std::chrono::microseconds(100),
                       std::chrono::microseconds(round * 700));

        const std::set<std::string> logged = LoggedPaths(program);
        const auto inFolders = ContentsIn(folders);
        std::set<std::string> aside;
        for (size_t i = 0; i < files.size(); ++i) {
            if (PathExists(files[i]) || logged.count(files[i])) continue;
            const auto found = inFolders.find(std::to_string(i));
            ASSERT_NE(found, inFolders.end()) << files[i] << " removed, not logged";
            EXPECT_NE(found->second.find(kPrivateNamePrefix), std::string::npos) << found->second;
            aside.insert(found->second);
        }
        EXPECT_LE(aside.size(), lanes);

        // The next run opens the folders that still hold files; a file logged and moved
        // aside, not yet unlinked, is a leftover there as well. It runs in a child too, so
        // that this process starts no threads that the next fork would lose.
        std::vector<TFileRequest> requests;
        std::set<std::string> opened;
        for (size_t i = 0; i < files.size(); ++i)
            if (PathExists(files[i])) {
                requests.push_back({files[i], "", identities[i]});
                opened.insert(files[i].substr(0, files[i].rfind('/') + 1));
            }
        // Each private name goes back to the name it carries.
        std::multiset<std::string> leftovers;
        for (const auto& [content, path] : inFolders) {
            const std::string folder = path.substr(0, path.rfind('/') + 1);
            TPrivateName parsed;
            if (ParsePrivateName(path.c_str() + folder.size(), parsed) && opened.count(folder))
                leftovers.insert(path + " -> " + folder + parsed.Original);
        }
        const std::string listed = InChildProcess([&] {
            SetProgramFolderForTesting(program);
            TTestOperation next;
            next.Request.Files = requests;
            next.Resume();
            next.WaitFor();
            std::multiset<std::string> found;
            for (const TLeftover& leftover : next.Result().Leftovers)
                found.insert(leftover.Path + " -> " + leftover.Now);
            std::string lines;
            for (const std::string& line : found) lines += line + "\n";
            return lines;
        });
        std::string expected;
        for (const std::string& line : leftovers) expected += line + "\n";
        EXPECT_EQ(listed, expected);
    }
}

}  // namespace
}  // namespace twinfold
