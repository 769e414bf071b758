// SPDX-License-Identifier: MIT
// mallopt of glibc's mmap threshold.
#include "platform/memory_tuning.h"

#include <malloc.h>

namespace twinfold {

void MapLargeBlocksOnTheirOwn() {
    // A fixed threshold also turns off glibc's raising of it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

}  // namespace twinfold
