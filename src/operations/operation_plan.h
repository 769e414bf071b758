// SPDX-License-Identifier: MIT
// What an operation would do to each of its files, told before anything is done: from its
// request alone, only reading (the folders and files are looked at, never changed or put
// back), the refusals the worker would make that can be known without acting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/operation_request.h"
#include "platform/thread.h"

namespace twinfold {

struct TPlannedFile {
    std::string Path;
    // None: it would be acted on; otherwise why it would stay.
    TRemovalResult Outcome;
    // A link's kept copy, or a move's target folder.
    std::string Into;
    // A removal of a group taken whole: no copy of it would stay.
    bool WholeGroup = false;
    int64_t Bytes = 0;  // what acting on it frees or moves (TFileRequest::FreedBytes)
};

struct TOperationPlan {
    TOperation Kind = TOperation::Delete;
    // One per file of the request, in its order.
    std::vector<TPlannedFile> Files;
    int64_t WouldBeDone = 0;
    int64_t WouldStay = 0;
    // Freed or moved, by the kind (TOperationKind::FreesBytes).
    int64_t Bytes = 0;
    // Stopped before its last file: Files holds those planned so far.
    bool Stopped = false;
};

// What is not known before acting stays out: a trash that cannot be had, a file system that
// cannot link, share blocks or swap names, another owner, the content of a file read from a
// result file, a log line that cannot be written, a file changed meanwhile.
// stopped, when given, is asked before each file.
TOperationPlan PlanOperation(const TOperationRequest& request,
                             const std::function<bool()>& stopped = {});

// The plan made on a thread of its own, so that the window does not wait for the looks at
// many files (on a network share, each is a round trip). The owner sets OnTerminate and calls
// Resume; Plan is read once Execute has returned.
class TPlanWorker : public TThread {
public:
    explicit TPlanWorker(TOperationRequest request) : TThread(true), request_(std::move(request)) {}
    ~TPlanWorker() override { StopAndWait(); }

    const TOperationPlan& Plan() const { return plan_; }

protected:
    void Execute() override {
        plan_ = PlanOperation(request_, [this] { return Terminated(); });
    }

private:
    const TOperationRequest request_;
    TOperationPlan plan_;
};

// The plan's line for a file: its path, two blanks, what would be done or why it would stay.
// Main thread only (the phrase table's).
std::string PlanLine(const TPlannedFile& file, TOperation kind);
// The plan's last line: the files that would be acted on, their bytes (as the caller writes
// them), the files that would stay.
std::string PlanSummary(const TOperationPlan& plan, const std::string& bytesText);

}  // namespace twinfold
