// SPDX-License-Identifier: MIT
// The log's place, its safe opening and its appending.
#include "operations/deletion_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"

namespace twinfold {
namespace {

constexpr int kNotRegular = -1;  // in place of an errno: something else stands at the path

// One write: a line finished by a second write could be split by another thread's line.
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

// Whether the file is empty or its last byte ends a line; false with errno set when it
// cannot be read.
bool EndsWithLineEnd(int fd, off_t size, bool& ends) {
    ends = true;
    if (size == 0) return true;
    char last = 0;
    ssize_t got;
    do {
        got = pread(fd, &last, 1, size - 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    ends = got == 0 || last == '\n';
    return true;
}

}  // namespace

std::string EscapedForLog(const std::string& record) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(record.size() + 2);
    for (const char c : record) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    escaped += "\\x";
                    escaped += kHex[byte >> 4];
                    escaped += kHex[byte & 0xF];
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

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
    // The log names the user's files, so it is the user's alone. Read as well, for its last
    // byte; a log the user may only write is written without that look.
    constexpr int kFlags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    bool readable = true;
    TDescriptor log(open(path_.c_str(), O_RDWR | kFlags, 0600));
    if (!log.Valid() && errno == EACCES) {
        readable = false;
        log = TDescriptor(open(path_.c_str(), O_WRONLY | kFlags, 0600));
    }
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
    bool ends = true;
    if ((readable && !EndsWithLineEnd(log.Get(), status.st_size, ends)) ||
        (!ends && !WriteWhole(log.Get(), "\r\n"))) {
        GiveUp(errno);
        return false;
    }
    fd_ = std::move(log);
    return true;
}

TDeletionLog::TState TDeletionLog::Opened() {
    TState state = state_.load(std::memory_order_acquire);
    if (state == kUnopened) {
        std::lock_guard lock(mutex_);
        state = state_.load(std::memory_order_relaxed);
        if (state == kUnopened) {
            state = Open() ? kOpen : kGivenUp;
            state_.store(state, std::memory_order_release);
        }
    }
    return state;
}

bool TDeletionLog::Append(const std::string& record) {
    TState state = Opened();
    if (state == kWaived) return true;
    if (state != kOpen) return false;
    std::string line = EscapedForLog(record);  // room for the line end already
    line += "\r\n";
    if (WriteWhole(fd_.Get(), line)) return true;
    const int error = errno;
    std::lock_guard lock(mutex_);
    state = state_.load(std::memory_order_relaxed);
    if (state == kWaived) return true;
    if (state != kOpen) return false;  // another line failed first
    GiveUp(error);
    state_.store(kGivenUp, std::memory_order_release);
    return false;
}

void TDeletionLog::Waive() {
    std::lock_guard lock(mutex_);
    state_.store(kWaived, std::memory_order_release);
}

void TDeletionLog::GiveUp(int error) {
    problem_ = path_ + "  " + (error == kNotRegular ? "Not a regular file" : ErrorText(error));
}

}  // namespace twinfold
