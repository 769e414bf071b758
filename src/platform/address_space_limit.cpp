// SPDX-License-Identifier: MIT
// The address-space limit, read from the process's resource limits.
#include "platform/address_space_limit.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <initializer_list>
#include <thread>

namespace twinfold {

size_t AddressSpaceLimit() {
    size_t smallest = 0;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
        const size_t bytes = std::max<size_t>(1, limit.rlim_cur);
        smallest = smallest == 0 ? bytes : std::min(smallest, bytes);
    }
    return smallest;
}

bool AddressSpaceAvailable(size_t bytes) {
    void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, bytes);
    return true;
}

void FitHeapsToAddressSpaceLimit() {
    const size_t limit = AddressSpaceLimit();
    if (limit == 0) return;
    constexpr size_t kHeapReservation = size_t(128) << 20;
    // glibc's own bound: eight heaps for each processor, the main heap among them.
    const size_t usual = 8 * size_t(std::max(1u, std::thread::hardware_concurrency()));
    mallopt(M_ARENA_MAX, int(std::clamp<size_t>(limit / (8 * kHeapReservation), 1, usual)));
}

}  // namespace twinfold
