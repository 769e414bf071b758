// SPDX-License-Identifier: MIT
// The deletion worker: deletes a prepared list of files, one attempt each, logs every
// deleted file next to the executable and reports each attempt to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/thread.h"

namespace twinfold {

class TFilesOperation;

// Raised on the main thread after every attempt, with the path and whether it was deleted.
using TFileProcessedEvent =
    std::function<void(TFilesOperation& sender, const std::string& fileName, bool deleted)>;

// The owner fills FFiles and FFileInfos (same length), sets FOnFileProcessed and OnTerminate,
// then calls Resume. FFiles, FFileInfos and FOnFileProcessed are not touched by the owner
// while the worker runs; FAborted, FDeletedCount and FFailures are read only after Execute
// has returned (in OnTerminate or later). FCurrentFile and FLastDeleted are for the
// notification. Pause/Continue take effect between two files.
class TFilesOperation : public TThread {
public:
    explicit TFilesOperation(bool createSuspended = true);
    ~TFilesOperation() override;

    // The error text of an errno value, without a line break, at most 1023 characters.
    static std::string SystemErrorText(int code);

    std::string FCurrentFile;  // path of the most recent attempt; empty before the first
    bool FLastDeleted = false;
    std::vector<std::string> FFiles;      // full paths, in the order of the attempts
    std::vector<std::string> FFileInfos;  // for each path, the text the log writes behind it
    TFileProcessedEvent FOnFileProcessed;
    bool FFinished = false;              // set by the owner in its OnTerminate handler
    bool FAborted = false;               // whether the run was stopped, set as Execute ends
    std::vector<std::string> FFailures;  // path, two blanks, the reason; one per failed file
    int32_t FDeletedCount = 0;

protected:
    void Execute() override;

private:
    void DeleteOneFile(const std::string& fileName, const std::string& info);
    void DoFileProcessed();
};

// The name of the deletion log in the program's folder.
inline constexpr const char* kDeletionLogName = "files_have_been_deleted.txt";

}  // namespace twinfold
