// SPDX-License-Identifier: MIT
// getrlimit/setrlimit of RLIMIT_NOFILE and a count of the open descriptors.
#include "platform/open_file_limit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

void RaiseSoftLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0 || limit.rlim_max != RLIM_INFINITY) return;
    limit.rlim_cur = KernelOpenFileCeiling();
    setrlimit(RLIMIT_NOFILE, &limit);
}

// A descriptor duplicated to the highest planned number makes the kernel size the table
// for all of them; the table stays when the duplicate is closed.
void GrowDescriptorTable() {
    const size_t highest = std::min(OpenFileLimit(), kPlannedDescriptors) - 1;
    const int any = open("/", O_PATH | O_CLOEXEC);
    if (any < 0) return;
    const int high = fcntl(any, F_DUPFD_CLOEXEC, int(highest));
    if (high >= 0) close(high);
    close(any);
}

}  // namespace

void RaiseOpenFileLimit() {
    RaiseSoftLimit();
    GrowDescriptorTable();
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
