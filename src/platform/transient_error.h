// SPDX-License-Identifier: MIT
// Errors that a network file system under load gives for a moment: an interrupted FUSE request
// (EINTR), a server that asks to come back (EAGAIN), a file handle that went stale and is looked
// up afresh on the next call (ESTALE). A call that fails so is made again, a bounded number of
// times; what lasts is the answer. Only failures pay for this.
#pragma once

#include <cerrno>

namespace twinfold {

// How a failure is tried again. Vanished also takes ENOENT for a moment's answer, for a name that
// a listing gave just before (a share that is busy may not find it at once).
enum class TRetry { Transient, Vanished };

// Whether the call that failed with error on its attempt (0 for the first) is worth another
// try; pauses before the tries that need one. Keeps errno.
bool RetryAfterFailure(int error, int attempt, TRetry retry = TRetry::Transient);

// The call (a system call's wrapper: below 0 on failure, errno telling why) until it succeeds
// or its failure is not worth another try.
template <class TCall>
auto Retried(const TCall& call, TRetry retry = TRetry::Transient) {
    for (int attempt = 0;; ++attempt) {
        auto result = call();
        if (result >= 0 || !RetryAfterFailure(errno, attempt, retry)) return result;
    }
}

}  // namespace twinfold
