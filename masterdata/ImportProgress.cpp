/*
 * Reports an import's progress through the Progress hook of ImportHooksInForce: with 0 at
 * construction, from step at most once per IntervalMs milliseconds, and with -1 at destruction. A
 * false answer sets cancelled_, which stays set.
 */
#include "masterdata/ImportProgress.h"

#include "masterdata/OrderImport.h"

ImportProgress::ImportProgress(const QString& fileName, qint64 total) : file_(fileName), total_(total)
{
    const auto& show = ImportHooksInForce().Progress;
    cancelled_ = show && !show(file_, 0, total_);
    sinceAsked_.start();
}

ImportProgress::~ImportProgress()
{
    if (const auto& show = ImportHooksInForce().Progress)
        show(file_, -1, total_);
}

bool ImportProgress::step(qint64 done)
{
    if (cancelled_)
        return false;
    // Steps within the interval return true without asking the hook, so a fast row loop does not
    // call it on every row.
    if (sinceAsked_.elapsed() < IntervalMs())
        return true;
    sinceAsked_.restart();
    const auto& show = ImportHooksInForce().Progress;
    cancelled_ = show && !show(file_, done, total_);
    return !cancelled_;
}

int& ImportProgress::IntervalMs()
{
    static int interval = 50;
    return interval;
}
