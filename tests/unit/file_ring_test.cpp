// SPDX-License-Identifier: MIT
// ReadFilesFromStart: each entry reads as TFileReader::OpenEntry without status and ReadAt read it,
// or tells what the ordinary path has to do (a link to follow); a file whose pages are not in
// memory is read all the same; a FIFO with a writer does not hold the read up; a forked child
// and a file whose owner refuses O_NOATIME read too.
#include "platform/file_ring.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "common/ordinary_user.h"
#include "common/temp_tree.h"
#include "platform/descriptor.h"
#include "platform/file_reader.h"

namespace twinfold {
namespace {

using testing::AsOrdinaryUser;
using testing::InChildProcess;
using testing::TTempTree;

// What reading a file whole of the length recorded comes to for the comparison.
enum class TOutcome { Whole, Grew, NotRead, ThroughLink };

TOutcome OrdinaryOutcome(int folder, const char* subpath, const char* name, size_t length,
                         std::string& content) {
    TFileReader reader;
    TFileStatus status;
    if (reader.OpenEntry(folder, subpath, name, false, status) != 0) return TOutcome::NotRead;
    if (status.Size >= 0) return TOutcome::ThroughLink;  // the status of a link's target
    content.assign(length + 1, '\0');
    const int64_t got = reader.ReadAt(content.data(), length + 1, 0, length);
    if (got < int64_t(length)) return TOutcome::NotRead;
    content.resize(length);
    return got == int64_t(length) ? TOutcome::Whole : TOutcome::Grew;
}

TOutcome RingOutcome(const TRingFile& file) {
    if (file.Result == -ELOOP) return TOutcome::ThroughLink;
    if (file.Result == int64_t(file.Length)) return TOutcome::Whole;
    return file.Result > int64_t(file.Length) ? TOutcome::Grew : TOutcome::NotRead;
}

class FileRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FileRingAvailable()) GTEST_SKIP() << "no io_uring here, or TWINFOLD_FILE_RING=0";
    }
};

TEST_F(FileRingTest, EntriesReadAsTheOrdinaryOpeningReadsThem) {
    TTempTree tree;
    tree.Write("sub/empty", "");
    tree.Write("sub/one", "1");
    tree.Write("sub/page", std::string(4096, 'p'));
    tree.Write("other/g", "content");
    tree.Symlink(tree.Path("sub/one"), "sub/link");
    tree.Symlink(tree.Path("other"), "sub/to-other");
    tree.MakeFolder("sub/folder");
    ASSERT_EQ(mkfifo(tree.Path("sub/fifo").c_str(), 0644), 0);
    TDescriptor root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root.Valid());
    const struct {
        const char* subpath;
        const char* name;
        size_t length;  // as recorded
        TOutcome expected;
    } cases[] = {
        {"sub/", "empty", 0, TOutcome::Whole},
        {"sub/", "one", 1, TOutcome::Whole},
        {"sub/", "page", 4096, TOutcome::Whole},
        {"sub/", "page", 4095, TOutcome::Grew},
        {"sub/", "page", 5000, TOutcome::NotRead},  // shrank
        {"sub/", "link", 1, TOutcome::ThroughLink},
        {"sub/to-other/", "g", 7, TOutcome::ThroughLink},
        {"sub/", "fifo", 8, TOutcome::NotRead},
        {"sub/", "folder", 8, TOutcome::NotRead},
        {"", "sub", 8, TOutcome::NotRead},
        {"sub/", "missing", 8, TOutcome::NotRead},
        {"other/", "g", 7, TOutcome::Whole},  // no subpath link: the same file reads
    };
    constexpr size_t count = sizeof cases / sizeof cases[0];
    std::vector<std::string> buffers(count);
    std::vector<TRingFile> files(count);
    for (size_t i = 0; i < count; ++i) {
        buffers[i].assign(cases[i].length + 1, '\0');
        files[i] = TRingFile{root.Get(), cases[i].subpath, cases[i].name, buffers[i].data(),
                             cases[i].length};
    }
    ASSERT_TRUE(ReadFilesFromStart(files.data(), count));
    for (size_t i = 0; i < count; ++i) {
        const std::string what = std::string(cases[i].subpath) + cases[i].name;
        std::string content;
        const TOutcome ordinary =
            OrdinaryOutcome(root.Get(), cases[i].subpath, cases[i].name, cases[i].length, content);
        EXPECT_EQ(ordinary, cases[i].expected) << what;
        EXPECT_EQ(RingOutcome(files[i]), ordinary) << what << " gave " << files[i].Result;
        if (ordinary == TOutcome::Whole) {
            EXPECT_EQ(buffers[i].substr(0, cases[i].length), content) << what;
        }
    }
}

// More files than one submission holds, read in a forked child (which must not use the
// parent's ring) and as a user who owns none of them (O_NOATIME refused).
TEST_F(FileRingTest, ManyFilesReadInAChildAndAsAnotherUser) {
    TTempTree tree;
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        names.push_back("f" + std::to_string(i));
        tree.Write(names.back(), std::to_string(i * 7));
    }
    chmod(tree.Root().c_str(), 0755);
    TDescriptor root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root.Valid());
    auto readAll = [&]() -> std::string {
        std::vector<std::string> buffers(names.size());
        std::vector<TRingFile> files(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string expected = std::to_string(i * 7);
            buffers[i].assign(expected.size() + 1, '\0');
            files[i] =
                TRingFile{root.Get(), "", names[i].c_str(), buffers[i].data(), expected.size()};
        }
        if (!ReadFilesFromStart(files.data(), files.size())) return "no ring";
        for (size_t i = 0; i < names.size(); ++i) {
            if (files[i].Result != int64_t(files[i].Length) ||
                buffers[i].compare(0, files[i].Length, std::to_string(i * 7)) != 0) {
                return names[i] + " gave " + std::to_string(files[i].Result);
            }
        }
        return "";
    };
    EXPECT_EQ(readAll(), "");
    EXPECT_EQ(InChildProcess(readAll), "");
    EXPECT_EQ(AsOrdinaryUser(readAll), "");
}

// Drops a file's pages from the page cache, then reads its first page back when keepFirst;
// false when a page that should be out is in memory.
bool DropPages(const std::string& path, bool keepFirst) {
    TDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || fdatasync(fd.Get()) != 0 ||
        posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED) != 0) {
        return false;
    }
    char byte;
    // Without read-ahead, only that page comes in.
    if (keepFirst && (posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_RANDOM) != 0 ||
                      pread(fd.Get(), &byte, 1, 0) != 1)) {
        return false;
    }
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (size_t(st.st_size) + page - 1) / page;
    void* map = mmap(nullptr, pages * page, PROT_READ, MAP_SHARED, fd.Get(), 0);
    if (map == MAP_FAILED) return false;
    std::vector<unsigned char> resident(pages);
    const bool known = mincore(map, pages * page, resident.data()) == 0;
    munmap(map, pages * page);
    for (size_t p = keepFirst ? 1 : 0; known && p < pages; ++p) {
        if (resident[p] & 1) return false;
    }
    return known;
}

// A read that would wait for the disk goes on where the ring opened the file, from where the
// read that does not wait stopped: a file not in memory is not left to the ordinary path
// (which would open it a second time).
TEST_F(FileRingTest, FilesNotInMemoryAreReadWhereTheRingOpenedThem) {
    TTempTree tree;
    auto content = [](size_t length, char seed) {
        std::string text(length, '\0');
        for (size_t i = 0; i < length; ++i) text[i] = char(seed + i * 7 % 61);
        return text;
    };
    const struct {
        const char* name;
        size_t size;
        size_t length;  // asked for
        bool toTheEnd;
        bool firstInMemory;  // and no other page
    } cases[] = {
        {"small", 100, 100, true, false},      {"page", 4096, 4096, true, false},
        {"pages", 40000, 40000, true, false},  {"second-page", 10000, 10000, true, true},
        {"chunk", 100000, 4096, false, false}, {"grew", 3000, 2000, true, false},
    };
    constexpr size_t count = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < count; ++i) {
        tree.Write(cases[i].name, content(cases[i].size, char('a' + i)));
        if (!DropPages(tree.Path(cases[i].name), cases[i].firstInMemory)) {
            GTEST_SKIP() << "the pages of " << cases[i].name << " stay in memory here";
        }
    }
    TDescriptor root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root.Valid());
    std::vector<std::string> buffers(count);
    std::vector<TRingFile> files(count);
    for (size_t i = 0; i < count; ++i) {
        buffers[i].assign(cases[i].length + 1, '\0');
        files[i] = TRingFile{
            root.Get(), "", cases[i].name, buffers[i].data(), cases[i].length, cases[i].toTheEnd};
    }
    ASSERT_TRUE(ReadFilesFromStart(files.data(), count));
    for (size_t i = 0; i < count; ++i) {
        const std::string expected = content(cases[i].size, char('a' + i));
        const bool grew = cases[i].toTheEnd && cases[i].size > cases[i].length;
        EXPECT_EQ(files[i].Result, int64_t(cases[i].length + grew)) << cases[i].name;
        EXPECT_EQ(buffers[i].substr(0, cases[i].length), expected.substr(0, cases[i].length))
            << cases[i].name;
    }
}

// Whether the kernel can take a ring's direct descriptor into the process's table (6.8 on).
bool KernelInstallsDirectDescriptors() {
    struct utsname name;
    int major = 0, minor = 0;
    return uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 8));
}

// A first chunk to keep whose pages were not in memory is left open where the ring opened it
// once all of the chunk is in: the descriptor is the file's (close-on-exec) and reads on. One
// read from memory at once is closed (opening it again costs less than a close of its own for
// every file that ends at its first chunk), as is a file read to its end or one shorter than its
// chunk.
TEST_F(FileRingTest, KeptFirstChunksStayOpenWhereTheRingOpenedThem) {
    if (!KernelInstallsDirectDescriptors()) GTEST_SKIP() << "the kernel keeps no ring's file";
    TTempTree tree;
    const std::string content = [] {
        std::string text(50000, '\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i * 7 % 23);
        return text;
    }();
    const struct {
        const char* name;
        size_t size;
        bool toTheEnd;
        bool kept;
    } cases[] = {
        {"chunk", 50000, false, true},
        {"short", 2000, false, false},
        {"whole", 4096, true, false},
    };
    for (const bool cold : {false, true}) {
        for (const auto& c : cases) {
            tree.Write(c.name, content.substr(0, c.size));
            if (cold && !DropPages(tree.Path(c.name), false)) {
                GTEST_SKIP() << "the pages of " << c.name << " stay in memory here";
            }
        }
        TDescriptor root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(root.Valid());
        std::vector<std::string> buffers(std::size(cases));
        std::vector<TRingFile> files(std::size(cases));
        for (size_t i = 0; i < files.size(); ++i) {
            buffers[i].assign(4097, '\0');
            files[i] = TRingFile{root.Get(),        "",   cases[i].name,
                                 buffers[i].data(), 4096, cases[i].toTheEnd};
            files[i].Keep = true;
        }
        ASSERT_TRUE(ReadFilesFromStart(files.data(), files.size()));
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string where = std::string(cases[i].name) + (cold ? " cold" : " warm");
            EXPECT_EQ(files[i].Result, int64_t(std::min<size_t>(cases[i].size, 4096))) << where;
            ASSERT_EQ(files[i].Fd >= 0, cases[i].kept && cold) << where;
            if (files[i].Fd < 0) continue;
            TDescriptor fd(files[i].Fd);
            struct stat opened, named;
            ASSERT_EQ(fstat(fd.Get(), &opened), 0);
            ASSERT_EQ(stat(tree.Path(cases[i].name).c_str(), &named), 0);
            EXPECT_EQ(opened.st_ino, named.st_ino) << where;
            EXPECT_NE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0) << where;
            std::string rest(cases[i].size - 4096, '\0');
            EXPECT_EQ(pread(fd.Get(), rest.data(), rest.size(), 4096), ssize_t(rest.size()));
            EXPECT_EQ(buffers[i].substr(0, 4096) + rest, content.substr(0, cases[i].size)) << where;
        }
    }
}

// Descriptors closed through the ring are all closed, more than one submission's worth too.
TEST_F(FileRingTest, CloseThroughRingClosesEveryDescriptor) {
    TTempTree tree;
    const std::string path = tree.Write("file", "x");
    std::vector<int> fds;
    for (int i = 0; i < 300; ++i) {
        fds.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0);
    }
    ASSERT_TRUE(CloseThroughRing(fds.data(), fds.size()));
    for (const int fd : fds) EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd;
}

// A FIFO that a writer holds open has no data and would block a read: the non-blocking open
// makes the read end at once, as pread's does, for a whole file and a first chunk alike. (A
// read that waited in the ring would end only at its bound of ten seconds.)
TEST_F(FileRingTest, FifoWithAWriterDoesNotBlock) {
    TTempTree tree;
    ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
    TDescriptor reader(open(tree.Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    TDescriptor writer(open(tree.Path("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(writer.Valid());
    TDescriptor root(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    char buffers[2][9];
    TRingFile files[2] = {{root.Get(), "", "fifo", buffers[0], 8, true},
                          {root.Get(), "", "fifo", buffers[1], 8, false}};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReadFilesFromStart(files, 2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_LT(files[0].Result, 8);
    EXPECT_LT(files[1].Result, 8);
}

}  // namespace
}  // namespace twinfold
