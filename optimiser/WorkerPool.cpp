/*
 * Runs jobs on worker threads while the calling thread serves calls they hand it. All queue state
 * sits under one mutex: wake_ rouses serve, and done_ rouses the callers waiting for their calls.
 */
#include "optimiser/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace classic {

void MainThreadCalls::call(const std::function<void()>& f)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The record lives on the caller's stack; the caller waits until done is set, so the queued
    // pointer stays valid.
    Pending p{&f, false};
    pending_.push_back(&p);
    wake_.notify_all();
    done_.wait(lock, [&p] { return p.done; });
}

void MainThreadCalls::serve(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (pending_.empty())
        wake_.wait_for(lock, std::chrono::milliseconds(ms));
    while (!pending_.empty()) {
        Pending* p = pending_.front();
        pending_.pop_front();
        // Unlocked while the call runs, so workers can queue further calls meanwhile.
        lock.unlock();
        (*p->f)();
        lock.lock();
        p->done = true;
        done_.notify_all();
    }
}

void MainThreadCalls::wake()
{
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

int WorkerThreads(int setting, int jobs)
{
    const int threads = setting > 0 ? setting : int(std::thread::hardware_concurrency());
    return std::max(1, std::min(threads, jobs));
}

void RunOnWorkers(int jobs, int threads, MainThreadCalls& calls, const std::function<void(int)>& job,
                  const std::function<void()>& tick)
{
    std::atomic<int> next{0}, finished{0};
    auto worker = [&] {
        // The atomic post-increment hands each index to exactly one worker.
        for (int i = next++; i < jobs; i = next++) {
            job(i);
            ++finished;
            calls.wake();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, threads); ++t)
        pool.emplace_back(worker);
    while (finished.load() < jobs) {
        calls.serve(20);
        tick();
    }
    for (std::thread& t : pool)
        t.join();
}

} // namespace classic
