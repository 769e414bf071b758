// SPDX-License-Identifier: MIT
// A forked child sends its message back through a pipe; for the checks it drops root first.
#include "common/ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace twinfold::testing {

// Carries a string out of a forked child over a pipe; the child's exit status decides whether that
// string counts. A check takes this route only when the effective user is root, and otherwise runs
// in the calling process.
std::string InChildProcess(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(pipeFds[0]);
        std::string message = work();
        if (write(pipeFds[1], message.data(), message.size()) < 0) _exit(2);
        _exit(0);
    }
    // Without this close, read would never report end of file.
    close(pipeFds[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

std::string AsOrdinaryUser(const std::function<std::string()>& check) {
    if (geteuid() != 0) return check();
    return InChildProcess([&]() -> std::string {
        // Root is needed for the groups and the gid, so setuid, which gives it up, comes last.
        return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0
                   ? check()
                   : "setuid failed";
    });
}

}  // namespace twinfold::testing
