// SPDX-License-Identifier: MIT
// Worker thread with the contract the engine and the window rely on: created suspended,
// Synchronize into the main thread, OnTerminate on the main thread, WaitFor that keeps the
// main-thread queue moving, and a pause that the worker honours only at its stop checks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace twinfold {

// True on the thread that initialised the program (the thread that runs main()).
bool IsMainThread();

// Runs every call that workers have queued for the main thread. Returns whether any ran.
// Must be called on the main thread; the window calls it from a queued Qt call, the
// command-line tool and the tests call it themselves.
bool CheckSynchronize();

// Like CheckSynchronize, but first waits up to timeoutMs for a call to arrive.
bool CheckSynchronizeWait(int timeoutMs);

// Installs the function that tells the main thread's event loop that calls are waiting.
// It is called on the worker thread, once per queued call; it must only post, never block.
void SetMainThreadWakeup(std::function<void()> wakeup);

// The rule for owners: once a TThread's destruction has begun, none of its calls into the
// main thread run any more, neither a queued Synchronize call nor OnTerminate. An owner
// that destroys a running worker (a window closing in the middle of a search) therefore
// never sees its handlers called from inside its own destructor, where the pointer to the
// thread may already be null and the widgets half gone. The worker is stopped and waited
// for; the calls it still makes return at once without running. A thread must not be
// destroyed from inside one of its own handlers.
struct TQueuedCall;

class TThread {
public:
    explicit TThread(bool createSuspended = true);
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // Stops and waits for a worker that is still running, without running its calls.
    virtual ~TThread();

    // Starts a suspended thread; a thread starts once, later calls do nothing. When no thread
    // can be created, the run counts as one whose Execute threw: FatalError holds the
    // std::system_error, and OnTerminate has run before Resume returns (called on the main
    // thread; from a worker it waits in the main thread's queue).
    void Resume();
    void Start() { Resume(); }

    // Asks the worker to stop at its next stop check. Safe from any thread.
    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    // Waits until Execute has returned and OnTerminate has run. On the main thread it keeps
    // running queued main-thread calls meanwhile, so a worker in Synchronize can finish.
    void WaitFor();

    // The owner pauses the worker without waiting; it halts at its next stop check.
    void Pause();
    void Continue();
    bool PauseRequested() const { return paused_.load(std::memory_order_acquire); }

    // True once Execute has returned (OnTerminate may still be pending).
    bool ExecuteReturned() const { return returned_.load(std::memory_order_acquire); }
    // What Execute threw, or null when it returned normally; readable once it has returned
    // (in OnTerminate or later). A run that threw did not complete its work.
    std::exception_ptr FatalError() const { return fatalError_; }
    // The thrown exception's what() text (the system's text for out of memory, "unknown
    // error" for types not derived from std::exception); empty when none.
    std::string FatalErrorText() const;
    bool Started() const { return started_; }

    // Run on the main thread after Execute has returned, also when it threw; never once
    // the thread's destruction has begun. Set before Resume.
    void SetOnTerminate(std::function<void(TThread&)> handler) {
        onTerminate_ = std::move(handler);
    }
    const std::function<void(TThread&)>& OnTerminateHandler() const { return onTerminate_; }

protected:
    virtual void Execute() = 0;

    // A steady clock in milliseconds, for the intervals of a worker's announcements.
    static int64_t SteadyMilliseconds();

    // Runs fn on the main thread while this worker waits. From the main thread it runs fn
    // directly. An exception thrown by fn is rethrown here, in the worker. Once the thread's
    // destruction has begun, fn is dropped and this returns at once.
    void Synchronize(const std::function<void()>& fn);

    // Hands fn to the main thread without waiting for it, so that the worker goes on while
    // the main thread shows what it did. One call at a time: Post first waits for the call
    // posted before (AwaitPosted), so a worker runs at most one call ahead of the main
    // thread. fn must not touch what the worker changes meanwhile. AwaitPosted waits until
    // the posted call has run (or was dropped by the thread's destruction) and rethrows what
    // it threw; Finish calls it before OnTerminate, so that the posted call comes first.
    void Post(std::function<void()> fn);
    void AwaitPosted();

    // A stop check: blocks while a pause is requested (until Continue or Terminate) and
    // returns Terminated().
    bool CheckStop();

    // For destructors only: drops this thread's pending and later main-thread calls,
    // Terminate, releases a pause and waits for the worker to end. A derived class calls this
    // first in its own destructor, so that Execute never runs on a half-destroyed object.
    void StopAndWait();

private:
    void Run();
    // After Execute (or instead of it): OnTerminate, then done_ for StopAndWait.
    void Finish();

    std::function<void(TThread&)> onTerminate_;
    std::thread thread_;
    bool started_ = false;
    std::unique_ptr<TQueuedCall> posted_;  // the worker's; in the queue while pending
    std::exception_ptr fatalError_;        // written by the worker before returned_ is set
    std::atomic<bool> terminated_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> returned_{false};
    std::atomic<bool> done_{false};        // Execute returned and OnTerminate ran (or not)
    std::atomic<bool> destroying_{false};  // set under the queue's lock by StopAndWait
    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
};

}  // namespace twinfold
