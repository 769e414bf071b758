// SPDX-License-Identifier: MIT
// What the benchmarks share: the folder a benchmark is given, timing in milliseconds, and the
// files they make (one file with given content, a tree of pairs of identical files, removing
// a tree again).
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/path_text.h"

namespace twinfold::bench {

// The folder the first argument names, ending with "/"; without one, the usage goes to
// standard error and the benchmark ends with status 2.
inline std::string FolderArgument(int argc, char* argv[], const char* usage) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s\n", usage);
        std::exit(2);
    }
    return WithSlash(argv[1]);
}

inline double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// How long f takes, in milliseconds.
template <class F>
double Time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return Milliseconds(std::chrono::steady_clock::now() - start);
}

// A failed write ends the benchmark: figures over a tree that is not all there mean nothing.
inline void WriteFile(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

// Pairs of files g<N>-1 and g<N>-2 of equal content, a thousand files to a folder.
inline void MakeTree(const std::string& root, int groups) {
    constexpr int kFilesPerFolder = 1000;
    mkdir(root.c_str(), 0755);
    for (int g = 0; g < groups; ++g) {
        const std::string folder = root + "d" + std::to_string(2 * g / kFilesPerFolder) + "/";
        if (2 * g % kFilesPerFolder == 0) mkdir(folder.c_str(), 0755);
        const std::string content = "content of group " + std::to_string(g) + "\n";
        char name[32];
        for (int copy = 1; copy <= 2; ++copy) {
            std::snprintf(name, sizeof name, "g%07d-%d.txt", g, copy);
            WriteFile(folder + name, content);
        }
    }
}

inline int RemoveEntry(const char* path, const struct stat*, int type, FTW*) {
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

// Everything below root and root itself; links are removed, not followed.
inline void RemoveTree(const std::string& root) {
    nftw(root.c_str(), RemoveEntry, 64, FTW_PHYS | FTW_DEPTH);
}

}  // namespace twinfold::bench
