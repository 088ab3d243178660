#include "backgroundcommit.h"

#include "base/helperthread.h"
#include "outputfile.h"

#include <deque>
#include <exception>
#include <vector>

namespace vanterel {

struct BackgroundCommit::State {
    QString what;
    size_t limit = BackgroundCommit::kWaiting;
    std::deque<std::unique_ptr<OutputFile>> waiting;
    size_t committing = 0; // outputs of the batch the helper took from the queue
    std::exception_ptr failure;
    bool alone = false; // no helper could be made: add() commits each output itself
    // Last: stopped and joined before the rest goes. Asked to stop, the helper still commits
    // what waits, and then ends.
    HelperThreads helper;

    void run()
    {
        HelperThreads::Lock lock = helper.lock();
        for (;;) {
            helper.wait(lock, [this] { return !waiting.empty(); });
            if (waiting.empty())
                return;
            // Every output waiting is one batch: each file's data is flushed before its name is
            // given, and then each folder once for all the names (see FolderFlushes).
            std::vector<std::unique_ptr<OutputFile>> batch;
            for (; !waiting.empty(); waiting.pop_front())
                batch.push_back(std::move(waiting.front()));
            const bool discarding = bool(failure);
            committing = batch.size();
            lock.unlock();
            std::exception_ptr failed;
            if (!discarding) // the disk takes the whole batch's data in one go
                for (const std::unique_ptr<OutputFile> &file : batch)
                    file->startFlush();
            {
                FolderFlushes folders;
                for (std::unique_ptr<OutputFile> &file : batch) {
                    if (!discarding && !failed) {
                        try {
                            file->commit(what, folders);
                        } catch (...) {
                            failed = std::current_exception();
                        }
                    }
                    file.reset(); // discarded unless committed
                }
            }
            lock.lock();
            committing = 0;
            if (failed && !failure)
                failure = failed;
            helper.wake();
        }
    }

    void rethrow()
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

BackgroundCommit::BackgroundCommit(const QString &what, size_t waiting)
    : d(std::make_unique<State>())
{
    d->what = what;
    d->limit = qMax<size_t>(waiting, 1);
    d->alone = !d->helper.start([this] { d->run(); });
}

BackgroundCommit::~BackgroundCommit() = default;

void BackgroundCommit::add(std::unique_ptr<OutputFile> file)
{
    if (d->alone) {
        d->rethrow();
        try {
            file->commit(d->what);
        } catch (...) {
            d->failure = std::current_exception();
            throw;
        }
        return;
    }
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(
        lock, [this] { return d->failure || d->waiting.size() + d->committing < d->limit; });
    d->rethrow();
    d->waiting.push_back(std::move(file));
    d->helper.wake();
}

void BackgroundCommit::finish()
{
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(
        lock, [this] { return d->failure || (d->waiting.empty() && d->committing == 0); });
    d->rethrow();
}

} // namespace vanterel
