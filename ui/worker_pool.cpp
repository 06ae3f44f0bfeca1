/*
 * Runs one job on several threads at once. Run publishes the job and increments generation_; each
 * worker runs it once with its own part number from 1 to N, the caller runs part 0, and Run
 * returns once all of them have finished.
 */
#include "ui/worker_pool.h"

#include <algorithm>

namespace zapic {

TWorkerPool::TWorkerPool(int workers) {
    threads_.reserve(size_t(std::max(workers, 0)));
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { Work(i + 1); });
}

TWorkerPool::~TWorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

TWorkerPool& TWorkerPool::Shared() {
    // More than a few workers gain little on a paint and keep threads that mostly sleep.
    static TWorkerPool pool(std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, 7));
    return pool;
}

void TWorkerPool::Run(const std::function<void(int)>& job) {
    if (threads_.empty()) {
        job(0);
        return;
    }
    // Only one job runs at a time; a second Run waits here.
    std::lock_guard<std::mutex> run(runMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        pending_ = int(threads_.size());
        ++generation_;
    }
    start_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // job_ points at the caller's job, so Run must not return until every worker has finished with
    // it.
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void TWorkerPool::Work(int part) {
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            job = job_;
        }
        (*job)(part);
        bool last;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            last = --pending_ == 0;
        }
        if (last) done_.notify_one();
    }
}

} // namespace zapic
