// SPDX-License-Identifier: MIT
// Whether the process that left a file behind may still be at work: files named after a
// process ID (temporary settings files, removals' private names) are cleared only once it is
// gone.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace twinfold {

// True when a process with that ID runs and was started no later than madeAt (seconds since
// the epoch; when the file was made): a process with that ID started later cannot be the one
// that made the file, which then counts as left by a process that is gone. The calling
// process counts as running.
bool ProcessMayHaveMade(pid_t process, int64_t madeAt);

}  // namespace twinfold
