// SPDX-License-Identifier: MIT
// The process's open-file limit (RLIMIT_NOFILE): raised once at start, so that a comparison
// may keep many files open, and the share of it that the comparison may take.
#pragma once

#include <cstddef>

namespace twinfold {

// Raises the soft limit to the hard limit. Both programs call it first thing in main(),
// before any thread exists; nothing happens when the system refuses.
void RaiseOpenFileLimit();

// The soft limit now (a large number when unlimited).
size_t OpenFileLimit();

// The descriptors this process has open now (counted in /proc/self/fd), or -1 when that
// cannot be learnt.
long OpenDescriptorCount();

}  // namespace twinfold
