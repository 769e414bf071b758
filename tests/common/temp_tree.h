// SPDX-License-Identifier: MIT
// A fresh temporary folder for tests that need real files (links, hard links, sparse files and
// taken-away permissions included), removed again with everything in it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace twinfold::testing {

class TTempTree {
public:
    TTempTree();
    ~TTempTree();
    TTempTree(const TTempTree&) = delete;
    TTempTree& operator=(const TTempTree&) = delete;

    // The folder, with a trailing "/".
    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative = {}) const { return root_ + relative; }

    // Creates the file (and missing parent folders) with the given content; returns its path.
    std::string Write(const std::string& relative, const std::string& content) const;
    // A sparse file of the given size whose last byte is lastByte.
    std::string WriteSparse(const std::string& relative, int64_t size, char lastByte) const;
    // Creates the folder and its parents; returns its path with a trailing "/".
    std::string MakeFolder(const std::string& relative) const;
    void Symlink(const std::string& target, const std::string& relative) const;
    void HardLink(const std::string& existing, const std::string& relative) const;

private:
    std::string root_;
};

std::string ReadWholeFile(const std::string& path);
// Whether anything (a dangling link too) stands at the path.
bool PathExists(const std::string& path);
// The status of what stands at the path, a link itself; all zero when nothing does.
struct stat StatusOf(const std::string& path);

// HOME and XDG_DATA_HOME of this test program (its trash among them), a folder of its own.
// UseOwnHome points them there (the window tests call it in initTestCase, before GIO first
// reads them); OwnUserHome does so at its first call.
const TTempTree& UserHome();
void UseOwnHome();
const TTempTree& OwnUserHome();

}  // namespace twinfold::testing
