#pragma once
// Threads whose work reaches the main thread through Synchronize: a call is queued, the main
// thread runs it from CheckSynchronize (its event loop and its waiting loops call that), and
// the calling thread waits until it has run.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/exceptions.h"
#include "platform/graphic.h"

namespace zapic {

class EThread : public Exception { using Exception::Exception; };

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

using TThreadMethod = std::function<void()>;

// The thread that ran the program's static initialisation.
std::thread::id MainThreadID();
bool IsMainThread();

// Runs the calls queued by Synchronize (main thread only; elsewhere raises EThread). When none
// is queued it waits up to timeoutMs for one, for a thread's end or for a quit request.
// Returns true when at least one call ran.
bool CheckSynchronize(int timeoutMs = 0);

// Called, in the queuing thread, whenever a call is queued, so that a GUI can wake its event
// loop and call CheckSynchronize. Pass an empty function to remove it.
void SetWakeMainThread(std::function<void()> hook);

// The quit request: set when the program is to end. Waiting loops give up when they see it;
// it stays set for the outer event loop, which takes it with TakeQuitRequest.
void PostQuitRequest(int exitCode);
bool QuitRequested();
int QuitExitCode();
void TakeQuitRequest();

// Called for a failure that ended the Execute of a thread that frees itself, since no one can
// read its FatalException afterwards. The default writes the message to stderr.
void SetThreadErrorHandler(std::function<void(const std::exception_ptr&)> handler);

// The system's millisecond clock (wraps after 49.7 days, as the platform's does).
uint32_t TimeGetTime();

class TThread {
public:
    // Threads are created suspended: Resume starts Execute.
    TThread();
    // Terminates and waits for a running thread (serving synchronised calls when in the main
    // thread), so owners should Terminate and WaitFor before freeing what Execute uses.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread the first time; later calls do nothing.
    void Resume();
    bool Suspended() const { return !started_.load(); }
    // Asks Execute to end; Execute polls Terminated.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }

    // Waits until the thread has ended and returns ReturnValue. In the main thread it serves
    // synchronised calls meanwhile, so a thread blocked in Synchronize can finish. Raises
    // EThread for a thread never started or for a wait on itself.
    int WaitFor();

    // Set before Resume: the thread deletes itself when it ends (do not WaitFor it then).
    bool FreeOnTerminate = false;
    // Runs in the main thread after Execute, with this thread as sender.
    TNotifyEvent OnTerminate;

    TThreadPriority Priority() const { return priority_.load(); }
    void SetPriority(TThreadPriority value);
    int ReturnValue() const { return returnValue_.load(); }
    // The exception that ended Execute, or none.
    std::exception_ptr FatalException() const;

    // Runs method in the main thread and waits for it; an exception it raises is raised again
    // here. Called in the main thread, it runs the method at once.
    static void Synchronize(const TThreadMethod& method);

protected:
    virtual void Execute() = 0;
    // Delivers OnTerminate through Synchronize.
    virtual void DoTerminate();
    void SetReturnValue(int value) { returnValue_.store(value); }

private:
    static void Run(TThread* self);
    void ApplyPriority();
    void Join();

    std::thread thread_;
    std::mutex joinLock_;
    mutable std::mutex stateLock_;
    std::condition_variable finishedSignal_;
    std::atomic<bool> started_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> returnValue_{0};
    std::atomic<TThreadPriority> priority_{TThreadPriority::tpNormal};
    std::atomic<int> systemId_{0};
    std::exception_ptr fatal_;
};

enum class TWaitResult { wrSignaled, wrTimeout };

// An event object: auto-reset (one waiter released per SetEvent) unless made manual-reset.
class TEvent {
public:
    static constexpr int Infinite = -1;
    explicit TEvent(bool manualReset = false, bool initialState = false);
    void SetEvent();
    void ResetEvent();
    // Waits up to timeoutMs (Infinite, or any negative value: without limit).
    TWaitResult WaitFor(int timeoutMs = Infinite);

private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool manualReset_;
    bool signaled_;
};

} // namespace zapic
