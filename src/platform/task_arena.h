// SPDX-License-Identifier: MIT
// The program's one pool of worker threads (oneTBB): every parallel loop of the search and of
// the window runs in it. It is sized by the processors this process may use and by the room
// in its address space; idle workers sleep instead of spinning, so a busy machine keeps its
// cores.
#pragma once

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <cstddef>
#include <memory>

namespace twinfold {

// The processors this process may run on (its affinity mask), at least 1.
size_t UsableProcessorCount();

// Created on first use with UsableProcessorCount() slots, or under a limit of the address
// space with as many as there is room for (task_arena.cpp tells why); safe to call from any
// thread. Run parallel work through ProgramArena().execute([&] { ... }). The first call, and
// the first execute of each thread, set up the task library's structures and throw
// (std::bad_alloc, std::runtime_error) when memory or a thread cannot be had: make them where
// that can be handled, before work that would be abandoned. On a thread that has a
// TRequestArena, and on that arena's workers, that arena instead.
tbb::task_arena& ProgramArena();

// How many workers the work of this thread may have at once: the processors, or more on a
// thread that has a TRequestArena or is one of its workers.
size_t ParallelWorkers();

// Runs f in the program's arena, isolated: a thread that waits in f for f's tasks takes no
// other task meanwhile (which could be a caller's, holding its own files and buffers, or one
// that waits for this very thread). An exception from a task reaches the caller. A task that
// runs in a TRequestArena stays in it.
template <class F>
void RunIsolated(F&& f) {
    ProgramArena().execute([&] { tbb::this_task_arena::isolate(f); });
}

// An arena of Jobs slots for the work of the thread that makes it, which waits for a file
// system more than it computes (a share on another machine): that many requests in flight,
// more threads than processors if need be, each blocked in the kernel rather than running;
// idle ones sleep as the program's do. While it lives, ProgramArena() on that thread is this
// one. Under a limit of the address space no more slots than the program's arena has.
class TRequestArena {
public:
    explicit TRequestArena(size_t jobs);
    TRequestArena(const TRequestArena&) = delete;
    TRequestArena& operator=(const TRequestArena&) = delete;
    // On the thread that made it, after every task of it is done.
    ~TRequestArena();
    int Concurrency() const { return arena_->max_concurrency(); }

private:
    // Tells a worker, while it is in the arena, that its nested work belongs there too.
    class TWorkerMark : public tbb::task_scheduler_observer {
    public:
        explicit TWorkerMark(tbb::task_arena& arena)
            : tbb::task_scheduler_observer(arena), arena_(arena) {}
        void on_scheduler_entry(bool isWorker) override;
        void on_scheduler_exit(bool isWorker) override;

    private:
        tbb::task_arena& arena_;
    };

    std::unique_ptr<tbb::global_control> threads_;  // room for more workers than processors
    std::unique_ptr<tbb::task_arena> arena_;
    std::unique_ptr<TWorkerMark> mark_;
    tbb::task_arena* previous_ = nullptr;
};

}  // namespace twinfold
