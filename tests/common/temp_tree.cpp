// SPDX-License-Identifier: MIT
// Temporary folders made with mkdtemp and removed depth-first, permissions restored first.
#include "common/temp_tree.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace twinfold::testing {
namespace {

// Turns a failed setup step into an exception, so a test stops there instead of running on a
// half-made tree.
void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// Makes each part that a slash follows: "/tmp/t/a/b" makes /tmp, /tmp/t and /tmp/t/a, but not b.
void MakeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // The result is ignored because most parts already exist.
        mkdir(path.substr(0, slash).c_str(), 0755);
    }
}

int Unlock(const char* path, const struct stat* st, int type, FTW*) {
    // A folder that cannot be read arrives as FTW_DNR rather than FTW_D, and is the one that most
    // needs the chmod.
    if (type == FTW_D || type == FTW_DNR) chmod(path, 0755);
    (void)st;
    return 0;
}

// Relies on the depth-first walk: rmdir succeeds only once the entries inside are gone. Links are
// unlinked themselves, as FTW_PHYS doesn't follow them.
int RemoveEntry(const char* path, const struct stat*, int type, FTW*) {
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR) {
        rmdir(path);
    } else {
        unlink(path);
    }
    return 0;
}

}  // namespace

TTempTree::TTempTree() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/twinfold-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    Check(mkdtemp(buffer.data()) != nullptr, "mkdtemp");
    // Paths are built as root_ + relative, which depends on this slash.
    root_ = std::string(buffer.data()) + "/";
}

TTempTree::~TTempTree() {
    // Pre-order pass makes every folder listable again, then a depth-first pass removes.
    nftw(root_.c_str(), Unlock, 64, FTW_PHYS);
    nftw(root_.c_str(), RemoveEntry, 64, FTW_PHYS | FTW_DEPTH);
}

std::string TTempTree::Write(const std::string& relative, const std::string& content) const {
    const std::string path = root_ + relative;
    MakeParents(path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "open " + path);
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. Empty content skips it
    // and leaves an empty file.
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        Check(n > 0, "write " + path);
        done += size_t(n);
    }
    close(fd);
    return path;
}

// The size must be at least 1: for 0 the offset is -1, pwrite fails and Check throws. A size of
// 4096 puts lastByte at offset 4095.
std::string TTempTree::WriteSparse(const std::string& relative, int64_t size, char lastByte) const {
    const std::string path = root_ + relative;
    MakeParents(path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "open " + path);
    Check(ftruncate(fd, off_t(size)) == 0, "ftruncate " + path);
    Check(pwrite(fd, &lastByte, 1, off_t(size - 1)) == 1, "pwrite " + path);
    close(fd);
    return path;
}

std::string TTempTree::MakeFolder(const std::string& relative) const {
    std::string path = root_ + relative;
    // Added before MakeParents, which would otherwise leave out the last folder.
    if (path.back() != '/') path += '/';
    MakeParents(path);
    return path;
}

// The target is stored as given, so it may dangle, and a relative one counts from the link's
// folder.
void TTempTree::Symlink(const std::string& target, const std::string& relative) const {
    const std::string path = root_ + relative;
    MakeParents(path);
    Check(symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
}

// Unlike relative, existing is used as it stands, not below the root.
void TTempTree::HardLink(const std::string& existing, const std::string& relative) const {
    const std::string path = root_ + relative;
    MakeParents(path);
    Check(link(existing.c_str(), path.c_str()) == 0, "link " + path);
}

// A file that cannot be opened reads as "", just like an empty one.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

const TTempTree& UserHome() {
    // Made at the first call and removed when the program exits normally.
    static const TTempTree home;
    return home;
}

void UseOwnHome() {
    setenv("HOME", UserHome().Path().c_str(), 1);
    setenv("XDG_DATA_HOME", UserHome().Path("data").c_str(), 1);
}

const TTempTree& OwnUserHome() {
    // The static's initializer runs once, so later calls leave the environment alone.
    static const bool set = [] {
        UseOwnHome();
        return true;
    }();
    (void)set;
    return UserHome();
}

}  // namespace twinfold::testing
