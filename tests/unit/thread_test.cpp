// SPDX-License-Identifier: MIT
// The worker-thread contract: Synchronize, OnTerminate on the main thread, WaitFor that
// keeps the queue moving, pause honoured at stop checks only.
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ordinary_user.h"

namespace twinfold {
namespace {

class CountingThread : public TThread {
public:
    CountingThread() : TThread(true) {}
    ~CountingThread() override { StopAndWait(); }
    std::atomic<int> checks{0};
    int synced = 0;
    bool throwInside = false;
    int limit = 1000000;

protected:
    void Execute() override {
        Synchronize([this] { synced += IsMainThread() ? 1 : 100; });
        if (throwInside) throw std::runtime_error("boom");
        for (int i = 0; i < limit; ++i) {
            if (CheckStop()) return;
            checks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
};

// A posted call runs on the main thread while the worker goes on; the next post and the end
// of the run wait for it, so calls keep their order and OnTerminate comes last; what a posted
// call throws reaches the worker at its next wait.
class PostingThread : public TThread {
public:
    PostingThread() : TThread(true) {}
    ~PostingThread() override { StopAndWait(); }
    std::vector<std::string> order;  // the main thread's
    std::atomic<bool> release{false};
    std::atomic<bool> wentOn{false};
    bool throwInPost = false;
    std::string caught;

protected:
    void Execute() override {
        Post([this] {
            order.push_back(IsMainThread() ? "post 1" : "post 1 off the main thread");
            while (!release.load()) std::this_thread::yield();
        });
        wentOn = true;  // while the main thread is still in the posted call
        Post([this] {
            order.push_back("post 2");
            if (throwInPost) throw std::runtime_error("from the post");
        });
        try {
            AwaitPosted();
        } catch (const std::exception& error) {
            caught = error.what();
        }
        Synchronize([this] { order.push_back("synchronized"); });
    }
};

TEST(ThreadTest, PostedCallsRunInOrderWithoutHoldingTheWorker) {
    for (bool throwInPost : {false, true}) {
        PostingThread t;
        t.throwInPost = throwInPost;
        t.SetOnTerminate([&](TThread&) { t.order.push_back("terminated"); });
        t.Resume();
        // The worker has gone on before the main thread ran its first call.
        while (!t.wentOn.load()) std::this_thread::yield();
        t.release = true;
        t.WaitFor();
        EXPECT_EQ(t.order,
                  (std::vector<std::string>{"post 1", "post 2", "synchronized", "terminated"}));
        EXPECT_EQ(t.caught, throwInPost ? "from the post" : "");
        EXPECT_EQ(t.FatalError(), nullptr);
    }
}

TEST(ThreadTest, SuspendedUntilResumedAndOnTerminateOnMainThread) {
    CountingThread t;
    t.limit = 3;
    bool terminatedOnMain = false;
    t.SetOnTerminate(
        [&](TThread& self) { terminatedOnMain = IsMainThread() && self.ExecuteReturned(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(t.checks.load(), 0);
    t.Resume();
    t.WaitFor();  // drains the Synchronize call and OnTerminate
    EXPECT_EQ(t.synced, 1);
    EXPECT_EQ(t.checks.load(), 3);
    EXPECT_TRUE(terminatedOnMain);
}

TEST(ThreadTest, OnTerminateRunsAlsoWhenExecuteThrows) {
    CountingThread t;
    t.throwInside = true;
    bool ran = false;
    t.SetOnTerminate([&](TThread&) { ran = true; });
    t.Resume();
    t.WaitFor();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(t.Terminated());
    EXPECT_TRUE(t.FatalError());
    EXPECT_EQ(t.FatalErrorText(), "boom");

    CountingThread clean;
    clean.limit = 1;
    clean.Resume();
    clean.WaitFor();
    EXPECT_FALSE(clean.FatalError());
    EXPECT_EQ(clean.FatalErrorText(), "");
}

TEST(ThreadTest, PauseHaltsAtStopCheckAndTerminateEndsThePause) {
    CountingThread t;
    t.Resume();
    while (t.checks.load() < 5) CheckSynchronizeWait(5);
    t.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int atPause = t.checks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(t.checks.load(), atPause + 1);
    t.Continue();
    while (t.checks.load() < atPause + 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Pause();
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Terminated());
}

// Calls the main thread `calls` times and counts the calls that ran.
class CallingThread : public TThread {
public:
    CallingThread(int calls, int& ran) : TThread(true), calls_(calls), ran_(ran) {}
    ~CallingThread() override { StopAndWait(); }

protected:
    void Execute() override {
        for (int i = 0; i < calls_; ++i) Synchronize([this] { ++ran_; });
    }

private:
    int calls_;
    int& ran_;
};

// An owner that destroys its worker is never called back from inside that destruction:
// neither the call the worker waits in nor OnTerminate runs.
TEST(ThreadTest, DestructionRunsNoneOfTheThreadsCalls) {
    for (int calls : {1, 0}) {
        SCOPED_TRACE(calls == 1 ? "waiting in Synchronize" : "OnTerminate queued");
        int ran = 0;
        bool terminated = false;
        auto t = std::make_unique<CallingThread>(calls, ran);
        t->SetOnTerminate([&](TThread&) { terminated = true; });
        t->Resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // its call is queued
        t.reset();
        EXPECT_EQ(ran, 0);
        EXPECT_FALSE(terminated);
        EXPECT_FALSE(CheckSynchronize());  // nothing of it is left in the queue
    }
}

// With no process left to the user, the start fails; the owner hears of it as of a run that
// threw. Process limits do not bind root, so this runs as an ordinary user.
TEST(ThreadTest, NoThreadToBeHadEndsTheRunAsFailed) {
    const std::string message = testing::AsOrdinaryUser([]() -> std::string {
        rlimit old{};
        if (getrlimit(RLIMIT_NPROC, &old) != 0) return "getrlimit";
        const rlimit one{1, old.rlim_max};
        if (setrlimit(RLIMIT_NPROC, &one) != 0) return "setrlimit";
        std::string failed;
        {
            CountingThread t;
            bool sawFailure = false;
            t.SetOnTerminate(
                [&](TThread& self) { sawFailure = IsMainThread() && self.FatalError(); });
            t.Resume();
            t.WaitFor();
            if (!sawFailure) failed += "OnTerminate did not see the failure; ";
            if (t.FatalErrorText().empty()) failed += "no reason; ";
            if (!t.ExecuteReturned()) failed += "not ended; ";
        }
        setrlimit(RLIMIT_NPROC, &old);
        return failed;
    });
    EXPECT_EQ(message, "");
}

TEST(ThreadTest, NeverStartedThreadIsDestroyedWithoutWaiting) {
    CountingThread t;
    t.WaitFor();
    EXPECT_FALSE(t.Started());
}

}  // namespace
}  // namespace twinfold
