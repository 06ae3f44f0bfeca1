#pragma once
// A few threads kept for the life of the program, so that work split over the cores during a
// paint costs no thread creation. The caller takes part in every run.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zapic {

class TWorkerPool {
public:
    explicit TWorkerPool(int workers);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // The number of parts a run is split into: the workers and the caller.
    int Parts() const { return int(threads_.size()) + 1; }
    // Calls job(part) once for every part in [0, Parts()) and returns when all have returned.
    // The caller does part 0. The job must not throw, nor call Run itself.
    void Run(const std::function<void(int)>& job);

    // One pool for the whole program, a worker for each core beyond the first.
    static TWorkerPool& Shared();

private:
    void Work(int part);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(int)>* job_ = nullptr;
    unsigned long generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
    std::mutex runMutex_; // one run at a time
};

} // namespace zapic
