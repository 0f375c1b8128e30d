#include "platform/ThreadPool.h"

#include "platform/ThreadSanitizer.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace platform {

namespace {

// Qt hands a job to its thread through locks of its own: what the job was
// given is marked as handed over here, and taken on the pool thread before
// the job reads any of it (see ThreadSanitizer.h).
char poolHandOver;

void growPool(int by)
{
    static std::mutex growing;
    const std::lock_guard<std::mutex> lock(growing);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(pool->maxThreadCount() + by);
}

} // namespace

void PoolJobs::start(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    // The pool gets a thread more for the job's time, so the job does not
    // wait for threads the pool runs other work on, nor they for it.
    growPool(1);
    std::function<void()> run = [this, job = std::move(job)] {
        TakeOver(&poolHandOver);
        job();
        growPool(-1);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0)
            ended_.notify_all();
    };
    HandOver(&poolHandOver);
    QThreadPool::globalInstance()->start(std::move(run));
}

void PoolJobs::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return running_ == 0; });
}

namespace {

// The pieces of one call; pool threads that join late hold it until they
// have seen that nothing is left.
struct Pieces {
    int count = 0;
    const std::function<void(int)>* piece = nullptr;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    int done = 0;

    void work()
    {
        for (int i = next++; i < count; i = next++) {
            (*piece)(i);
            const std::lock_guard<std::mutex> lock(mutex);
            if (++done == count)
                ended.notify_all();
        }
    }
};

} // namespace

void RunPieces(int pieces, int threads, const std::function<void(int)>& piece)
{
    if (pieces <= 0)
        return;
    const int wanted = threads > 0 ? threads : QThread::idealThreadCount();
    const int helpers = std::min(pieces, std::max(1, wanted)) - 1;
    if (helpers <= 0) {
        for (int i = 0; i < pieces; ++i)
            piece(i);
        return;
    }
    auto shared = std::make_shared<Pieces>();
    shared->count = pieces;
    shared->piece = &piece;
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int h = 0; h < helpers; ++h) {
        std::function<void()> help = [shared] {
            TakeOver(&poolHandOver);
            shared->work();
        };
        HandOver(&poolHandOver);
        if (!pool->tryStart(std::move(help)))
            break;
    }
    shared->work();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->ended.wait(lock, [&] { return shared->done == shared->count; });
}

} // namespace platform
