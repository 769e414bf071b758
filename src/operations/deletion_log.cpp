// SPDX-License-Identifier: MIT
// The log's place, its safe opening and its appending.
#include "operations/deletion_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/program_folder.h"
#include "platform/user_folders.h"

namespace twinfold {
namespace {

constexpr int kNotRegular = -1;  // in place of an errno: something else stands at the path

bool WriteWhole(int fd, const std::string& line) {
    ssize_t written;
    do {
        written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return false;
    if (size_t(written) != line.size()) {
        errno = ENOSPC;  // a short write to a regular file means the disk is full
        return false;
    }
    return true;
}

}  // namespace

std::string DeletionLogPath() {
    if (KeepsFilesInProgramFolder()) return ProgramFolder() + kDeletionLogName;
    return UserDataFolder() + "Twinfold/" + kDeletionLogName;
}

bool TDeletionLog::Open() {
    path_ = DeletionLogPath();
    if (!MakeFoldersFor(path_)) {
        GiveUp(errno);
        return false;
    }
    // The log names the user's files, so it is the user's alone.
    TDescriptor log(
        open(path_.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    struct stat status {};
    if (!log.Valid()) {
        // A link (ELOOP) or a FIFO without a reader (ENXIO): say what stands there.
        const int error = errno;
        GiveUp(lstat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode) ? kNotRegular
                                                                              : error);
        return false;
    }
    if (fstat(log.Get(), &status) != 0) {
        GiveUp(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        GiveUp(kNotRegular);
        return false;
    }
    fd_ = std::move(log);
    return true;
}

void TDeletionLog::Append(const std::string& line) {
    TState state = state_.load(std::memory_order_acquire);
    if (state == kUnopened) {
        std::lock_guard lock(mutex_);
        state = state_.load(std::memory_order_relaxed);
        if (state == kUnopened) {
            state = Open() ? kOpen : kGivenUp;
            state_.store(state, std::memory_order_release);
        }
    }
    if (state != kOpen || WriteWhole(fd_.Get(), line)) return;
    const int error = errno;
    std::lock_guard lock(mutex_);
    if (state_.load(std::memory_order_relaxed) != kOpen) return;  // another line failed first
    GiveUp(error);
    state_.store(kGivenUp, std::memory_order_release);
}

void TDeletionLog::GiveUp(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    problem_ =
        path_ + "  " +
        (error == kNotRegular ? "Not a regular file" : strerror_r(error, buffer, sizeof buffer));
}

}  // namespace twinfold
