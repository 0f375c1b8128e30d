#pragma once
// Work side by side on the threads of the program's one pool (Qt's global
// thread pool). Threads that paint should be threads of this pool: Qt's
// raster engine splits a large fill over the pool unless it runs on one of
// its threads, and split in every one of several painting threads the fills
// spend more time waiting for each other than they gain.

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

// Long-running jobs, each on a pool thread of its own that is started for it
// whatever the pool already runs; wait() returns when all have ended.
class PoolJobs {
public:
    PoolJobs() = default;
    ~PoolJobs() { wait(); }
    PoolJobs(const PoolJobs&) = delete;
    PoolJobs& operator=(const PoolJobs&) = delete;

    // `job` must not throw.
    void start(std::function<void()> job);
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

// Calls piece(i) for i = 0 .. pieces-1, each once: on the calling thread and
// on up to threads-1 pool threads that are idle now (threads 0: one per
// core). Returns when every piece is done. Threads are not started for the
// call: a pool thread that finds nothing left to do returns at once. `piece`
// must not throw.
void RunPieces(int pieces, int threads, const std::function<void(int)>& piece);

} // namespace platform
