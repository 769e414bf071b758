// SPDX-License-Identifier: MIT
// A process's existence by kill(pid, 0) and its start time from /proc.
#include "platform/process_alive.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace twinfold {
namespace {

std::string ReadSmallFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// Seconds since the epoch at which the process started; -1 when /proc cannot tell.
int64_t StartOf(pid_t process) {
    // The fields after the command name, which may hold blanks and ")", count from its last
    // ")"; the start time, in clock ticks since boot, is field 22.
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(process) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    const char* at = stat.c_str() + close + 1;
    for (int field = 3; field < 22 && at != nullptr; ++field) at = std::strchr(at + 1, ' ');
    if (at == nullptr) return -1;
    const unsigned long long ticks = std::strtoull(at + 1, nullptr, 10);
    const std::string system = ReadSmallFile("/proc/stat");
    const size_t boot = system.find("\nbtime ");
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (boot == std::string::npos || perSecond <= 0) return -1;
    const long long bootTime = std::strtoll(system.c_str() + boot + 7, nullptr, 10);
    return int64_t(bootTime) + int64_t(ticks / (unsigned long long)perSecond);
}

}  // namespace

bool ProcessMayHaveMade(pid_t process, int64_t madeAt) {
    if (process <= 0) return false;
    if (process == getpid()) return true;
    if (kill(process, 0) != 0 && errno == ESRCH) return false;
    const int64_t start = StartOf(process);
    // A second of slack: the boot time is rounded to seconds.
    return start < 0 || start <= madeAt + 1;
}

}  // namespace twinfold
