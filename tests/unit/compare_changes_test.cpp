// SPDX-License-Identifier: MIT
// The comparison on hostile ground: files that change while they are compared, empty files
// that are not empty (/proc), FIFOs in a file's place, and a low open-file limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_tree.h"
#include "engine/content_compare.h"
#include "engine/open_file_budget.h"
#include "platform/directory_listing.h"
#include "platform/task_arena.h"

namespace twinfold {
namespace {

using testing::ReadWholeFile;
using testing::TTempTree;

// The file as the walk records it: path, identity and last-write time.
TCandidateFile Recorded(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return TCandidateFile{path, uint64_t(st.st_dev), uint64_t(st.st_ino),
                          FileTimeFromTimespec(st.st_mtim)};
}

std::vector<std::vector<size_t>> Members(const std::vector<TIdenticalSet>& sets) {
    std::vector<std::vector<size_t>> members;
    for (const TIdenticalSet& set : sets) members.push_back(set.Members);
    return members;
}

constexpr size_t kChunk = 4096;
constexpr int64_t kSize = 3 * kChunk;  // three chunks of one page each

// Something done to file b (or its path) just before the read with the given number; with
// one page per chunk and one file after the other, the reads are: a and b's first chunk
// (1, 2), their second (3, 4), their last (5, 6).
struct TChange {
    const char* what;
    int beforeRead;
    bool sparse;  // a and b hold no data, only a hole of kSize bytes
    std::function<void(const TTempTree&)> change;
    bool foundByComparison;  // the comparison itself cannot see it; the look afterwards must
};

void Truncate(const std::string& path, int64_t size) { ASSERT_EQ(truncate(path.c_str(), size), 0); }

void WriteAt(const std::string& path, int64_t offset, char byte) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, &byte, 1, offset), 1);
    close(fd);
}

TEST(CompareChangesTest, FileThatChangesWhileComparedLeavesItsGroup) {
    const TChange changes[] = {
        {"grows before its last chunk", 5, false,
         [](const TTempTree& t) {
             std::ofstream(t.Path("b"), std::ios::app | std::ios::binary) << 'q';
         },
         false},
        {"shrinks", 3, false, [](const TTempTree& t) { Truncate(t.Path("b"), kChunk); }, false},
        {"is written to where it was read already", 3, false,
         [](const TTempTree& t) { WriteAt(t.Path("b"), 0, 'Z'); }, true},
        {"is renamed over while open", 3, false,
         [](const TTempTree& t) {
             std::string other(kSize, 'q');
             other[0] = 'Z';
             t.Write("c", other);
             ASSERT_EQ(rename(t.Path("c").c_str(), t.Path("b").c_str()), 0);
         },
         true},
        {"is replaced by a FIFO before it is opened", 2, false,
         [](const TTempTree& t) {
             ASSERT_EQ(unlink(t.Path("b").c_str()), 0);
             ASSERT_EQ(mkfifo(t.Path("b").c_str(), 0644), 0);
         },
         false},
        {"sparse, shrinks", 3, true, [](const TTempTree& t) { Truncate(t.Path("b"), 2 * kChunk); },
         false},
        {"sparse, grows", 5, true, [](const TTempTree& t) { Truncate(t.Path("b"), kSize + 1); },
         false},
    };
    for (const TChange& change : changes) {
        TTempTree tree;
        std::vector<std::string> paths;
        for (const char* name : {"a", "b"}) {
            if (change.sparse) {
                tree.Write(name, "");
                Truncate(tree.Path(name), kSize);
            } else {
                tree.Write(name, std::string(kSize, 'q'));
            }
            paths.push_back(tree.Path(name));
        }
        std::vector<TCandidateFile> files = {Recorded(paths[0]), Recorded(paths[1])};
        const TCandidateSource fileOf = [&](size_t i) { return files[i]; };
        int reads = 0;
        TReadSizes sizes;
        sizes.Probe = sizes.LargestChunk = kChunk;
        sizes.ParallelStep = SIZE_MAX;  // one file after the other
        TContentComparer comparer(
            [&] {
                if (++reads == change.beforeRead) change.change(tree);
                return false;
            },
            nullptr, nullptr, sizes);
        std::vector<TIdenticalSet> sets = comparer.FindIdentical(2, fileOf, kSize);
        EXPECT_EQ(sets.empty(), !change.foundByComparison) << change.what;
        DropChangedMembers(sets, fileOf, kSize);
        EXPECT_TRUE(sets.empty()) << change.what;
    }
}

// An unchanged pair stays a pair after the look afterwards.
TEST(CompareChangesTest, UnchangedFilesKeepTheirGroup) {
    TTempTree tree;
    const std::vector<TCandidateFile> files = {Recorded(tree.Write("a", "twin")),
                                               Recorded(tree.Write("b", "twin"))};
    const TCandidateSource fileOf = [&](size_t i) { return files[i]; };
    TContentComparer comparer(nullptr, nullptr);
    std::vector<TIdenticalSet> sets = comparer.FindIdentical(2, fileOf, 4);
    DropChangedMembers(sets, fileOf, 4);
    EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{0, 1}}));
}

// A FUSE file system (sshfs) numbers a file anew once the kernel has forgotten it: there the
// file is known by its path, size and time, and a new number is no change. Elsewhere it is.
TEST(CompareChangesTest, NewInodeNumberIsAChangeOnlyWhereNumbersAreStable) {
    EXPECT_EQ(FileSystemKindOf(FUSE_SUPER_MAGIC), TFileSystemKind::UnstableInodes);
    TTempTree tree;
    for (const bool stable : {false, true}) {
        std::vector<TCandidateFile> files = {Recorded(tree.Write("a", "twin")),
                                             Recorded(tree.Write("b", "twin"))};
        for (TCandidateFile& file : files) {
            file.Inode += 1000;  // what the walk saw before the file system forgot the file
            file.StableInode = stable;
        }
        const TCandidateSource fileOf = [&](size_t i) { return files[i]; };
        TContentComparer comparer(nullptr, nullptr);
        std::vector<TIdenticalSet> sets = comparer.FindIdentical(2, fileOf, 4);
        DropChangedMembers(sets, fileOf, 4);
        const std::vector<std::vector<size_t>> expected =
            stable ? std::vector<std::vector<size_t>>() : std::vector<std::vector<size_t>>{{0, 1}};
        EXPECT_EQ(Members(sets), expected) << stable;
    }
}

// A file replaced between the walk and its first read is not the recorded file.
TEST(CompareChangesTest, FileReplacedSinceTheWalkIsNoDuplicate) {
    TTempTree tree;
    std::vector<TCandidateFile> files = {Recorded(tree.Write("a", "twin")),
                                         Recorded(tree.Write("b", "twin")),
                                         Recorded(tree.Write("c", "twin"))};
    tree.Write("new", "twin");
    ASSERT_EQ(rename(tree.Path("new").c_str(), tree.Path("b").c_str()), 0);
    TContentComparer comparer(nullptr, nullptr);
    EXPECT_EQ(Members(comparer.FindIdentical(
                  3, [&](size_t i) { return files[i]; }, 4)),
              (std::vector<std::vector<size_t>>{{0, 2}}));
}

// Left to the look afterwards, the first read opens without reading the status (through a
// ring where there is one): a file replaced since the walk is read all the same. Read whole, it
// joins the set until the look drops it; a file that goes on past its first read is checked by
// its next opening and never joins. Alike when the files' pages are not in memory (the ring
// then reads them where it opened them).
TEST(CompareChangesTest, FileReplacedSinceTheWalkLeftToTheLookNeverStaysInASet) {
    for (const int64_t size : {int64_t(100), 3 * int64_t(kChunk)})
        for (const bool cold : {false, true}) {
            TTempTree tree;
            const std::string content(size_t(size), 't');
            std::vector<TCandidateFile> files;
            for (const char* name : {"a", "b", "c"})
                files.push_back(Recorded(tree.Write(name, content)));
            tree.Write("new", content);
            ASSERT_EQ(rename(tree.Path("new").c_str(), tree.Path("b").c_str()), 0);
            for (const char* name : {"a", "b", "c"}) {
                const int fd = open(tree.Path(name).c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                if (cold) {
                    EXPECT_EQ(fdatasync(fd), 0);
                    EXPECT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
                }
                close(fd);
            }
            const int folder = open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(folder, 0);
            const char* names[] = {"a", "b", "c"};
            for (size_t i = 0; i < files.size(); ++i) {
                files[i].FolderDescriptor = folder;
                files[i].Name = names[i];
            }
            const TCandidateSource fileOf = [&](size_t i) { return files[i]; };
            TReadSizes sizes;
            sizes.Probe = kChunk;
            TContentComparer comparer(nullptr, nullptr, nullptr, sizes,
                                      TOpeningCheck::LeftToTheLookAfterwards);
            std::vector<TIdenticalSet> sets = comparer.FindIdentical(3, fileOf, size);
            if (size > int64_t(kChunk)) {
                EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{0, 2}}))
                    << size << (cold ? " cold" : "");
            }
            DropChangedMembers(sets, fileOf, size);
            EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{0, 2}}))
                << size << (cold ? " cold" : "");
            close(folder);
        }
}

// How many of the process's descriptors are open on the file at path.
int DescriptorsOn(const std::string& path) {
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, target, sizeof target);
        if (length > 0 && std::string(target, size_t(length)) == path) ++count;
    }
    return count;
}

// Drops the file's pages from memory; false where they stay (tmpfs).
bool Cold(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool cold = fstat(fd, &st) == 0 && fdatasync(fd) == 0 &&
                posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    void* map = cold ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0) : nullptr;
    if (map != nullptr && map != MAP_FAILED) {
        std::vector<unsigned char> resident(size_t(st.st_size + 4095) / 4096);
        cold = mincore(map, size_t(st.st_size), resident.data()) == 0;
        for (unsigned char page : resident) cold = cold && (page & 1) == 0;
        munmap(map, size_t(st.st_size));
    }
    close(fd);
    return cold && map != MAP_FAILED;
}

// Left to the look afterwards, a file that goes on past its first chunk is kept open where the
// ring opened it when its pages were not in memory (budget allowing; else opened again) and read
// on there, as the ordinary opening keeps it open. A file changed before
// its first read fails the check of that descriptor at its next chunk; one replaced between its
// first and next chunk is read on where it was opened and dropped by the look. No descriptor
// outlives the run, and one with no place in the budget is never kept.
TEST(CompareChangesTest, FileChangedAroundItsFirstChunkLeftToTheLookNeverStaysInASet) {
    const std::string content(size_t(kSize), 't');
    const struct {
        const char* what;
        int beforeRead;  // of the comparison's stop checks: 1 to 3 before the first chunks
        bool replace;    // renamed over with equal content; else its time set anew
        bool foundByComparison;
    } changes[] = {
        {"written to since the walk", 1, false, true},
        {"replaced since the walk", 1, true, true},
        {"written to after its first chunk", 4, false, false},
        {"replaced after its first chunk", 4, true, false},
    };
    // On one thread, so that the stop checks that change a file and count its descriptors come
    // in the order of the reads, also on a loaded machine.
    const TRequestArena oneThread(1);
    for (const auto& change : changes)
        for (const bool withBudget : {true, false}) {
            const std::string what = std::string(change.what) + (withBudget ? "" : ", no budget");
            TTempTree tree;
            std::vector<TCandidateFile> files;
            const char* names[] = {"a", "b", "c"};
            for (const char* name : names) files.push_back(Recorded(tree.Write(name, content)));
            if (!Cold(tree.Path("a"))) GTEST_SKIP() << "pages stay in memory here";
            const int folder = open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(folder, 0);
            for (size_t i = 0; i < files.size(); ++i) {
                files[i].FolderDescriptor = folder;
                files[i].Name = names[i];
            }
            const TCandidateSource fileOf = [&](size_t i) { return files[i]; };
            TReadSizes sizes;
            sizes.Probe = sizes.LargestChunk = kChunk;
            sizes.ParallelStep = SIZE_MAX;
            int reads = 0;
            int keptDuringTheRun = -1;
            TOpenFileBudget none(0);
            TContentComparer comparer(
                [&] {
                    if (++reads == 4) keptDuringTheRun = DescriptorsOn(tree.Path("a"));
                    if (reads != change.beforeRead) return false;
                    if (change.replace) {
                        tree.Write("new", content);
                        EXPECT_EQ(rename(tree.Path("new").c_str(), tree.Path("b").c_str()), 0);
                    } else {
                        const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
                        EXPECT_EQ(utimensat(AT_FDCWD, tree.Path("b").c_str(), times, 0), 0);
                    }
                    return false;
                },
                nullptr, withBudget ? nullptr : &none, sizes,
                TOpeningCheck::LeftToTheLookAfterwards);
            std::vector<TIdenticalSet> sets = comparer.FindIdentical(3, fileOf, kSize);
            EXPECT_EQ(keptDuringTheRun, withBudget ? 1 : 0) << what;
            for (const char* name : names) EXPECT_EQ(DescriptorsOn(tree.Path(name)), 0) << what;
            if (change.foundByComparison) {
                EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{0, 2}})) << what;
            }
            DropChangedMembers(sets, fileOf, kSize);
            EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{0, 2}})) << what;
            close(folder);
        }
}

// /proc files report size 0 and have content: only files that read empty are empty.
TEST(CompareChangesTest, EmptyFilesAreThoseThatReadEmpty) {
    TTempTree tree;
    const std::vector<std::string> paths = {tree.Write("e1", ""), "/proc/sys/kernel/ostype",
                                            tree.Write("e2", ""), "/proc/self/status"};
    TContentComparer comparer(nullptr, nullptr);
    auto sets = comparer.FindIdentical(
        paths.size(),
        [&](size_t i) {
            return TCandidateFile{paths[i], 0, 0, {}};
        },
        0);
    EXPECT_EQ(Members(sets), (std::vector<std::vector<size_t>>{{0, 2}}));
}

// Runs body in a child process and returns what it returns ("" = passed).
std::string InChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(pipeFds[0]);
        const std::string message = body();
        if (write(pipeFds[1], message.data(), message.size()) < 0) _exit(2);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

// 700 files in 5 groups of 140, three chunks each, so that files would be kept open.
std::vector<std::string> WriteFiveGroups(const TTempTree& tree) {
    std::vector<std::string> paths;
    for (int i = 0; i < 700; ++i) {
        std::string content(5 * TReadSizes().Probe / 2, 'g');
        content[0] = char('0' + i % 5);
        paths.push_back(
            tree.Write("d" + std::to_string(i % 7) + "/f" + std::to_string(i), content));
    }
    return paths;
}

std::string GroupSizes(const std::vector<TIdenticalSet>& sets) {
    std::string sizes;
    for (const TIdenticalSet& set : sets) sizes += std::to_string(set.Members.size()) + " ";
    return sizes;
}

// The tool under a hard limit of 80 descriptors: the comparison keeps fewer files open.
TEST(CompareChangesTest, LowOpenFileLimitKeepsEveryFileInItsGroup) {
    TTempTree tree, capture;
    WriteFiveGroups(tree);
    const std::string out = capture.Path("out");
    const std::string message = InChild([&]() -> std::string {
        const struct rlimit limit = {80, 80};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) != 1) return "no output file";
        close(fd);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 2);
        execl(TWINFOLD_CLI_PATH, TWINFOLD_CLI_PATH, "--lf", tree.Root().c_str(), nullptr);
        return "exec failed";
    });
    EXPECT_EQ(message, "");  // the tool ran and ended with 0
    const std::string listed = ReadWholeFile(out);
    size_t files = 0, groups = 0;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
        if (line == std::string(106, '-')) {
            ++groups;
        } else if (!line.empty()) {
            ++files;
        }
    }
    EXPECT_EQ(files, 700u);
    EXPECT_EQ(groups + 1, 5u);  // separators between groups
}

// Descriptors run out although the budget says otherwise: the files that met EMFILE are read
// again once others are closed, and none leaves its group.
TEST(CompareChangesTest, FilesThatMeetEmfileStayInTheirGroups) {
    TTempTree tree;
    const std::vector<std::string> paths = WriteFiveGroups(tree);
    const std::string message = InChild([&]() -> std::string {
        const struct rlimit limit = {128, 128};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
        std::vector<int> taken;
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
        for (int i = 0; i < 3 && !taken.empty(); ++i) {
            close(taken.back());
            taken.pop_back();
        }
        TOpenFileBudget generous(1000);
        TContentComparer comparer(nullptr, nullptr, &generous);
        const auto sets = comparer.FindIdentical(
            paths.size(),
            [&](size_t i) {
                return TCandidateFile{paths[i], 0, 0, {}};
            },
            int64_t(5 * TReadSizes().Probe / 2));
        const std::string sizes = GroupSizes(sets);
        return sizes == "140 140 140 140 140 " ? "" : "groups of " + sizes;
    });
    EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace twinfold
