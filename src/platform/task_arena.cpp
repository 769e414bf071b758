// SPDX-License-Identifier: MIT
// The program-wide task arena, made once.
#include "platform/task_arena.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace twinfold {

size_t UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return size_t(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

tbb::task_arena& ProgramArena() {
    static tbb::task_arena arena{static_cast<int>(UsableProcessorCount())};
    return arena;
}

}  // namespace twinfold
