// SPDX-License-Identifier: MIT
// One checked attempt per file, the deletion log, and the notification of the main thread.
#include "operations/removal_worker.h"

#include <cerrno>
#include <cstring>

namespace twinfold {
namespace {

constexpr size_t kMaxErrorText = 1023;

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
    TDeletionLog log;
    TCheckedRemoval removal(FKind);
    protected_ = TProtectedPlaces(FProtectedPlaces);
    keptVerdicts_.assign(FKeptCopies.size(), TKept::Unknown);
    try {
        for (size_t i = 0; i < FRequests.size(); ++i) {
            // Whatever was done is shown before a pause holds the worker or a stop ends it.
            if (PauseRequested() || Terminated()) Notify(true);
            if (CheckStop()) break;  // also where a pause holds the worker, between two files
            DeleteOneFile(i, removal, log);
        }
        Notify(true);
    } catch (...) {
        // The run did not complete; the owner learns why from FatalError.
        FLogProblem = log.Problem();
        FLeftovers = removal.Leftovers();
        FAborted = true;
        throw;
    }
    FLogProblem = log.Problem();
    FLeftovers = removal.Leftovers();
    // Nothing reads the fields now; without a listener they were not set on the way.
    if (lastAttempt_ < FRequests.size()) {
        FCurrentFile = FRequests[lastAttempt_].Path;
        FLastDeleted = lastDeleted_;
    }
    FAborted = Terminated();
}

std::string TFilesOperation::FailureReason(const TRemovalResult& result) const {
    std::string reason;
    switch (result.Problem) {
        case TRemovalProblem::FileChanged:
            reason = FFileChangedText;
            break;
        case TRemovalProblem::FolderChanged:
            reason = FFolderChangedText;
            break;
        case TRemovalProblem::ReadOnly:
            reason = FReadOnlyText;
            break;
        case TRemovalProblem::NoTrash:
            reason = FNoTrashText;
            break;
        case TRemovalProblem::TrashNotFound:
            reason = FTrashNotFoundText + result.Detail;
            break;
        case TRemovalProblem::System:
        case TRemovalProblem::None:
            reason = SystemErrorText(result.Error);
            break;
    }
    if (!result.LeftAs.empty()) reason += FLeftAsText + result.LeftAs;
    return reason;
}

bool TFilesOperation::KeptCopyLeft(int32_t group) {
    if (group < 0) return true;
    if (size_t(group) >= FKeptCopies.size()) return false;
    TKept& verdict = keptVerdicts_[size_t(group)];
    if (verdict == TKept::Unknown) {
        verdict = TKept::Gone;
        for (const TKeptCopy& copy : FKeptCopies[size_t(group)])
            if (keptCopies_.Unchanged(copy.Path, copy.Identity)) {
                verdict = TKept::Left;
                break;
            }
    }
    return verdict == TKept::Left;
}

std::string TFilesOperation::Refusal(const TFileRequest& request) {
    const size_t slash = request.Path.rfind('/');
    if (slash != std::string::npos && protected_.Covers(request.Path.substr(0, slash + 1)))
        return FProtectedText;
    if (!KeptCopyLeft(request.KeptGroup)) return FNoUnchangedCopyText;
    return {};
}

void TFilesOperation::DeleteOneFile(size_t index, TCheckedRemoval& removal, TDeletionLog& log) {
    if (Terminated()) return;
    const TFileRequest& request = FRequests[index];
    const std::string& fileName = request.Path;
    const std::string refusal = Refusal(request);
    lastAttempt_ = index;
    if (!refusal.empty()) {
        lastDeleted_ = false;
        FFailures.push_back(fileName + "  " + refusal);
    } else {
        const TRemovalResult result = removal.Remove(
            fileName, request.Identity, [&] { log.Append(fileName + request.Info + "\r\n"); });
        lastDeleted_ = result.Removed();
        if (lastDeleted_) {
            ++FDeletedCount;
        } else {
            FFailures.push_back(fileName + "  " + FailureReason(result));
        }
    }
    // The worker hands attempts to the main thread only when someone listens.
    if (!FOnFileProcessed) return;
    unreported_.push_back(TAttempt{index, lastDeleted_});
    // The first attempt is shown before the worker goes on, as every one is without an
    // interval.
    if (NotifyInterval <= 0 || lastNotification_ == 0) {
        Notify(true);
    } else if (SteadyMilliseconds() - lastNotification_ >= NotifyInterval) {
        Notify(false);
    }
}

void TFilesOperation::Notify(bool wait) {
    if (!unreported_.empty()) {
        AwaitPosted();  // reporting_ is the main thread's until the call before has run
        reporting_.swap(unreported_);
        unreported_.clear();
        Post([this] { DoFileProcessed(); });
        lastNotification_ = SteadyMilliseconds();
    }
    if (wait) AwaitPosted();
}

void TFilesOperation::DoFileProcessed() {
    for (const TAttempt& attempt : reporting_) {
        FCurrentFile = FRequests[attempt.Index].Path;
        FLastDeleted = attempt.Deleted;
        if (FOnFileProcessed) FOnFileProcessed(*this, FCurrentFile, FLastDeleted);
    }
}

}  // namespace twinfold
