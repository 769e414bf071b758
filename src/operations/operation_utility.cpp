// SPDX-License-Identifier: MIT
// One deletion attempt per file, the deletion log, and the notification of the main thread.
#include "operations/operation_utility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/program_folder.h"

namespace twinfold {
namespace {

constexpr size_t kMaxErrorText = 1023;

// Appends one whole line with a single write, so that lines never interleave. Any failure is
// ignored: the log must never turn a deletion into a failure or stop the run.
void AppendToDeletionLog(const std::string& line) {
    const std::string path = ProgramFolder() + kDeletionLogName;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return;
    ssize_t written;
    do {
        written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    close(fd);
}

}  // namespace

TFilesOperation::TFilesOperation(bool createSuspended) : TThread(createSuspended) {}

TFilesOperation::~TFilesOperation() { StopAndWait(); }

std::string TFilesOperation::SystemErrorText(int code) {
    char buffer[kMaxErrorText + 1] = {};
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    std::string result = text != nullptr ? text : "";
    if (result.size() > kMaxErrorText) result.resize(kMaxErrorText);
    return result;
}

void TFilesOperation::Execute() {
    for (size_t i = 0; i < FFiles.size(); ++i) {
        if (CheckStop()) break;  // also where a pause holds the worker, between two files
        DeleteOneFile(FFiles[i], i < FFileInfos.size() ? FFileInfos[i] : std::string());
    }
    FAborted = Terminated();
}

void TFilesOperation::DeleteOneFile(const std::string& fileName, const std::string& info) {
    if (Terminated()) return;
    FCurrentFile = fileName;
    // Only files and links go: a path that now names a folder or a device is left alone.
    std::string reason;
    struct stat status {};
    if (lstat(fileName.c_str(), &status) != 0) {
        reason = SystemErrorText(errno);
    } else if (S_ISDIR(status.st_mode)) {
        reason = SystemErrorText(EISDIR);
    } else if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        reason = "Not a regular file";
    } else if (unlink(fileName.c_str()) != 0) {
        reason = SystemErrorText(errno);
    }
    FLastDeleted = reason.empty();
    if (FLastDeleted) {
        ++FDeletedCount;
        AppendToDeletionLog(fileName + info + "\r\n");
    } else {
        FFailures.push_back(fileName + "  " + reason);
    }
    // The worker waits for the main thread only when someone listens.
    if (FOnFileProcessed) Synchronize([this] { DoFileProcessed(); });
}

void TFilesOperation::DoFileProcessed() {
    if (FOnFileProcessed) FOnFileProcessed(*this, FCurrentFile, FLastDeleted);
}

}  // namespace twinfold
