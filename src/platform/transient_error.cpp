// SPDX-License-Identifier: MIT
// The bounded tries again of transient_error.h.
#include "platform/transient_error.h"

#include <chrono>
#include <thread>

namespace twinfold {
namespace {

// An interruption is answered again at once; after a few in a row a pause lets the other side
// catch up. A stale handle or a name not found waits a little longer, twice: a share that
// still cannot find it then has lost it.
constexpr int kInterruptedTries = 8;
constexpr int kStaleTries = 3;

void Pause(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }

}  // namespace

bool RetryAfterFailure(int error, int attempt, TRetry retry) {
    const int saved = errno;
    bool again = false;
    if (error == EINTR || error == EAGAIN) {
        again = attempt + 1 < kInterruptedTries;
        if (again && attempt >= 3) Pause(std::chrono::milliseconds(1 << (attempt - 3)));
    } else if (error == ESTALE || (error == ENOENT && retry == TRetry::Vanished)) {
        again = attempt + 1 < kStaleTries;
        if (again) Pause(std::chrono::milliseconds(5 + 20 * attempt));
    }
    errno = saved;
    return again;
}

}  // namespace twinfold
