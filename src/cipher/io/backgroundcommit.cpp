#include "backgroundcommit.h"

#include "helperthread.h"
#include "outputfile.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace vanterel {

struct BackgroundCommit::State {
    QString what;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<OutputFile>> waiting;
    bool committing = false; // the helper holds one taken from the queue
    bool closing = false;
    std::exception_ptr failure;
    std::unique_ptr<QThread> helper;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return closing || !waiting.empty(); });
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
            changed.notify_all();
        }
    }

    void rethrow()
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

BackgroundCommit::BackgroundCommit(const QString &what)
    : d(std::make_unique<State>())
{
    d->what = what;
    d->helper = startHelperThread([this] { d->run(); });
}

BackgroundCommit::~BackgroundCommit()
{
    {
        const std::lock_guard lock(d->mutex);
        d->closing = true;
    }
    d->changed.notify_all();
    d->helper->wait();
}

void BackgroundCommit::add(std::unique_ptr<OutputFile> file)
{
    {
        const std::lock_guard lock(d->mutex);
        d->rethrow();
        d->waiting.push_back(std::move(file));
    }
    d->changed.notify_all();
}

void BackgroundCommit::finish()
{
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [this] { return d->failure || (d->waiting.empty() && !d->committing); });
    d->rethrow();
}

} // namespace vanterel
