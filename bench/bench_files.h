// SPDX-License-Identifier: MIT
// The files the benchmarks make: one file with given content, a tree of pairs of identical
// files, and removing a tree again.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace twinfold::bench {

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
