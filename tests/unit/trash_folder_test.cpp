// SPDX-License-Identifier: MIT
// The trash as other programs see it: a freedesktop.org trash tool lists and restores what
// was trashed; the trash at the top of another mount is chosen and made as the Trash
// specification asks; a missing home is told with the path tried.
#include "operations/trash_folder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "common/file_identity_of.h"
#include "common/killed_removal.h"
#include "common/ordinary_user.h"
#include "common/temp_tree.h"
#include "operations/checked_removal.h"
#include "operations/operation_worker.h"
#include "platform/program_folder.h"

namespace twinfold {
namespace {

using testing::IdentityOf;
using testing::InChildProcess;
using testing::PathExists;
using testing::ReadWholeFile;
using testing::TTempTree;

// Runs a shell command with the trash of home, and gives what it printed.
std::string RunWithHome(const TTempTree& home, const std::string& command) {
    const std::string line =
        "HOME='" + home.Path() + "' XDG_DATA_HOME='" + home.Path() + "data' " + command + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

TRemovalResult Trash(const std::string& path) {
    return TCheckedRemoval(TOperation::Trash).Remove(path, IdentityOf(path));
}

class TrashFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (home.Path() + "data").c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", oldHome_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }

    TTempTree home;
    TTempTree files;

private:
    std::string oldHome_;
};

TEST_F(TrashFolderTest, TrashToolListsAndRestoresWhatWasTrashed) {
    if (system("command -v trash-list >/dev/null && command -v trash-restore >/dev/null") != 0)
        FAIL() << "trash-cli is not installed (scripts/setup.sh installs it)";
    const std::string plain = files.Write("photos/a b.jpg", "first");
    const std::string accented = files.Write("photos/\xc3\xa4 (1).jpg", "second");
    ASSERT_TRUE(Trash(plain).Removed());
    ASSERT_TRUE(Trash(accented).Removed());

    const std::string listed = RunWithHome(home, "trash-list");
    EXPECT_NE(listed.find(plain), std::string::npos) << listed;
    EXPECT_NE(listed.find(accented), std::string::npos) << listed;

    // trash-restore asks which one, numbering them in its own order: answer for each in turn.
    for (int i = 0; i < 2; ++i)
        RunWithHome(home, "echo 0 | trash-restore '" + files.Path("photos") + "'");
    EXPECT_EQ(ReadWholeFile(plain), "first");
    EXPECT_EQ(ReadWholeFile(accented), "second");
    EXPECT_EQ(RunWithHome(home, "trash-list"), "");
}

// A run killed at any moment leaves every record whole (it gets its name only once written),
// so that a trash tool lists the trash without a parse error.
TEST_F(TrashFolderTest, KillDuringATrashRunLeavesEveryRecordWhole) {
    if (system("command -v trash-list >/dev/null") != 0)
        FAIL() << "trash-cli is not installed (scripts/setup.sh installs it)";
    constexpr int kFiles = 400;
    const std::string info = home.Path("data/Trash/info/");
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        std::vector<TFileRequest> requests;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path =
                files.Write("r" + std::to_string(round) + "/" + std::to_string(i), "x");
            requests.push_back({path, "", IdentityOf(path)});
        }
        const std::string program = files.MakeFolder("program" + std::to_string(round));
        const pid_t child = testing::RemoveInChild(program, requests, TOperation::Trash);
        ASSERT_GE(child, 0);
        // Killed once the run has begun (its first line is logged), a little later each round.
        testing::KillOnceLogged(child, program, std::chrono::microseconds(50),
                                std::chrono::microseconds(round * 97));
    }
    int records = 0;
    if (DIR* dir = opendir(info.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() < 10 || name.compare(name.size() - 10, 10, ".trashinfo") != 0) continue;
            ++records;
            const std::string record = ReadWholeFile(info + name);
            EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u) << name;
            EXPECT_NE(record.find("\nDeletionDate="), std::string::npos) << name;
        }
        closedir(dir);
    }
    EXPECT_GT(records, 0);
    const std::string listed = RunWithHome(home, "trash-list");
    EXPECT_EQ(listed.find("Parse Error"), std::string::npos) << listed.substr(0, 2000);
    EXPECT_EQ(listed.find("rror"), std::string::npos) << listed.substr(0, 2000);
}

TEST_F(TrashFolderTest, RecordHoldsTheEscapedPathAndTheDate) {
    const std::string path = files.Write("n%x\xff.txt", "x");
    ASSERT_TRUE(Trash(path).Removed());
    const std::string record = ReadWholeFile(home.Path("data/Trash/info/n%x\xff.txt.trashinfo"));
    const std::string expected = "[Trash Info]\nPath=" + TTrashFolders::EscapePath(files.Path()) +
                                 "n%25x%FF.txt\nDeletionDate=";
    EXPECT_EQ(record.substr(0, expected.size()), expected);
    // YYYY-MM-DDThh:mm:ss and the line end.
    EXPECT_EQ(record.size(), expected.size() + 20) << record;
    EXPECT_EQ(record[expected.size() + 10], 'T');
    // A second file of that name gets a name of its own, with its own record.
    files.Write("n%x\xff.txt", "y");
    ASSERT_TRUE(Trash(path).Removed());
    EXPECT_EQ(ReadWholeFile(home.Path("data/Trash/files/n%x\xff.txt.2")), "y");
    EXPECT_TRUE(PathExists(home.Path("data/Trash/info/n%x\xff.txt.2.trashinfo")));
}

// Files on another mount (here a bind mount, which rename cannot cross either) go to the
// trash at its top: $topdir/.Trash/$uid when .Trash is a real, sticky folder, otherwise
// $topdir/.Trash-$uid, made private; the record's path is relative to the top.
TEST_F(TrashFolderTest, FileOnAnotherMountGoesToTheTrashAtItsTop) {
    struct Case {
        const char* name;
        const char* prepare;  // shell commands run in the mount's top folder first
        const char* trash;    // where the file must arrive, below the top folder
    };
    const std::string uid = std::to_string(geteuid());
    const Case cases[] = {
        {"no .Trash", "true", ".Trash-"},
        {"sticky .Trash", "mkdir .Trash && chmod 1777 .Trash", ".Trash/"},
        {".Trash without the sticky bit", "mkdir .Trash && chmod 0777 .Trash", ".Trash-"},
        {".Trash a link to a sticky folder",
         "mkdir ../elsewhere && chmod 1777 ../elsewhere && ln -s ../elsewhere .Trash", ".Trash-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = files.MakeFolder("source" + std::to_string(n));
        const std::string top = files.MakeFolder("mounted" + std::to_string(n++));
        const std::string message = InChildProcess([&]() -> std::string {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(source.c_str(), top.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("SKIP ") + strerror(errno);
            if (system(("cd '" + top + "' && " + c.prepare).c_str()) != 0) return "prepare failed";
            const std::string path = top + "sub/a.txt";
            mkdir((top + "sub").c_str(), 0755);
            if (FILE* f = fopen(path.c_str(), "w")) {
                fputs("content", f);
                fclose(f);
            }
            const TRemovalResult result = Trash(path);
            if (!result.Removed()) return "not trashed: " + std::to_string(int(result.Problem));
            const std::string inTrash = top + c.trash + uid + "/";
            struct stat status {};
            if (stat(inTrash.c_str(), &status) != 0) return "no " + inTrash;
            if ((status.st_mode & 0777) != 0700) return "trash folder not private";
            if (ReadWholeFile(inTrash + "files/a.txt") != "content") return "not in " + inTrash;
            const std::string record = ReadWholeFile(inTrash + "info/a.txt.trashinfo");
            if (record.find("\nPath=sub/a.txt\n") == std::string::npos) return "record: " + record;
            return "";
        });
        if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << "cannot bind-mount: " << message;
        EXPECT_EQ(message, "");
    }
}

// No home to hold a trash: the reason names the path tried, and the file stays.
TEST_F(TrashFolderTest, MissingHomeIsToldWithThePathTried) {
    const std::string path = files.Write("a.txt", "x");
    setenv("HOME", "/nonexistent-home", 1);
    unsetenv("XDG_DATA_HOME");
    const TRemovalResult result = Trash(path);
    EXPECT_EQ(result.Problem, TRemovalProblem::TrashNotFound);
    EXPECT_EQ(result.Detail, "/nonexistent-home/.local/share/Trash/");
    EXPECT_TRUE(PathExists(path));
}

}  // namespace
}  // namespace twinfold
