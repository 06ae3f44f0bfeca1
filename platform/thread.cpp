/*
 * Runs each TThread's Execute on its own std::thread and routes work that must happen on the main
 * thread through one process-wide queue. Synchronize queues a request from a worker thread and
 * waits for it. The main thread serves the queue in CheckSynchronize, or while it waits in
 * TThread::WaitFor, and each finished request wakes its caller. The same queue holds a quit
 * request and a counter of pokes that wakes the main thread when a thread ends. TEvent adds
 * manual-reset and auto-reset events built on a condition variable.
 */
#include "platform/thread.h"

#include <chrono>
#include <cstdio>
#include <deque>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zapic {

namespace {

// Set during static initialisation, so the main thread is whichever thread runs that
// initialisation.
const std::thread::id g_mainThread = std::this_thread::get_id();

struct SyncRequest {
    const TThreadMethod* method = nullptr;
    bool done = false;
    std::exception_ptr error;
};

// The stand-in for the thread window: one queue of calls for the main thread.
struct SyncQueue {
    std::mutex lock;
    std::condition_variable mainWakes;
    std::condition_variable callsDone;
    std::deque<SyncRequest*> calls;
    std::function<void()> wakeHook;
    // A waiter records the count before it sleeps and wakes as soon as the count differs, so a
    // poke that lands during the wait is not lost.
    uint64_t pokes = 0;
    bool quit = false;
    int quitCode = 0;
    std::function<void(const std::exception_ptr&)> errorHandler;
};

SyncQueue& Queue() {
    static SyncQueue* q = new SyncQueue; // never freed: threads may outlive static destruction
    return *q;
}

// Wakes a main thread waiting in CheckSynchronize, e.g. because a thread ended.
void PokeMainThread() {
    SyncQueue& q = Queue();
    {
        std::lock_guard guard(q.lock);
        ++q.pokes;
    }
    q.mainWakes.notify_all();
}

void ReportThreadError(const std::exception_ptr& error) {
    // The handler is copied under the lock but called outside it, so a handler may itself call
    // SetThreadErrorHandler without deadlocking.
    std::function<void(const std::exception_ptr&)> handler;
    {
        SyncQueue& q = Queue();
        std::lock_guard guard(q.lock);
        handler = q.errorHandler;
    }
    if (handler) {
        handler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zapic: a thread ended with an error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "zapic: a thread ended with an unknown error\n");
    }
}

// Maps priorities to Linux nice values, where a lower value means more CPU; anything unmatched
// gets 0.
int NiceFor(TThreadPriority priority) {
    switch (priority) {
    case TThreadPriority::tpIdle: return 19;
    case TThreadPriority::tpLowest: return 10;
    case TThreadPriority::tpLower: return 5;
    case TThreadPriority::tpNormal: return 0;
    case TThreadPriority::tpHigher: return -5;
    case TThreadPriority::tpHighest: return -10;
    case TThreadPriority::tpTimeCritical: return -15;
    }
    return 0;
}

} // namespace

std::thread::id MainThreadID() { return g_mainThread; }
bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

namespace {
// Waits only when the queue is empty and timeoutMs is positive, so 0 just serves what is queued.
// The whole queue is taken in one swap and run without the lock, so calls queued meanwhile wait
// for the next serve. The result is true when any call ran.
bool ServeCalls(int timeoutMs, bool wakeOnQuit) {
    SyncQueue& q = Queue();
    std::deque<SyncRequest*> calls;
    {
        std::unique_lock lock(q.lock);
        if (q.calls.empty() && timeoutMs > 0 && !(wakeOnQuit && q.quit)) {
            uint64_t pokes = q.pokes;
            q.mainWakes.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
                return !q.calls.empty() || (wakeOnQuit && q.quit) || q.pokes != pokes;
            });
        }
        calls.swap(q.calls);
    }
    for (SyncRequest* call : calls) {
        try {
            (*call->method)();
        } catch (...) {
            // The exception is kept for the requesting thread, which rethrows it from Synchronize.
            call->error = std::current_exception();
        }
        {
            std::lock_guard guard(q.lock);
            call->done = true; // the waiting thread may free the request from here on
        }
        q.callsDone.notify_all();
    }
    return !calls.empty();
}
} // namespace

bool CheckSynchronize(int timeoutMs) {
    if (!IsMainThread()) throw EThread("CheckSynchronize called from a thread that is not the main thread");
    return ServeCalls(timeoutMs, true);
}

void SetWakeMainThread(std::function<void()> hook) {
    SyncQueue& q = Queue();
    std::lock_guard guard(q.lock);
    q.wakeHook = std::move(hook);
}

void PostQuitRequest(int exitCode) {
    SyncQueue& q = Queue();
    {
        std::lock_guard guard(q.lock);
        q.quit = true;
        q.quitCode = exitCode;
    }
    q.mainWakes.notify_all();
}

bool QuitRequested() {
    SyncQueue& q = Queue();
    std::lock_guard guard(q.lock);
    return q.quit;
}

int QuitExitCode() {
    SyncQueue& q = Queue();
    std::lock_guard guard(q.lock);
    return q.quitCode;
}

void TakeQuitRequest() {
    SyncQueue& q = Queue();
    std::lock_guard guard(q.lock);
    q.quit = false;
    q.quitCode = 0;
}

void SetThreadErrorHandler(std::function<void(const std::exception_ptr&)> handler) {
    SyncQueue& q = Queue();
    std::lock_guard guard(q.lock);
    q.errorHandler = std::move(handler);
}

// Truncated to 32 bits, the count wraps about every 49.7 days, so differences between readings
// should be taken in uint32_t.
uint32_t TimeGetTime() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TThread::TThread() = default;

TThread::~TThread() {
    // A thread that was never started is not joinable, so destroying it does not reach WaitFor's
    // error.
    if (!thread_.joinable()) return;
    if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach(); // deleted from its own Execute
        return;
    }
    Terminate();
    WaitFor();
}

void TThread::Resume() {
    // exchange makes every later call a no-op, so the thread starts only once.
    if (started_.exchange(true)) return;
    thread_ = std::thread(&TThread::Run, this);
}

void TThread::Run(TThread* self) {
    // The kernel thread id is stored first, because ApplyPriority does nothing while the id is 0.
    // A priority set before start is only stored, and it takes effect here.
    self->systemId_.store(int(syscall(SYS_gettid)));
    self->ApplyPriority();
    std::exception_ptr fatal;
    try {
        // A thread terminated before it began skips Execute but still runs DoTerminate.
        if (!self->Terminated()) self->Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    {
        std::lock_guard guard(self->stateLock_);
        self->fatal_ = fatal;
    }
    try {
        self->DoTerminate();
    } catch (...) {
        // An error from OnTerminate is kept only when Execute did not fail, so the first error
        // wins.
        if (!fatal) {
            fatal = std::current_exception();
            std::lock_guard guard(self->stateLock_);
            self->fatal_ = fatal;
        }
    }
    if (self->FreeOnTerminate) {
        // The object is deleted next, so its error can no longer be read through FatalException
        // and is reported instead.
        if (fatal) ReportThreadError(fatal);
        self->finished_.store(true);
        delete self;
        PokeMainThread();
        return;
    }
    {
        // From here on a waiter may free the object: it is not touched after the lock.
        std::lock_guard guard(self->stateLock_);
        self->finished_.store(true);
        self->finishedSignal_.notify_all();
    }
    PokeMainThread();
}

void TThread::DoTerminate() {
    // OnTerminate always runs on the main thread.
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

int TThread::WaitFor() {
    if (!started_.load()) throw EThread("Cannot wait for a thread that was never started");
    if (std::this_thread::get_id() == thread_.get_id()) throw EThread("A thread cannot wait for itself");
    if (IsMainThread()) {
        // A quit request does not end this wait: the thread's end is what it waits for.
        while (!finished_.load()) ServeCalls(50, false);
    } else {
        std::unique_lock lock(stateLock_);
        finishedSignal_.wait(lock, [this] { return finished_.load(); });
    }
    Join();
    return ReturnValue();
}

void TThread::Join() {
    // The lock keeps two waiters from both calling join.
    std::lock_guard guard(joinLock_);
    if (thread_.joinable()) thread_.join();
}

void TThread::SetPriority(TThreadPriority value) {
    priority_.store(value);
    ApplyPriority();
}

void TThread::ApplyPriority() {
    int id = systemId_.load();
    if (id == 0 || finished_.load()) return;
    // Raising a priority needs privileges that a viewer does not have; a refusal is harmless.
    setpriority(PRIO_PROCESS, id_t(id), NiceFor(priority_.load()));
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard guard(stateLock_);
    return fatal_;
}

void TThread::Synchronize(const TThreadMethod& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    SyncQueue& q = Queue();
    // The request lives on this stack, and that holds because this function does not return until
    // ServeCalls has set done.
    SyncRequest request;
    request.method = &method;
    std::function<void()> hook;
    {
        std::lock_guard guard(q.lock);
        q.calls.push_back(&request);
        hook = q.wakeHook;
    }
    q.mainWakes.notify_all();
    // The hook runs outside the lock, so it can wake a main loop that is not waiting in
    // CheckSynchronize.
    if (hook) hook();
    {
        std::unique_lock lock(q.lock);
        q.callsDone.wait(lock, [&] { return request.done; });
    }
    if (request.error) std::rethrow_exception(request.error);
}

TEvent::TEvent(bool manualReset, bool initialState) : manualReset_(manualReset), signaled_(initialState) {}

void TEvent::SetEvent() {
    {
        std::lock_guard guard(lock_);
        signaled_ = true;
    }
    // A manual-reset event stays signalled and wakes every waiter; an auto-reset event wakes one,
    // and that waiter clears it.
    if (manualReset_) signal_.notify_all();
    else signal_.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard guard(lock_);
    signaled_ = false;
}

TWaitResult TEvent::WaitFor(int timeoutMs) {
    std::unique_lock lock(lock_);
    auto ready = [this] { return signaled_; };
    // A negative timeout waits without limit, and 0 only tests the state.
    if (timeoutMs < 0) {
        signal_.wait(lock, ready);
    } else if (!signal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return TWaitResult::wrTimeout;
    }
    if (!manualReset_) signaled_ = false;
    return TWaitResult::wrSignaled;
}

} // namespace zapic
