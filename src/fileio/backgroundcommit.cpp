#include "backgroundcommit.h"

#include "base/helperthread.h"
#include "outputfile.h"

#include <deque>
#include <exception>

namespace vanterel {

struct BackgroundCommit::State {
    QString what;
    size_t limit = BackgroundCommit::kWaiting;
    std::deque<std::unique_ptr<OutputFile>> waiting;
    bool committing = false; // the helper holds one taken from the queue
    std::exception_ptr failure;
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
            std::unique_ptr<OutputFile> file = std::move(waiting.front());
            waiting.pop_front();
            if (failure)
                continue; // discarded as it goes
            committing = true;
            lock.unlock();
            std::exception_ptr failed;
            try {
                file->commit(what);
            } catch (...) {
                failed = std::current_exception();
            }
            file.reset();
            lock.lock();
            committing = false;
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
    d->helper.start([this] { d->run(); });
}

BackgroundCommit::~BackgroundCommit() = default;

void BackgroundCommit::add(std::unique_ptr<OutputFile> file)
{
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(lock,
        [this] { return d->failure || d->waiting.size() + (d->committing ? 1 : 0) < d->limit; });
    d->rethrow();
    d->waiting.push_back(std::move(file));
    d->helper.wake();
}

void BackgroundCommit::finish()
{
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(lock, [this] { return d->failure || (d->waiting.empty() && !d->committing); });
    d->rethrow();
}

} // namespace vanterel
