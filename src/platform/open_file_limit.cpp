// SPDX-License-Identifier: MIT
// getrlimit/setrlimit of RLIMIT_NOFILE and a count of the open descriptors.
#include "platform/open_file_limit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>

namespace twinfold {
namespace {

// The kernel's ceiling for RLIMIT_NOFILE, which an unlimited hard limit cannot exceed.
rlim_t KernelOpenFileCeiling() {
    unsigned long ceiling = 0;
    if (FILE* file = std::fopen("/proc/sys/fs/nr_open", "re")) {
        if (std::fscanf(file, "%lu", &ceiling) != 1) ceiling = 0;
        std::fclose(file);
    }
    return ceiling != 0 ? rlim_t(ceiling) : rlim_t(1) << 20;
}

}  // namespace

void RaiseOpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0 || limit.rlim_max != RLIM_INFINITY) return;
    limit.rlim_cur = KernelOpenFileCeiling();
    setrlimit(RLIMIT_NOFILE, &limit);
}

size_t OpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur == RLIM_INFINITY) return size_t(1) << 20;
    return size_t(limit.rlim_cur);
}

long OpenDescriptorCount() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    long count = -1;  // the listing's own descriptor
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(folder);
    return count;
}

}  // namespace twinfold
