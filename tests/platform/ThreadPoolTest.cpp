#include "platform/ThreadPool.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace platform;

// Every job starts at once on a thread of the pool, even more jobs than the
// pool has threads: here each waits until all have started, which would never
// end if one had to wait for a free thread.
TEST(ThreadPool, JobsStartAtOnceOnPoolThreadsHoweverManyThereAre)
{
    const int jobs = QThreadPool::globalInstance()->maxThreadCount() + 2;
    std::atomic<int> started{0}, inPool{0};
    {
        PoolJobs running;
        for (int j = 0; j < jobs; ++j)
            running.start([&] {
                ++started;
                if (QThreadPool::globalInstance()->contains(QThread::currentThread()))
                    ++inPool;
                while (started.load() < jobs)
                    QThread::yieldCurrentThread();
            });
        running.wait();
        EXPECT_EQ(started.load(), jobs);
    }
    EXPECT_EQ(inPool.load(), jobs);
}

// Each piece is done once, whatever the number of threads asked for, and
// also when every pool thread is busy (the caller does them all then).
TEST(ThreadPool, EveryPieceIsDoneOnceAlsoWhenThePoolIsBusy)
{
    auto run = [](int pieces, int threads) {
        std::vector<std::atomic<int>> done(static_cast<size_t>(pieces));
        RunPieces(pieces, threads, [&](int i) { ++done[size_t(i)]; });
        for (int i = 0; i < pieces; ++i)
            if (done[size_t(i)].load() != 1)
                return false;
        return true;
    };
    for (const int threads : {0, 1, 3, 64})
        for (const int pieces : {0, 1, 2, 57}) {
            SCOPED_TRACE(testing::Message() << pieces << " pieces on " << threads << " threads");
            EXPECT_TRUE(run(pieces, threads));
        }

    // Pool threads all held by jobs that themselves cut their work in pieces.
    const int jobs = QThreadPool::globalInstance()->maxThreadCount();
    std::atomic<int> ok{0}, started{0};
    PoolJobs running;
    for (int j = 0; j < jobs; ++j)
        running.start([&] {
            ++started;
            while (started.load() < jobs)
                QThread::yieldCurrentThread();
            if (run(40, 0))
                ++ok;
        });
    running.wait();
    EXPECT_EQ(ok.load(), jobs);
}
