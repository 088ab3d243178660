#include "backgroundscan.h"

#include "cipher/error.h"
#include "cipher/io/helperthread.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace vanterel {

namespace {

constexpr size_t kQueued = 64; // members found but not yet taken, at most

} // namespace

struct BackgroundScan::State {
    QString path;
    qint64 keep = 0;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<ArchiveMember> queue;
    bool stop = false;
    bool done = false;
    qint64 count = 0;
    std::exception_ptr failure;
    std::exception_ptr damaged; // the first kept member found damaged
    std::unique_ptr<QThread> helper;

    void run()
    {
        try {
            const auto found = [this](const ArchiveMember &member) {
                if (member.number > keep || damaged)
                    return;
                std::unique_lock lock(mutex);
                if (member.length() < 0) {
                    // Reported after the count: no member after it is handed out.
                    try {
                        member.checkedLength();
                    } catch (const Error &) {
                        damaged = std::current_exception();
                    }
                    return;
                }
                changed.wait(lock, [this] { return stop || queue.size() < kQueued; });
                queue.push_back(member);
                changed.notify_all();
            };
            const qint64 members = scanArchive(path, found, [this](qint64) {
                const std::lock_guard lock(mutex);
                return !stop;
            });
            const std::lock_guard lock(mutex);
            count = members;
        } catch (...) {
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
};

BackgroundScan::BackgroundScan(const QString &path, qint64 keep)
    : d(std::make_unique<State>())
{
    d->path = path;
    d->keep = keep;
    d->helper = startHelperThread([this] { d->run(); });
}

BackgroundScan::~BackgroundScan()
{
    {
        const std::lock_guard lock(d->mutex);
        d->stop = true;
    }
    d->changed.notify_all();
    d->helper->wait();
}

bool BackgroundScan::next(ArchiveMember &member)
{
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [this] { return d->done || !d->queue.empty(); });
    if (d->queue.empty()) {
        if (d->failure)
            std::rethrow_exception(d->failure);
        return false;
    }
    member = d->queue.front();
    d->queue.pop_front();
    d->changed.notify_all();
    return true;
}

bool BackgroundScan::finished() const
{
    const std::lock_guard lock(d->mutex);
    return d->done;
}

qint64 BackgroundScan::count()
{
    std::unique_lock lock(d->mutex);
    d->changed.wait(lock, [this] { return d->done; });
    if (d->failure)
        std::rethrow_exception(d->failure);
    return d->count;
}

void BackgroundScan::refuseDamaged()
{
    count();
    const std::lock_guard lock(d->mutex);
    if (d->damaged)
        std::rethrow_exception(d->damaged);
}

} // namespace vanterel
