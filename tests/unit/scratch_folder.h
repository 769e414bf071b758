// SPDX-License-Identifier: MIT
// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace twinfold::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/twinfold-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? std::string(made) + "/" : std::string();
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        // Restore permissions a test may have taken away, so that everything can go.
        nftw(
            path_.c_str(),
            [](const char* p, const struct stat*, int type, FTW*) {
                if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
                return 0;
            },
            16, FTW_PHYS);
        nftw(
            path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); },
            16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, ending with "/".
    const std::string& Path() const { return path_; }

    std::string Write(const std::string& name, const std::string& content) const {
        std::string file = path_ + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace twinfold::testing
