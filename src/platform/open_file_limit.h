// SPDX-License-Identifier: MIT
// The process's open-file limit (RLIMIT_NOFILE): raised once at start, so that a comparison
// may keep many files open, and the share of it that the comparison may take.
#pragma once

#include <cstddef>

namespace twinfold {

// Descriptors the program plans for at most: the folders the walk leaves open for the
// comparison and the files the comparison keeps open stay within this. Growing the table to
// it at start costs about 40 microseconds for 20,000 (measured here).
inline constexpr size_t kPlannedDescriptors = 65536;

// Raises the soft limit to the hard limit, and grows the process's descriptor table to
// kPlannedDescriptors (or the limit) at once. Both programs call it first thing in main(),
// while only one thread exists: a table that grows later, with threads running, waits for
// an RCU grace period each time it doubles (measured here: 80 ms for 2,000 files held open).
// Nothing happens when the system refuses.
void RaiseOpenFileLimit();

// The soft limit now (a large number when unlimited).
size_t OpenFileLimit();

// The descriptors this process has open now (counted in /proc/self/fd), or -1 when that
// cannot be learnt.
long OpenDescriptorCount();

}  // namespace twinfold
