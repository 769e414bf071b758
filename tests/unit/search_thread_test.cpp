// SPDX-License-Identifier: MIT
// The search thread's walk: what is recorded, what is skipped, files reached twice, stops.
#include "engine/search_thread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "common/ordinary_user.h"
#include "common/private_mounts.h"
#include "common/temp_tree.h"
#include "platform/descriptor.h"
#include "platform/directory_listing.h"
#include "unit/search_fixture.h"

namespace twinfold {
namespace {

using testing::AsOrdinaryUser;
using testing::DisplayedGroups;
using testing::InChildProcess;
using testing::RecordedFiles;
using testing::RunRequest;
using testing::RunSearch;
using testing::TestRequest;
using testing::TTempTree;

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Once the walk has ended: the files whose size another shares, and the bytes the
// comparison may read, which its progress reaches at the end, also where files differ early.
TEST(SearchThreadTest, CandidatesAndBytesToCompareOnceTheWalkHasEnded) {
    TTempTree tree;
    tree.Write("a1", "same!");
    tree.Write("a2", "same!");
    tree.Write("b1", "differs1");
    tree.Write("b2", "differs2");
    tree.Write("b3", "Xiffers3");
    tree.Write("lone", "only one of its size");
    tree.Write("e1", "");
    tree.Write("e2", "");
    auto search = RunSearch({tree.Root()}, "");
    EXPECT_TRUE(search->WalkEnded());
    EXPECT_EQ(search->FilesFound(), 8u);
    EXPECT_EQ(search->Candidates(), 7u);
    EXPECT_EQ(search->BytesToCompare(), 2u * 5 + 3u * 8);
    EXPECT_EQ(search->BytesComparedOrSettled(), search->BytesToCompare());
}

TEST(SearchThreadTest, WalkRecordsMatchingFilesAndEntersEveryFolder) {
    TTempTree tree;
    tree.Write("a.txt", "1");
    tree.Write(".hidden.txt", "22");
    tree.Write("b.doc", "333");
    tree.Write("notes.doc/inner.TXT", "4444");
    tree.Write("notes.doc/other.doc", "55555");
    tree.Write("sub/deep/c.txt", "");
    chmod(tree.Path("a.txt").c_str(), 0444);
    std::string place = tree.Root().substr(0, tree.Root().size() - 1);  // no trailing "/"
    auto search = RunSearch({tree.Path("missing"), place}, "*.txt");
    EXPECT_FALSE(search->Aborted());
    EXPECT_TRUE(search->Finished());
    EXPECT_EQ(
        RecordedFiles(*search),
        (std::vector<std::string>{tree.Path("sub/deep/c.txt"), tree.Path("a.txt"),
                                  tree.Path(".hidden.txt"), tree.Path("notes.doc/inner.TXT")}));
    auto failures = search->ListingFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Folder, tree.Path("missing/"));
    EXPECT_TRUE(failures[0].IsPlace);
    EXPECT_EQ(failures[0].Error, ENOENT);
    EXPECT_EQ(search->FoldersWalked(), 4u);
    EXPECT_EQ(search->FilesFound(), 4u);

    auto records = search->FileList().LockList();
    const TFileRecord& a = records[1];
    EXPECT_EQ(a.Path(), tree.Root());
    struct stat st;
    ASSERT_EQ(stat(tree.Path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(a.LastWrite, FileTimeFromTimespec(st.st_mtim));
    EXPECT_EQ(a.Group, 0);
}

TEST(SearchThreadTest, FileReachedTwiceIsOneRecordAndTheWalkEnds) {
    TTempTree tree;
    tree.Write("top/x.bin", "same content");
    tree.Write("top/copy.bin", "same content");
    tree.HardLink(tree.Path("top/x.bin"), "top/inner/hardlink.bin");
    tree.Symlink(tree.Path("top/x.bin"), "top/inner/filelink.bin");
    tree.Symlink(tree.Path("top"), "top/inner/back-to-top");  // a cycle
    tree.Symlink(tree.Path("top/inner"), "top/inner-link");
    tree.Symlink(tree.Path("nowhere"), "top/dangling.bin");
    ASSERT_EQ(mkfifo(tree.Path("top/fifo.bin").c_str(), 0644), 0);
    // The place twice, and a place inside another.
    auto search = RunSearch({tree.Path("top/inner"), tree.Path("top"), tree.Path("top/")});
    EXPECT_FALSE(search->Aborted());
    std::vector<std::string> files = RecordedFiles(*search);
    ASSERT_EQ(files.size(), 2u);
    auto groups = DisplayedGroups(*search);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].size(), 2u);
    std::set<ino_t> inodes;
    for (const std::string& f : groups[0]) {
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        inodes.insert(st.st_ino);
    }
    EXPECT_EQ(inodes.size(), 2u) << "a file was grouped with itself";
    EXPECT_EQ(search->FoldersWalked(), 2u);
}

// A place given through a link to a folder that another place reaches by its own path: the
// own path, in either order of the places; given alone, the place as given.
TEST(SearchThreadTest, PlaceThroughALinkGivesWayToTheFoldersOwnPath) {
    TTempTree tree;
    tree.Write("x/real/f", "abc");
    tree.Write("x/real/g", "abc");
    tree.Symlink(tree.Path("x/real"), "x/l");
    const std::vector<std::string> own = {tree.Path("x/real/f"), tree.Path("x/real/g")};
    EXPECT_EQ(DisplayedGroups(*RunSearch({tree.Path("x/l"), tree.Path("x")})),
              (std::vector<std::vector<std::string>>{own}));
    EXPECT_EQ(DisplayedGroups(*RunSearch({tree.Path("x"), tree.Path("x/l")})),
              (std::vector<std::vector<std::string>>{own}));
    EXPECT_EQ(DisplayedGroups(*RunSearch({tree.Path("x/l")})),
              (std::vector<std::vector<std::string>>{{tree.Path("x/l/f"), tree.Path("x/l/g")}}));
}

// A later command checks that a row's path still names the file and folder the search saw,
// so each row carries both identities; a place reached through a link keeps its link path.
TEST(SearchThreadTest, RowsCarryTheIdentityOfTheirFileAndFolder) {
    TTempTree tree;
    tree.Write("real/a.bin", "twin");
    tree.Write("real/b.bin", "twin");
    tree.Symlink(tree.Path("real"), "via");
    auto search = RunSearch({tree.Path("via")});
    std::vector<TResultRow> rows = BuildResultRows(search->FileList());
    ASSERT_EQ(rows.size(), 2u);
    struct stat folder;
    ASSERT_EQ(stat(tree.Path("real").c_str(), &folder), 0);
    for (const TResultRow& row : rows) {
        EXPECT_EQ(row.Folder, tree.Path("via/"));
        struct stat st;
        ASSERT_EQ(stat((row.Folder + row.Name).c_str(), &st), 0);
        EXPECT_EQ(row.Identity.Device, uint64_t(st.st_dev));
        EXPECT_EQ(row.Identity.Inode, uint64_t(st.st_ino));
        EXPECT_EQ(row.LastWrite(), FileTimeFromTimespec(st.st_mtim));
        EXPECT_EQ(row.Identity.StatusChange, FileTimeFromTimespec(st.st_ctim));
        EXPECT_EQ(row.Identity.FolderDevice, uint64_t(folder.st_dev));
        EXPECT_EQ(row.Identity.FolderInode, uint64_t(folder.st_ino));
    }
}

TEST(SearchThreadTest, NamesAreBytesWhateverTheyHold) {
    TTempTree tree;
    const std::vector<std::string> names = {"\xff\xfe not utf-8", "with\nnewline", "-leading-dash",
                                            "  blanks  ", "tab\there"};
    for (const std::string& name : names) tree.Write("d/" + name, "identical bytes");
    auto search = RunSearch({tree.Path("d")});
    auto groups = DisplayedGroups(*search);
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(tree.Path("d/" + name));
    EXPECT_EQ(Sorted(groups[0]), Sorted(expected));
}

TEST(SearchThreadTest, PathsNearTheLengthLimitAreCompared) {
    TTempTree tree;
    std::string relative;
    const std::string segment(200, 'p');
    while (tree.Root().size() + relative.size() + segment.size() + 1 < PATH_MAX - 40) {
        relative += segment + "/";
    }
    relative += std::string(PATH_MAX - 2 - tree.Root().size() - relative.size() - 30, 'q') + "/";
    tree.Write(relative + "a", "twin");
    tree.Write(relative + "b", "twin");
    ASSERT_GE(tree.Path(relative + "a").size(), size_t(PATH_MAX - 32));
    auto groups = DisplayedGroups(*RunSearch({tree.Root()}));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0],
              (std::vector<std::string>{tree.Path(relative + "a"), tree.Path(relative + "b")}));
}

struct TToolRun {
    bool ok = false;  // ran and exited with 0
    int exitCode = -1;
    std::string out, err;
};

// Runs twinfold-cli --lf PLACE..., after the given words (a command that starts it, such as
// prlimit with its arguments). A child process of its own: the forked child of AsOrdinaryUser
// or of a test's own mounts cannot run oneTBB tasks once the parent has started them.
TToolRun RunTool(const std::vector<std::string>& places, std::vector<std::string> before = {}) {
    TTempTree capture;
    const std::string out = capture.Path("out"), err = capture.Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The tool starts with the three standard descriptors alone, as from a shell: under a
    // limit of a few descriptors, one that the test runner left open (a sanitizer's
    // symbolizer pipe) would leave its loader none.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    for (const char* word : {TWINFOLD_CLI_PATH, "--lf"}) before.push_back(word);
    before.insert(before.end(), places.begin(), places.end());
    std::vector<char*> argv;
    for (std::string& word : before) argv.push_back(word.data());
    argv.push_back(nullptr);
    TToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.ok = run.exitCode == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = testing::ReadWholeFile(out);
    // A sanitized build's runtime notes its own trouble ("==PID==WARNING: ...", such as no
    // descriptor left for its symbolizer under a tight limit); they are not the tool's output.
    std::istringstream lines(testing::ReadWholeFile(err));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("==", 0) != 0) run.err += line + '\n';
    }
    return run;
}

// The tool's groups (paths below root, " |" between groups) and its summary line.
std::string ToolResult(const std::vector<std::string>& places, const std::string& root) {
    const TToolRun run = RunTool(places);
    if (!run.ok) return "the tool failed: " + run.err;
    std::string text;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        text += line.rfind(root, 0) == 0 ? " " + line.substr(root.size()) : " |";
    std::istringstream summary(run.err);
    for (std::string line; std::getline(summary, line);)
        if (line.find("files examined") != std::string::npos) text += " / " + line;
    return text;
}

// On a tmpfs (a fresh one of the test's own, in a child's mount namespace) a folder lists its
// entries newest first, so each tree is made in two orders: files first, links first. A
// file is listed by its own path, never by a link to it; a folder by its own path, never
// through a link to it; a link only where the file's own path is not searched, and removing
// it frees nothing.
TEST(SearchThreadTest, FileReachedThroughLinksIsListedByItsOwnPathInEitherListingOrder) {
    TTempTree tree;
    const std::string mountPoint = tree.MakeFolder("mount");
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty()) problem = testing::MountTmpfs(mountPoint, "1m");
        if (!problem.empty()) return "SKIP " + problem;
        std::string text;
        for (const std::string order : {"files-first/", "links-first/"}) {
            const std::string root = "mount/" + order;
            auto make = [&](const std::vector<std::function<void()>>& steps) {
                if (order == "links-first/") {
                    for (auto step = steps.rbegin(); step != steps.rend(); ++step) (*step)();
                } else {
                    for (const auto& step : steps) step();
                }
            };
            tree.MakeFolder(root + "a");
            tree.MakeFolder(root + "b");
            tree.MakeFolder(root + "c/real");
            make({[&] { tree.Write(root + "a/z", "abc"); },
                  [&] { tree.Symlink("z", root + "a/x"); }});
            make({[&] { tree.Write(root + "b/z", "abc"); },
                  [&] { tree.Symlink("z", root + "b/x"); },
                  [&] { tree.Symlink("z", root + "b/y"); }});
            // A folder and a link to it; the link's name is the shorter.
            make({[&] { tree.Write(root + "c/real/z", "abc"); },
                  [&] { tree.Symlink("real", root + "c/l"); }});
            // Only a link to a file of no place: listed, and freeing nothing.
            tree.Write(root + "outside/twin", "defg");
            tree.Write(root + "d/twin", "defg");
            tree.Symlink("../outside/twin", root + "d/zz");
            const std::string r = tree.Path(root);
            text += ToolResult({r + "a", r + "b", r + "c", r + "d"}, r) + "\n";
        }
        return text;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    const std::string expected =
        " d/twin d/zz | a/z b/z c/real/z / 5 files examined, 2 groups, 5 files in groups, 6 bytes "
        "in copies beyond one file per group\n";
    EXPECT_EQ(message, expected + expected);
}

// A bind-mount loop (t shown again at t/a/b, where t/a/b/a/b is the folder the mount covers),
// a place inside a place and a place twice: every order of the places finds the same files,
// by the same paths.
TEST(SearchThreadTest, PlacesInEveryOrderFindTheSameAcrossABindMountLoop) {
    TTempTree tree;
    tree.Write("t/f1", "one");
    tree.Write("t/a/f2", "one");
    tree.Write("t/a/b/f3", "one");
    const std::string t = tree.Path("t");
    const std::string message = InChildProcess([&]() -> std::string {
        std::string problem = testing::PrivateMounts();
        if (problem.empty()) problem = testing::BindMount(t, t + "/a/b");
        if (!problem.empty()) return "SKIP " + problem;
        std::vector<std::string> places = {t, t + "/a/b", t + "/a", t};
        std::sort(places.begin(), places.end());
        std::string first, differing;
        do {
            const std::string found = ToolResult(places, tree.Root());
            if (first.empty()) first = found;
            if (found != first) {
                for (const std::string& place : places) differing += place + " ";
                differing += ":" + found + "\n";
            }
        } while (std::next_permutation(places.begin(), places.end()));
        return first + "\n" + differing;
    });
    if (message.rfind("SKIP ", 0) == 0) GTEST_SKIP() << message;
    EXPECT_EQ(message,
              " t/f1 t/a/f2 t/a/b/a/b/f3 / 3 files examined, 1 groups, 3 files in groups, 6 bytes "
              "in copies beyond one file per group\n");
}

// Each is named, and the tool ends with its status for a search that could not read everything.
TEST(SearchThreadTest, UnreadableFoldersAndFilesAreSkipped) {
    TTempTree tree;
    tree.Write("closed/a", "twin");
    tree.Write("open/b", "twin");
    tree.Write("open/c", "twin");
    tree.Write("open/d", "twin");
    tree.Write("unsearchable/e", "twin");  // listable, but its entries cannot be reached
    tree.Write("unsearchable/sub/f", "twin");
    chmod(tree.Root().c_str(), 0755);
    chmod(tree.Path("closed").c_str(), 0);
    chmod(tree.Path("open/d").c_str(), 0);
    chmod(tree.Path("unsearchable").c_str(), 0444);
    std::string message = AsOrdinaryUser([&]() -> std::string {
        TToolRun run = RunTool({tree.Root()});
        if (run.exitCode != 5) return "the tool ended with " + std::to_string(run.exitCode);
        if (run.out != tree.Path("open/b\n") + tree.Path("open/c\n")) return "wrong groups";
        std::vector<std::string> warnings;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("twinfold-cli: cannot ", 0) == 0) warnings.push_back(line);
        }
        if (Sorted(warnings) !=
            Sorted(
                {"twinfold-cli: cannot list " + tree.Path("closed/") + ": Permission denied",
                 "twinfold-cli: cannot list " + tree.Path("unsearchable/sub/") +
                     ": Permission denied",
                 "twinfold-cli: cannot read " + tree.Path("unsearchable/e") + ": Permission denied",
                 "twinfold-cli: cannot read " + tree.Path("open/d") + ": Permission denied"})) {
            return "wrong failures: " + run.err;
        }
        if (run.err.find(", 2 folders could not be listed, 2 files could not be read\n") ==
            std::string::npos)
            return "wrong summary: " + run.err;
        return "";
    });
    EXPECT_EQ(message, "");
}

TEST(SearchThreadTest, StopDuringTheWalkSkipsTheComparison) {
    TTempTree tree;
    tree.Write("a/1", "twin");
    tree.Write("a/2", "twin");
    tree.Write("b/3", "twin");
    std::vector<std::string> announced;
    auto search = RunSearch({tree.Root()}, "", [&](TSearchRequest&, TSearchEvents& e) {
        e.Folder = [&](TSearchThread& sender, const std::string& folder) {
            announced.push_back(folder);
            if (announced.size() == 2) sender.Terminate();
        };
    });
    EXPECT_TRUE(search->Aborted());
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0], tree.Root());
    auto records = search->FileList().LockList();
    for (const TFileRecord* item : records) EXPECT_EQ(item->Group, 0);
}

TEST(SearchThreadTest, PauseHoldsTheComparisonWithinARunUntilContinue) {
    TTempTree tree;
    // Long enough to read that the comparison cannot end during the pause unnoticed.
    tree.WriteSparse("a", int64_t(1) << 30, 'x');
    tree.WriteSparse("b", int64_t(1) << 30, 'x');
    std::thread resumer;
    std::atomic<bool> heldStill{false};
    std::atomic<uint64_t> readWhilePaused{0};
    auto search = RunSearch({tree.Root()}, "", [&](TSearchRequest&, TSearchEvents& e) {
        e.Compare = [&](TSearchThread& sender, const std::string&, const std::string&) {
            if (resumer.joinable()) return;
            sender.Pause();
            resumer = std::thread([&sender, &heldStill, &readWhilePaused] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const uint64_t before = sender.BytesCompared();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                heldStill = sender.BytesCompared() == before;
                readWhilePaused = before;
                sender.Continue();
            });
        };
    });
    resumer.join();
    EXPECT_TRUE(heldStill);
    EXPECT_LT(readWhilePaused, search->BytesCompared()) << "the work went on during the pause";
    EXPECT_FALSE(search->Aborted());
    EXPECT_EQ(DisplayedGroups(*search).size(), 1u);
}

// The search looks at every group member once more after all runs: a file whose time
// changes after it was read (here while its partner is being read with it) leaves its group,
// while a group nobody touched stays.
TEST(SearchThreadTest, MemberChangedAfterItWasReadLeavesItsGroup) {
    TTempTree tree;
    const std::string touched = tree.Write("touched/a", "same content, touched");
    tree.Write("touched/b", "same content, touched");
    tree.Write("kept/a", "kept");
    tree.Write("kept/b", "kept");
    bool changed = false;
    auto search = RunSearch({tree.Root()}, "", [&](TSearchRequest&, TSearchEvents& e) {
        e.Compare = [&](TSearchThread&, const std::string& first, const std::string&) {
            // The first file of the run has been read by now; only its time changes.
            if (first.rfind(tree.Path("touched/"), 0) != 0 || changed) return;
            const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
            changed = utimensat(AT_FDCWD, first.c_str(), times, 0) == 0;
        };
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(DisplayedGroups(*search),
              (std::vector<std::vector<std::string>>{{tree.Path("kept/a"), tree.Path("kept/b")}}));
}

TEST(SearchThreadTest, ProgressIntervalLimitsAnnouncements) {
    TTempTree tree;
    for (int i = 0; i < 5; ++i) tree.Write("f" + std::to_string(i) + "/x", "twin");
    int folders = 0, every = 0;
    std::vector<std::pair<std::string, std::string>> pairs;
    RunSearch({tree.Root()}, "", [&](TSearchRequest& r, TSearchEvents& e) {
        r.ProgressInterval = 1000000;
        e.Folder = [&](TSearchThread&, const std::string&) { ++folders; };
    });
    RunSearch({tree.Root()}, "", [&](TSearchRequest&, TSearchEvents& e) {
        e.Folder = [&](TSearchThread&, const std::string&) { ++every; };
        e.Compare = [&](TSearchThread& sender, const std::string& a, const std::string& b) {
            EXPECT_EQ(a, sender.FirstFile());
            EXPECT_EQ(b, sender.SecondFile());
            pairs.emplace_back(a, b);
        };
    });
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(every, 6);
    ASSERT_EQ(pairs.size(), 4u);  // the run's first file with each other one
    for (const auto& [first, second] : pairs) {
        EXPECT_EQ(first, pairs[0].first);
        EXPECT_NE(second, first);
    }
}

// Whether the folder at path is on a pseudo-file system; false when it cannot be told.
bool OnPseudoFileSystem(const std::string& path) {
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 &&
           FileSystemKindOf(int64_t(fs.f_type)) == TFileSystemKind::Pseudo;
}

// Every folder the walk entered, checked against its parent: on another device, it must not
// be a pseudo-file system, nor be reached by a link out of one. Returns the offenders.
std::vector<std::string> FoldersAcrossPseudoBorders(const std::vector<std::string>& announced,
                                                    const std::set<std::string>& places) {
    std::vector<std::string> offenders;
    for (const std::string& folder : announced) {
        if (places.count(folder) != 0) continue;
        const std::string entry = folder.substr(0, folder.size() - 1);
        const std::string parent = entry.substr(0, entry.rfind('/') + 1);
        struct stat self, up, link;
        if (stat(folder.c_str(), &self) != 0 || stat(parent.c_str(), &up) != 0 ||
            lstat(entry.c_str(), &link) != 0) {
            continue;  // a process that has ended
        }
        if (self.st_dev == up.st_dev) continue;
        if (OnPseudoFileSystem(folder) || (OnPseudoFileSystem(parent) && S_ISLNK(link.st_mode)))
            offenders.push_back(folder);
    }
    return offenders;
}

// Whether path, below place, passes through a symbolic link (place itself may be one).
bool ReachedThroughLink(const std::string& place, const std::string& path) {
    const std::string full = path.back() == '/' ? path : path + '/';
    for (size_t end = full.find('/', place.size()); end != std::string::npos;
         end = full.find('/', end + 1)) {
        struct stat st;
        if (lstat(full.substr(0, end).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

// Pseudo-file systems (/proc, /sys, devpts, cgroup, ...) are real on this machine: a place on
// one is walked, within it; a place elsewhere never enters one, by a mount below it or by a
// link; and no link in one is followed, not even to its own folders (/proc/N/fd/*, cwd, root
// lead anywhere, also to mounts that do not answer). Small places only: all of /proc or /sys
// is as large as the machine and its processes make it.
TEST(SearchThreadTest, PseudoFileSystemsAreWalkedOnlyAsPlaces) {
    TTempTree tree;
    tree.Write("a.txt", "mine");
    tree.Write("real/b.txt", "mine too");
    tree.Symlink(tree.Path("real"), "to-real");
    int links = 0;
    for (const char* target :
         {"/proc", "/sys", "/proc/sys/kernel", "/sys/kernel", "/dev/pts", "/proc/version"}) {
        tree.Symlink(target, "link" + std::to_string(++links));
    }
    // Links in /proc/self/fd/ to a folder of /proc itself and to a file of the tree.
    const TDescriptor procFolder(open("/proc/sys/kernel", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const TDescriptor treeFile(open(tree.Path("a.txt").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(procFolder.Valid() && treeFile.Valid());
    const std::string none = "*.twinfold-matches-nothing";
    struct TCase {
        std::vector<std::string> places;
        std::string mask;
    } cases[] = {{{"/proc/self/"}, ""},
                 {{"/sys/kernel/"}, none},
                 {{"/dev/"}, none},
                 {{tree.Root()}, ""},
                 {{"/proc/sys/kernel/"}, "ostype;osrelease"}};
    for (const TCase& c : cases) {
        std::vector<std::string> announced;
        auto search = RunSearch(c.places, c.mask, [&](TSearchRequest&, TSearchEvents& e) {
            e.Folder = [&](TSearchThread&, const std::string& folder) {
                announced.push_back(folder);
            };
        });
        EXPECT_FALSE(search->Aborted());
        const std::set<std::string> places(c.places.begin(), c.places.end());
        EXPECT_EQ(FoldersAcrossPseudoBorders(announced, places), std::vector<std::string>{})
            << c.places[0];
        EXPECT_GT(search->FoldersWalked(), 0u) << c.places[0];
        if (!OnPseudoFileSystem(c.places[0])) continue;
        std::vector<std::string> throughLinks;
        for (const std::string& path : announced) {
            if (ReachedThroughLink(c.places[0], path)) throughLinks.push_back(path);
        }
        for (const std::string& path : RecordedFiles(*search)) {
            if (ReachedThroughLink(c.places[0], path)) throughLinks.push_back(path);
        }
        EXPECT_EQ(throughLinks, std::vector<std::string>{}) << c.places[0];
    }
    // Only the tree's own files, and its link to its own folder, are walked from the tree.
    std::vector<std::string> announced;
    auto search = RunSearch({tree.Root()}, "", [&](TSearchRequest&, TSearchEvents& e) {
        e.Folder = [&](TSearchThread&, const std::string& folder) { announced.push_back(folder); };
    });
    EXPECT_EQ(Sorted(announced), Sorted({tree.Root(), tree.Path("real/"), tree.Path("to-real/")}));
    EXPECT_EQ(Sorted(RecordedFiles(*search)),
              Sorted({tree.Path("a.txt"), tree.Path("real/b.txt")}));
    // A place on one is walked as given.
    EXPECT_EQ(Sorted(RecordedFiles(*RunSearch({"/sys/kernel"}, "uevent_seqnum;fscaps"))),
              Sorted({"/sys/kernel/fscaps", "/sys/kernel/uevent_seqnum"}));
}

// On a pseudo-file system the size 0 says nothing (most /proc files report it and many hold
// text): such files are left out, so no group of "empty" files comes from one, whether or not
// they read empty at the moment. Empty files elsewhere still form their group.
TEST(SearchThreadTest, FilesOfSizeZeroOnPseudoFileSystemsAreLeftOut) {
    TTempTree tree;
    tree.Write("e1", "");
    tree.Write("e2", "");
    auto search = RunSearch({"/proc/self/", "/proc/sys/kernel/", tree.Root()});
    std::vector<std::string> empty;
    {
        auto records = search->FileList().LockList();
        for (const TFileRecord* item : records) {
            if (item->Size == 0) empty.push_back(item->FullName());
        }
    }
    EXPECT_EQ(empty, (std::vector<std::string>{tree.Path("e1"), tree.Path("e2")}));
    EXPECT_EQ(DisplayedGroups(*search),
              (std::vector<std::vector<std::string>>{{tree.Path("e1"), tree.Path("e2")}}));
}

// A pause holds the tasks that list ahead, not only the search thread, until Continue; the
// search then ends with what an undisturbed one finds. The pause is asked before the start:
// asked at the first folder's announcement, it could come after the tasks had listed every
// folder already (a busy machine is slow to run the announcement).
TEST(SearchThreadTest, PauseHoldsTheListingTasksUntilContinue) {
    TTempTree tree;
    for (int i = 0; i < 600; ++i) {
        tree.Write("w" + std::to_string(i % 40) + "/d" + std::to_string(i) + "/f",
                   std::to_string(i % 7));
    }
    std::thread resumer;
    std::atomic<bool> heldStill{false};
    std::atomic<uint64_t> listedWhilePaused{0};
    auto search = RunRequest(TestRequest({tree.Root()}), {}, [&](TSearchThread& s) {
        s.Pause();
        resumer = std::thread([&s, &heldStill, &listedWhilePaused] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const uint64_t before = s.FoldersListed();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            heldStill = s.FoldersListed() == before;
            listedWhilePaused = before;
            s.Continue();
        });
    });
    resumer.join();
    EXPECT_TRUE(heldStill);
    EXPECT_LT(listedWhilePaused, 641u) << "the listing went on during the pause";
    EXPECT_FALSE(search->Aborted());
    EXPECT_EQ(search->FoldersListed(), 641u);
    EXPECT_EQ(RecordedFiles(*search), RecordedFiles(*RunSearch({tree.Root()})));
}

// The comparison opens a file relative to its folder when the walk holds that open, relative
// to a held folder above it when not, or by its path: the groups are the same. No folder is
// reached below a held one through a symbolic link.
TEST(SearchThreadTest, GroupsDoNotDependOnWhichFoldersAreHeldOpen) {
    TTempTree tree;
    for (int i = 0; i < 24; ++i) {
        const std::string content = "content " + std::to_string(i % 5) + std::string(i % 3, '+');
        tree.Write(
            "a" + std::to_string(i % 3) + "/b" + std::to_string(i % 2) + "/f" + std::to_string(i),
            content);
    }
    tree.Symlink(tree.Path("a1"), "a0/b1/link");
    tree.Write("outside/c/twin", "content 0");
    tree.Symlink(tree.Path("outside/c"), "a2/linked");
    const auto expected =
        DisplayedGroups(*RunSearch({tree.Root()}, "", [](TSearchRequest& r, TSearchEvents&) {
            r.HeldFolderBudget = 0;  // every file by its path
        }));
    EXPECT_EQ(expected.size(), 9u);  // files i and i + 15 are equal
    for (int budget : {1, 2, 5, -1}) {
        auto search = RunSearch({tree.Root()}, "", [&](TSearchRequest& r, TSearchEvents&) {
            r.HeldFolderBudget = budget;
        });
        EXPECT_EQ(DisplayedGroups(*search), expected) << budget;
    }
}

// With few descriptors the walk waits for them or opens folders by path: it never drops one.
TEST(SearchThreadTest, LowOpenFileLimitDropsNoFolder) {
    TTempTree tree;
    int files = 0;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 8; ++b) {
            // Sizes of their own: no comparison, which has a budget of its own.
            for (int k = 0; k < 2; ++k) {
                tree.Write(
                    "a" + std::to_string(a) + "/b" + std::to_string(b) + "/c/f" + std::to_string(k),
                    std::string(size_t(++files), 'x'));
            }
        }
    }
    for (const char* limit : {"--nofile=5:5", "--nofile=9:9", "--nofile=24:24"}) {
        TToolRun run = RunTool({tree.Root()}, {"/usr/bin/prlimit", limit});
        EXPECT_TRUE(run.ok) << limit;
        EXPECT_EQ(run.err, std::to_string(files) +
                               " files examined, 0 groups, 0 files in groups, 0 bytes in copies "
                               "beyond one file per group\n")
            << limit;
    }
}

}  // namespace
}  // namespace twinfold
