// SPDX-License-Identifier: MIT
// The program's one pool of worker threads (oneTBB): every parallel loop of the search and of
// the window runs in it. It is sized by the processors this process may use and by the room
// in its address space; idle workers sleep instead of spinning, so a busy machine keeps its
// cores.
#pragma once

#include <oneapi/tbb/task_arena.h>

#include <cstddef>

namespace twinfold {

// The processors this process may run on (its affinity mask), at least 1.
size_t UsableProcessorCount();

// Created on first use with UsableProcessorCount() slots, or under a limit of the address
// space with as many as there is room for (task_arena.cpp tells why); safe to call from any
// thread. Run parallel work through ProgramArena().execute([&] { ... }). The first call, and
// the first execute of each thread, set up the task library's structures and throw
// (std::bad_alloc, std::runtime_error) when memory or a thread cannot be had: make them where
// that can be handled, before work that would be abandoned.
tbb::task_arena& ProgramArena();

// Runs f in the program's arena, isolated: a thread that waits in f for f's tasks takes no
// other task meanwhile (which could be a caller's, holding its own files and buffers, or one
// that waits for this very thread). An exception from a task reaches the caller.
template <class F>
void RunIsolated(F&& f) {
    ProgramArena().execute([&] { tbb::this_task_arena::isolate(f); });
}

}  // namespace twinfold
