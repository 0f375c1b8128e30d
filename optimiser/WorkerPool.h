#pragma once
// Materials optimised side by side: a pool of worker threads that takes the
// jobs of a run in index order, while the main thread keeps the window
// (events, progress, cancel) and answers what the workers hand it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace classic {

// Calls a worker thread hands to the main thread (master-data look-ups,
// questions to the user) and waits for.
class MainThreadCalls {
public:
    void call(const std::function<void()>& f);
    // Runs the waiting calls; returns after `ms` or sooner when a call came
    // in or a worker finished (wake).
    void serve(int ms);
    void wake();
private:
    struct Pending {
        const std::function<void()>* f;
        bool done;
    };
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Pending*> pending_;
};

// Worker threads for `jobs` independent jobs: `setting` threads (0: one per
// core of the machine), at most one per job, at least 1.
int WorkerThreads(int setting, int jobs);

// Runs job(i) for i = 0 .. jobs-1 on `threads` worker threads (each takes the
// next job not yet taken). Meanwhile the calling thread serves `calls` and
// calls `tick` about every 20 ms; it returns when every job has ended. A job
// must not throw.
void RunOnWorkers(int jobs, int threads, MainThreadCalls& calls, const std::function<void(int)>& job,
                  const std::function<void()>& tick);

} // namespace classic
