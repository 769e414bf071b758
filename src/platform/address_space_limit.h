// SPDX-License-Identifier: MIT
// A limit on the process's address space (RLIMIT_AS, or RLIMIT_DATA, which counts its
// writable mappings, thread stacks among them): what it leaves, and how the program lives
// within it.
#pragma once

#include <cstddef>

namespace twinfold {

// The smaller of the two soft limits in bytes, or 0 when neither is set.
size_t AddressSpaceLimit();

// Whether that much more address space could be had now: it is mapped writable, as a stack
// is, and given back at once without a page touched.
bool AddressSpaceAvailable(size_t bytes);

// Under a limit, lets glibc's malloc make only as many heaps as reserve an eighth of it.
// malloc gives threads heaps of their own, and each reserves 64 MiB of address space (128 MiB
// while it is aligned): a few threads would use up a limit of a few hundred MB and leave room
// for neither data nor the next thread's stack. The threads beyond share the heaps there are.
// Both programs call it first thing in main(); a thread that has allocated already keeps its
// heap. Nothing happens without a limit.
void FitHeapsToAddressSpaceLimit();

}  // namespace twinfold
