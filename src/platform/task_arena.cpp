// SPDX-License-Identifier: MIT
// The program-wide task arena, made once, with as many workers as the process has room for.
#include "platform/task_arena.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_group.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/address_space_limit.h"

namespace twinfold {
namespace {

// A worker's address space besides its stack: the guard page, its thread's data and the first
// block of the task library's allocator.
constexpr size_t kWorkerExtra = size_t(1) << 20;

// As many of the wanted workers as take at most half of the address space left; the other
// half stays for the work's data.
size_t WorkersThatFit(size_t wanted) {
    const size_t perWorker =
        tbb::global_control::active_value(tbb::global_control::thread_stack_size) + kWorkerExtra;
    size_t workers = wanted;
    while (workers > 0 && !AddressSpaceAvailable(2 * workers * perWorker)) --workers;
    return workers;
}

// Every worker of the arena starts now: each of the arena's slots takes one task, which waits
// until all have begun, so no task can run on a thread that already has one.
void StartWorkers(tbb::task_arena& arena, int slots) {
    std::atomic<int> begun{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    arena.execute([&] {
        tbb::task_group group;
        // A thread that cannot be started from here throws; the tasks already given out are
        // waited for first, so that the group is not left with work when it goes.
        std::exception_ptr error;
        try {
            for (int i = 0; i < slots; ++i) {
                group.run([&] {
                    begun.fetch_add(1);
                    while (begun.load() < slots && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
                });
            }
        } catch (...) {
            error = std::current_exception();
        }
        group.wait();
        if (error) std::rethrow_exception(error);
    });
}

// The task library starts its workers lazily, one worker starting the next ones, and a
// worker that cannot start another ends the program (std::terminate in a thread of the
// library, where no caller can catch it). So under a limit of the address space the arena
// gets only the workers there is room for, and they all start here, while that room is
// there; a started worker sleeps when idle and is never started again. With room for none,
// the one worker that the library still starts for queued work is started by the thread
// that queues it, where the failure reaches the search.
int ArenaSlots() {
    const size_t processors = UsableProcessorCount();
    if (AddressSpaceLimit() == 0) return int(processors);
    // Heaps of their own for the workers would take more room than their stacks.
    FitHeapsToAddressSpaceLimit();
    return int(1 + WorkersThatFit(processors - 1));
}

struct TProgramArena {
    TProgramArena() : arena(ArenaSlots()) {
        // The library's own structures are made here, and so is a failure to make them.
        arena.initialize();
        if (AddressSpaceLimit() != 0 && arena.max_concurrency() > 1)
            StartWorkers(arena, arena.max_concurrency());
    }
    tbb::task_arena arena;
};

}  // namespace

size_t UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return size_t(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
// The request arena of the thread that made it, and of a worker while it works there.
thread_local tbb::task_arena* tOwnArena = nullptr;
thread_local tbb::task_arena* tWorkerArena = nullptr;

tbb::task_arena* RequestArenaHere() { return tOwnArena != nullptr ? tOwnArena : tWorkerArena; }
}  // namespace

tbb::task_arena& ProgramArena() {
    if (tbb::task_arena* here = RequestArenaHere()) return *here;
    static TProgramArena program;
    return program.arena;
}

size_t ParallelWorkers() {
    const tbb::task_arena* here = RequestArenaHere();
    const size_t slots = here != nullptr ? size_t(std::max(1, here->max_concurrency())) : 0;
    return std::max(UsableProcessorCount(), slots);
}

void TRequestArena::TWorkerMark::on_scheduler_entry(bool isWorker) {
    if (isWorker) tWorkerArena = &arena_;
}

void TRequestArena::TWorkerMark::on_scheduler_exit(bool isWorker) {
    if (isWorker) tWorkerArena = nullptr;
}

TRequestArena::TRequestArena(size_t jobs) {
    size_t slots = std::max<size_t>(jobs, 1);
    if (AddressSpaceLimit() != 0)
        slots = std::min(slots, size_t(std::max(1, ProgramArena().max_concurrency())));
    // The task library starts no more workers than its allowed parallelism, by default the
    // processors: an arena wider than that would not get its slots filled.
    const size_t allowed =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    if (slots > allowed)
        threads_ = std::make_unique<tbb::global_control>(
            tbb::global_control::max_allowed_parallelism, slots);
    arena_ = std::make_unique<tbb::task_arena>(int(slots));
    arena_->initialize();
    mark_ = std::make_unique<TWorkerMark>(*arena_);
    mark_->observe(true);
    previous_ = tOwnArena;
    tOwnArena = arena_.get();
}

TRequestArena::~TRequestArena() {
    tOwnArena = previous_;
    // The arena goes before the room for its workers.
    mark_->observe(false);
    arena_.reset();
    threads_.reset();
}

}  // namespace twinfold
