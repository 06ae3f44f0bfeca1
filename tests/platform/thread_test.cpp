/*
 * Tests TThread, its Synchronize queue and TEvent from the main thread's side. LambdaThread runs a
 * lambda as Execute and stops and joins itself in its destructor. ServeUntil pumps
 * CheckSynchronize so that worker calls to Synchronize are served while the main thread waits.
 * Threads start suspended and run after Resume; each test then either joins with WaitFor or serves
 * calls until a condition holds. The error handler and wake hook are process-wide, so the tests
 * that set them reset them to null.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/exceptions.h"
#include "platform/thread.h"

using namespace zapic;
using namespace std::chrono_literals;

namespace {

class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
    // Execute uses body_, so the thread must end before the members go.
    ~LambdaThread() override {
        // A FreeOnTerminate thread deletes itself, and a thread still suspended has nothing to
        // join, so only an owned, started thread is stopped and waited for here.
        if (!FreeOnTerminate && !Suspended()) {
            Terminate();
            WaitFor();
        }
        // Tells a test watching a FreeOnTerminate thread that the object is gone, since the test
        // cannot touch the deleted pointer.
        if (destroyed) destroyed->store(true);
    }
    using TThread::SetReturnValue;
    // Optional flag raised by the destructor; null means nobody is watching.
    std::atomic<bool>* destroyed = nullptr;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
};

// Serves synchronised calls until the condition holds; fails the test after 10 s.
template <class Condition>
void ServeUntil(Condition done) {
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        // Runs any queued Synchronize calls with a short timeout, so the loop rechecks the
        // condition and the deadline often.
        CheckSynchronize(20);
        // An ASSERT in a helper returns only from ServeUntil, but gtest still records the failure
        // for the test.
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "timed out";
    }
}

} // namespace

TEST(Thread, SynchronizeFromSeveralThreadsRunsEveryCallInTheMainThread) {
    constexpr int Threads = 4, Calls = 50;
    int counter = 0; // deliberately unguarded: only the main thread may touch it
    std::atomic<int> offMain{0};
    std::vector<std::unique_ptr<LambdaThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        // Each worker queues 50 calls and blocks in Synchronize until the main thread has run each
        // one, so 4 x 50 = 200 increments must reach counter.
        threads.push_back(std::make_unique<LambdaThread>([&](LambdaThread&) {
            for (int i = 0; i < Calls; ++i)
                TThread::Synchronize([&] {
                    if (!IsMainThread()) offMain++;
                    ++counter;
                });
        }));
        threads.back()->Resume();
    }
    // Serves the workers' calls until every one reports Finished, after which WaitFor only
    // collects them.
    ServeUntil([&] {
        for (auto& t : threads)
            if (!t->Finished()) return false;
        return true;
    });
    for (auto& t : threads) t->WaitFor();
    EXPECT_EQ(counter, Threads * Calls);
    EXPECT_EQ(offMain.load(), 0);
}

TEST(Thread, SynchronizeRaisesTheCallsExceptionInTheCallingThread) {
    std::string caught;
    LambdaThread thread([&](LambdaThread&) {
        try {
            // The exception thrown while the call runs on the main thread must surface here, in
            // the worker's try block.
            TThread::Synchronize([] { throw EInvalidGraphic("bad frame"); });
        } catch (const EInvalidGraphic& e) {
            caught = e.what();
        }
    });
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(caught, "bad frame");
    // Having been caught inside Execute, the exception must leave no FatalException behind.
    EXPECT_FALSE(thread.FatalException());
}

TEST(Thread, WaitForServesCallsAndReturnsTheValueAndOnTerminateRunsInTheMainThread) {
    bool syncedOnMain = false, terminateOnMain = false;
    void* sender = nullptr;
    LambdaThread thread([&](LambdaThread& self) {
        // Nobody calls CheckSynchronize in this test, so WaitFor on the main thread must serve
        // this call, or the worker would never finish.
        TThread::Synchronize([&] { syncedOnMain = IsMainThread(); });
        self.SetReturnValue(42);
    });
    thread.OnTerminate = [&](void* s) {
        terminateOnMain = IsMainThread();
        sender = s;
    };
    EXPECT_TRUE(thread.Suspended());
    thread.Resume();
    EXPECT_EQ(thread.WaitFor(), 42);
    EXPECT_TRUE(syncedOnMain);
    EXPECT_TRUE(terminateOnMain);
    // OnTerminate receives the thread object itself as its sender.
    EXPECT_EQ(sender, &thread);
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, AnExceptionInExecuteIsCapturedAndTheThreadStillEnds) {
    bool terminated = false;
    LambdaThread thread([](LambdaThread&) { throw EOutOfResources("no memory for the frame"); });
    thread.OnTerminate = [&](void*) { terminated = true; };
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(terminated);
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EOutOfResources);
}

TEST(Thread, TerminationEndsATimedWaitEarly) {
    TEvent wake;
    std::atomic<int> waits{0};
    LambdaThread thread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            // The 10000 wait is far longer than the test allows, so only Terminate followed by
            // SetEvent can end it in time.
            wake.WaitFor(10000);
            waits++;
        }
    });
    thread.Resume();
    // Gives the worker time to enter its wait before termination is requested.
    std::this_thread::sleep_for(20ms);
    auto start = std::chrono::steady_clock::now();
    thread.Terminate();
    wake.SetEvent();
    thread.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // One wait means the loop saw Terminated right after waking and did not wait again.
    EXPECT_EQ(waits.load(), 1);
}

TEST(Thread, ATerminatedThreadThatNeverRanSkipsExecuteAndWaitForNeedsAStart) {
    bool ran = false;
    LambdaThread thread([&](LambdaThread&) { ran = true; });
    // WaitFor on a thread that was never started must throw EThread rather than block.
    EXPECT_THROW(thread.WaitFor(), EThread);
    // Terminating before Resume means Execute is skipped entirely, so ran stays false.
    thread.Terminate();
    thread.Resume();
    thread.WaitFor();
    EXPECT_FALSE(ran);
}

TEST(Thread, FreeOnTerminateDeletesTheThreadAndReportsItsFailure) {
    std::atomic<bool> destroyed{false};
    std::atomic<int> reported{0};
    // With FreeOnTerminate nobody can read FatalException from the deleted object, so its failure
    // must go to this handler exactly once.
    SetThreadErrorHandler([&](const std::exception_ptr&) { reported++; });
    auto* thread = new LambdaThread([](LambdaThread&) { throw EAbort("stop"); });
    thread->destroyed = &destroyed;
    thread->FreeOnTerminate = true;
    thread->Resume();
    ServeUntil([&] { return destroyed.load(); });
    // Restores the process-wide handler so that later tests are not affected.
    SetThreadErrorHandler(nullptr);
    EXPECT_EQ(reported.load(), 1);
}

TEST(Thread, DestroyingARunningThreadTerminatesAndWaits) {
    std::atomic<bool> running{false}, stopped{false};
    {
        LambdaThread thread([&](LambdaThread& self) {
            running = true;
            while (!self.Terminated()) std::this_thread::sleep_for(1ms);
            TThread::Synchronize([] {}); // still served while the destructor waits
            stopped = true;
        });
        thread.Resume();
        while (!running) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(stopped.load());
}

TEST(Thread, WakeHookAndQuitRequest) {
    std::atomic<int> wakes{0};
    SetWakeMainThread([&] { wakes++; });
    LambdaThread thread([](LambdaThread&) { TThread::Synchronize([] {}); });
    thread.Resume();
    thread.WaitFor();
    SetWakeMainThread(nullptr);
    // One Synchronize call from one worker must wake the main thread exactly once.
    EXPECT_EQ(wakes.load(), 1);

    // A quit request ends a waiting CheckSynchronize at once and stays set for the event loop.
    PostQuitRequest(3);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CheckSynchronize(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(QuitExitCode(), 3);
    // Clears the quit request, since it stays set for the rest of the process otherwise.
    TakeQuitRequest();
    EXPECT_FALSE(QuitRequested());
}

TEST(Thread, CheckSynchronizeBelongsToTheMainThread) {
    bool raised = false;
    LambdaThread thread([&](LambdaThread&) {
        try {
            // Called from a worker, CheckSynchronize must throw EThread.
            CheckSynchronize();
        } catch (const EThread&) {
            raised = true;
        }
    });
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(raised);
}

TEST(Event, AutoResetReleasesOneWaitAndTimesOut) {
    TEvent event;
    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
    // Auto reset: the first signalled wait consumes the event, so the second times out.
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.WaitFor(60), TWaitResult::wrTimeout);
    // Checks against 55 rather than 60 to leave slack for clock granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);

    TEvent manual(true, true);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    // This event stays signalled through both waits until ResetEvent clears it.
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);
}
