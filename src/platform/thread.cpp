// SPDX-License-Identifier: MIT
// The main-thread call queue and the worker thread built on it.
#include "platform/thread.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <system_error>

namespace twinfold {

// Carries calls from worker threads to the main thread and runs a worker's life from start to
// join. A worker puts a pointer to a call record in the shared queue and signals; the main thread
// takes records out in CheckSynchronize, runs them, and hands back completion and any exception
// through the record. One mutex and one condition variable serve the queue, the records' done
// flags and the end of each worker, so each wait tests its own condition. A run passes through
// Execute, the last posted call, the OnTerminate handler and finally done_, which destruction and
// WaitFor wait for before joining.
struct TQueuedCall {
    std::function<void()> fn;
    const TThread* owner;
    std::exception_ptr error;
    bool done = false;  // ran, or was dropped because its thread is being destroyed
};

namespace {

const std::thread::id g_mainThread = std::this_thread::get_id();

std::mutex g_queueMutex;
std::condition_variable g_queueCv;  // calls arrived, a call finished, or a worker ended
std::deque<TQueuedCall*> g_queue;
std::function<void()> g_wakeup;

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

void SetMainThreadWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(g_queueMutex);
    g_wakeup = std::move(wakeup);
}

bool CheckSynchronize() {
    bool ranAny = false;
    for (;;) {
        TQueuedCall* call = nullptr;
        {
            std::lock_guard lock(g_queueMutex);
            if (g_queue.empty()) break;
            call = g_queue.front();
            g_queue.pop_front();
        }
        try {
            // Runs without the lock, so that the call may itself use the queue and workers can add
            // calls meanwhile.
            call->fn();
        } catch (...) {
            call->error = std::current_exception();
        }
        {
            // Set under the lock, so that a worker between testing done and falling asleep cannot
            // miss the signal. Once the lock is released the record may be gone, as Synchronize
            // keeps it on its stack, so it is not touched again.
            std::lock_guard lock(g_queueMutex);
            call->done = true;
        }
        g_queueCv.notify_all();
        ranAny = true;
    }
    return ranAny;
}

bool CheckSynchronizeWait(int timeoutMs) {
    {
        std::unique_lock lock(g_queueMutex);
        // The same condition variable also reports finished calls and ended workers; the predicate
        // keeps those from cutting the wait short.
        g_queueCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [] { return !g_queue.empty(); });
    }
    return CheckSynchronize();
}

TThread::TThread(bool createSuspended) : posted_(std::make_unique<TQueuedCall>()) {
    posted_->owner = this;
    // Nothing is posted yet, so the first Post, or the Finish of a run that posted nothing, must
    // not wait.
    posted_->done = true;
    if (!createSuspended) Resume();
}

TThread::~TThread() { StopAndWait(); }

void TThread::StopAndWait() {
    {
        std::lock_guard lock(g_queueMutex);
        // Set in the same locked section that clears the queue: Synchronize and Post test it under
        // this lock, so a call is either queued already and dropped below, or refused.
        destroying_.store(true, std::memory_order_release);
        // The waiting workers go on as if their calls had run; the calls touch the owner,
        // which is being destroyed.
        for (auto queued = g_queue.begin(); queued != g_queue.end();) {
            if ((*queued)->owner != this) {
                ++queued;
                continue;
            }
            (*queued)->done = true;
            queued = g_queue.erase(queued);
        }
    }
    g_queueCv.notify_all();
    // Terminate comes before Continue, so a worker released from a pause finds the stop request
    // already set and CheckStop returns true.
    Terminate();
    Continue();
    if (!started_) return;
    {
        // No main-thread calls run here: this thread's are dropped, and another thread's
        // could reach the owner that is being destroyed as well.
        std::unique_lock lock(g_queueMutex);
        g_queueCv.wait(lock, [this] { return done_.load(std::memory_order_acquire); });
    }
    if (thread_.joinable()) thread_.join();
}

void TThread::Resume() {
    if (started_) return;
    started_ = true;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had (out of processes or memory): the run ends here as one whose
        // Execute threw, so that the owner learns of it the same way.
        fatalError_ = std::current_exception();
        Finish();
    }
}

void TThread::Terminate() {
    terminated_.store(true, std::memory_order_release);
    pauseCv_.notify_all();
}

void TThread::Pause() { paused_.store(true, std::memory_order_release); }

void TThread::Continue() {
    {
        // The lock keeps the change from falling between CheckStop's test of the flag and its
        // sleep, where the signal would be lost.
        std::lock_guard lock(pauseMutex_);
        paused_.store(false, std::memory_order_release);
    }
    pauseCv_.notify_all();
}

bool TThread::CheckStop() {
    if (paused_.load(std::memory_order_acquire)) {
        std::unique_lock lock(pauseMutex_);
        pauseCv_.wait(lock,
                      [this] { return !paused_.load(std::memory_order_acquire) || Terminated(); });
    }
    return Terminated();
}

void TThread::Synchronize(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    // The record lives on this worker's stack while the queue holds its address, so the function
    // must not return before done is set, by running the call or by dropping it.
    TQueuedCall call{fn, this, nullptr, false};
    std::function<void()> wakeup;
    {
        std::lock_guard lock(g_queueMutex);
        if (destroying_.load(std::memory_order_acquire)) return;
        g_queue.push_back(&call);
        // Copied under the lock but called after it is released, so the handler does not hold up
        // the queue.
        wakeup = g_wakeup;
    }
    g_queueCv.notify_all();
    if (wakeup) wakeup();
    {
        std::unique_lock lock(g_queueMutex);
        g_queueCv.wait(lock, [&] { return call.done; });
    }
    if (call.error) std::rethrow_exception(call.error);
}

void TThread::Post(std::function<void()> fn) {
    // The single record is reused, so the earlier call must be finished before it is overwritten.
    // If that call threw, its exception leaves here and the new fn is not queued.
    AwaitPosted();
    if (IsMainThread()) {
        fn();
        return;
    }
    std::function<void()> wakeup;
    {
        std::lock_guard lock(g_queueMutex);
        if (destroying_.load(std::memory_order_acquire)) return;
        posted_->fn = std::move(fn);
        posted_->error = nullptr;
        posted_->done = false;
        g_queue.push_back(posted_.get());
        wakeup = g_wakeup;
    }
    g_queueCv.notify_all();
    if (wakeup) wakeup();
}

void TThread::AwaitPosted() {
    std::exception_ptr error;
    {
        std::unique_lock lock(g_queueMutex);
        g_queueCv.wait(lock, [this] { return posted_->done; });
        // Swapping takes the exception out of the record, so it is reported once and not again by
        // a later Post or by Finish.
        std::swap(error, posted_->error);
    }
    if (error) std::rethrow_exception(error);
}

int64_t TThread::SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        // The work ends; the owner learns of it through OnTerminate and FatalError.
        fatalError_ = std::current_exception();
    }
    Finish();
}

void TThread::Finish() {
    try {
        AwaitPosted();
    } catch (...) {
        // The first failure wins: if Execute threw and the posted call threw too, FatalError keeps
        // what Execute threw.
        if (!fatalError_) fatalError_ = std::current_exception();
    }
    returned_.store(true, std::memory_order_release);
    if (onTerminate_) {
        // An exception from the handler comes back through Synchronize; it is swallowed so that
        // done_ is still set and nothing escapes the thread's function, which would end the
        // program.
        try {
            Synchronize([this] { onTerminate_(*this); });
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(g_queueMutex);
        done_.store(true, std::memory_order_release);
    }
    g_queueCv.notify_all();
}

std::string TThread::FatalErrorText() const {
    if (!fatalError_) return {};
    try {
        std::rethrow_exception(fatalError_);
    } catch (const std::bad_alloc&) {
        return std::strerror(ENOMEM);  // the system's words, not "std::bad_alloc"
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

void TThread::WaitFor() {
    if (!started_) return;
    if (IsMainThread()) {
        for (;;) {
            CheckSynchronize();
            // Locked only after CheckSynchronize, which takes the same non-recursive mutex.
            // Testing done_ and the queue under it means neither a new call nor the worker's end
            // can slip past before the wait.
            std::unique_lock lock(g_queueMutex);
            if (done_.load(std::memory_order_acquire)) break;
            g_queueCv.wait(
                lock, [this] { return !g_queue.empty() || done_.load(std::memory_order_acquire); });
        }
        // Calls from other workers may have arrived since the last round; they run before the
        // join.
        CheckSynchronize();
    } else {
        std::unique_lock lock(g_queueMutex);
        g_queueCv.wait(lock, [this] { return done_.load(std::memory_order_acquire); });
    }
    // After done_ the worker has only to return, so the join is short. It is skipped when no
    // thread could be created or an earlier wait has joined it.
    if (thread_.joinable()) thread_.join();
}

}  // namespace twinfold
