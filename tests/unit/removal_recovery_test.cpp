// SPDX-License-Identifier: MIT
// What a killed removal had moved aside goes back to its name: the private names of gone
// processes in a folder (a taken name left beside, others' names left alone), a name too long
// to be carried, and a whole run killed at any moment, put back at the next start from its
// journal.
#include "operations/removal_recovery.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>

#include "common/file_identity_of.h"
#include "common/killed_removal.h"
#include "common/private_names_in.h"
#include "common/temp_tree.h"
#include "operations/checked_removal.h"
#include "operations/operation_worker.h"
#include "operations/removal_names.h"
#include "platform/directory_listing.h"
#include "platform/program_folder.h"

namespace twinfold {
namespace {

using testing::IdentityOf;
using testing::LoggedPaths;
using testing::PathExists;
using testing::PrivateNamesIn;
using testing::ReadWholeFile;
using testing::TTempTree;

// The ID of a process that has ended.
pid_t GoneProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string Hex16() { return "0123456789abcdef"; }

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<TLeftover> RecoverIn(const std::string& folder) {
    TDescriptor fd = OpenFolder(folder);
    return RecoverLeftovers(fd.Get(), folder);
}

// Every kind of entry that may stand under a private name, and what becomes of it.
TEST(RemovalRecoveryTest, LeftoversGoBackToTheirNamesOrBesideThem) {
    TTempTree tree;
    const std::string dir = tree.MakeFolder("d");
    const std::string gone = std::to_string(GoneProcess());
    const std::string self = std::to_string(getpid());
    const std::string aside = kPrivateNamePrefix + Hex16();
    const std::string longName(240, 'L');
    tree.Write("d/" + aside + "-" + gone + "-a.txt", "a");
    tree.Write("d/" + aside + "-" + gone + "-b.txt", "b moved aside");
    tree.Write("d/b.txt", "b of the user");
    tree.Write("d/" + aside + "-" + self + "-c.txt", "c in flight");  // a running process's
    tree.Write("d/" + std::string(kPrivateNamePrefix) + "fedcba9876543210", "older program's");
    tree.Write("d/" + std::string(kPrivateNamePrefix) + "notours", "the user's");
    tree.Write("d/" + aside + "-" + gone + "/" + longName, "long");  // a private folder
    tree.MakeFolder("d/" + std::string(kPrivateNamePrefix) + "1111111111111111-" + gone);
    tree.MakeFolder("d/" + aside + "-" + gone + "-folder");  // removals never move folders
    tree.Write("d/" + std::string(kPrivateNamePrefix) + "0123-" + gone + "-e", "short hex");

    std::map<std::string, TLeftover> found;
    for (TLeftover& leftover : RecoverIn(dir)) found[leftover.Path] = leftover;

    EXPECT_EQ(ReadWholeFile(dir + "a.txt"), "a");
    EXPECT_TRUE(found[dir + aside + "-" + gone + "-a.txt"].PutBack());

    const TLeftover& taken = found[dir + aside + "-" + gone + "-b.txt"];
    EXPECT_EQ(ReadWholeFile(dir + "b.txt"), "b of the user");
    EXPECT_EQ(taken.Original, dir + "b.txt");
    EXPECT_EQ(taken.Now.rfind(dir + "b.txt.twinfold-recovered-", 0), 0u) << taken.Now;
    EXPECT_EQ(ReadWholeFile(taken.Now), "b moved aside");

    const std::string older = dir + kPrivateNamePrefix + "fedcba9876543210";
    EXPECT_EQ(found[older].Now, older);
    EXPECT_EQ(found[older].Original, "");

    EXPECT_EQ(ReadWholeFile(dir + longName), "long");
    EXPECT_TRUE(found[dir + aside + "-" + gone + "/" + longName].PutBack());

    // Left alone and not told: a running process's, names this program does not make, folders.
    EXPECT_EQ(found.size(), 4u);
    const std::vector<std::string> expected = {
        std::string(kPrivateNamePrefix) + "0123-" + gone + "-e",
        aside + "-" + gone + "-folder",
        aside + "-" + self + "-c.txt",
        std::string(kPrivateNamePrefix) + "fedcba9876543210",
        std::string(kPrivateNamePrefix) + "notours",
        "a.txt",
        "b.txt",
        taken.Now.substr(dir.size()),
        longName,
    };
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(NamesIn(dir), sorted);
}

// A name that does not fit into a private name with it goes into a private folder under its
// own name for the moment; nothing of that stays.
TEST(RemovalRecoveryTest, LongNameIsMovedAsideInAPrivateFolder) {
    TTempTree tree;
    const std::string dir = tree.MakeFolder("d");
    const std::string name(250, 'n');
    const std::string path = tree.Write("d/" + name, "content");
    TCheckedRemoval removal(TOperation::Delete);
    std::vector<std::string> whileAside;
    removal.SetBetweenStepsForTesting([&](TCheckedRemoval::TStep step) {
        if (step != TCheckedRemoval::TStep::Moved) return;
        for (const std::string& entry : NamesIn(dir))
            for (const std::string& inside : NamesIn(dir + entry + "/"))
                whileAside.push_back(entry + "/" + inside);
    });
    EXPECT_TRUE(removal.Remove(path, IdentityOf(path)).Removed());
    ASSERT_EQ(whileAside.size(), 1u);
    TPrivateName parsed;
    EXPECT_TRUE(ParsePrivateName(whileAside[0].substr(0, whileAside[0].find('/')).c_str(), parsed));
    EXPECT_EQ(whileAside[0].substr(whileAside[0].find('/') + 1), name);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{});
}

std::vector<std::string> JournalsIn(const std::string& program) {
    std::vector<std::string> journals;
    for (const std::string& name : NamesIn(program))
        if (name.rfind("removal-journal-", 0) == 0) journals.push_back(name);
    return journals;
}

// A run over many folders (lanes side by side), killed at some moment: the next start puts
// every file that was moved aside back at its name from the run's journal, or beside it when
// the name was taken meanwhile, and the journal goes.
TEST(RemovalRecoveryTest, KilledRunIsPutBackAtTheNextStart) {
    constexpr int kFolders = 6, kPerFolder = 400;
    int putBack = 0, besides = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        TTempTree tree;
        const std::string program = tree.MakeFolder("program");
        const auto [files, folders, identities] =
            testing::WriteFilesInFolders(tree, kFolders, kPerFolder);

        const pid_t child = testing::RemoveInChild(program, files, identities);
        ASSERT_GE(child, 0);
        testing::KillOnceLogged(child, program, std::chrono::microseconds(100),
                                std::chrono::microseconds(round * 500));
        ASSERT_EQ(JournalsIn(program).size(), 1u);

        // In the last rounds another program takes the names of what was moved aside.
        std::set<std::string> takenNames;
        if (round >= 4)
            for (const std::string& folder : folders)
                for (const std::string& name : NamesIn(folder)) {
                    TPrivateName parsed;
                    if (!ParsePrivateName(name.c_str(), parsed) || parsed.Original.empty())
                        continue;
                    tree.Write(folder.substr(tree.Root().size()) + parsed.Original, "taken");
                    takenNames.insert(folder + parsed.Original);
                }

        SetProgramFolderForTesting(program);
        const std::vector<TLeftover> found = RecoverAfterKilledRuns();
        const std::set<std::string> logged = LoggedPaths(program);
        SetProgramFolderForTesting("");

        for (const TLeftover& leftover : found) {
            if (takenNames.count(leftover.Original)) {
                EXPECT_EQ(leftover.Now.rfind(leftover.Original + ".twinfold-recovered-", 0), 0u);
                EXPECT_EQ(ReadWholeFile(leftover.Original), "taken");
                ++besides;
            } else {
                EXPECT_TRUE(leftover.PutBack()) << leftover.Path << " is now " << leftover.Now;
                ++putBack;
            }
        }
        EXPECT_EQ(found.size() >= takenNames.size(), true);
        // No file is lost: what the log does not list is at its name, or beside a taken one.
        std::map<std::string, std::string> beside;
        for (const TLeftover& leftover : found) beside[leftover.Original] = leftover.Now;
        for (size_t i = 0; i < files.size(); ++i) {
            if (logged.count(files[i]) && !PathExists(files[i])) continue;
            const std::string at = takenNames.count(files[i]) ? beside[files[i]] : files[i];
            EXPECT_EQ(ReadWholeFile(at), std::to_string(i)) << files[i];
        }
        for (const std::string& folder : folders) EXPECT_EQ(PrivateNamesIn(folder), 0) << folder;
        EXPECT_EQ(JournalsIn(program), std::vector<std::string>{});
    }
    RecordProperty("put back", putBack);
    RecordProperty("left beside a taken name", besides);
}

// A journal of a process that runs is its own: nothing in its folders is touched.
TEST(RemovalRecoveryTest, RunningProcessesJournalIsLeftAlone) {
    TTempTree tree;
    const std::string program = tree.MakeFolder("program");
    const std::string dir = tree.MakeFolder("d");
    const std::string aside = NewPrivateName() + "-a.txt";
    tree.Write("d/" + aside, "in flight");
    struct stat status {};
    ASSERT_EQ(stat(dir.c_str(), &status), 0);
    const std::string journal = "removal-journal-" + std::to_string(getpid()) + "-99";
    tree.Write("program/" + journal, std::to_string(status.st_dev) + " " +
                                         std::to_string(status.st_ino) + " " + dir +
                                         std::string(1, '\0'));
    SetProgramFolderForTesting(program);
    const std::vector<TLeftover> found = RecoverAfterKilledRuns();
    SetProgramFolderForTesting("");
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(JournalsIn(program), std::vector<std::string>{journal});
    EXPECT_EQ(ReadWholeFile(dir + aside), "in flight");
}

}  // namespace
}  // namespace twinfold
