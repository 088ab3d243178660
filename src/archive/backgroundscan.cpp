/*
 * Runs scanArchive() on a helper thread and passes what it finds to the calling thread through a
 * bounded queue. The constructor starts State::run(), which queues members, then stores the count
 * or the exception, and sets `done` last. The caller's methods wait on that state under the
 * helper's lock and rethrow stored exceptions on their own thread. A damaged member is held apart
 * from a failed scan, because the count is still wanted after it.
 */
#include "backgroundscan.h"

#include "base/error.h"
#include "base/helperthread.h"

#include <deque>
#include <exception>

namespace vanterel {

namespace {

constexpr size_t kQueued = 64; // members found but not yet taken, at most

} // namespace

struct BackgroundScan::State {
    QString path;
    qint64 keep = 0;
    std::deque<ArchiveMember> queue;
    bool done = false;
    qint64 count = 0;
    std::exception_ptr failure;
    std::exception_ptr damaged; // the first kept member found damaged
    HelperThreads helper; // last: stopped and joined before the rest goes

    void run()
    {
        try {
            const auto found = [this](const ArchiveMember &member) {
                // With `keep` 3, members 4 and up return here and add only to the scan's total.
                if (member.number > keep || damaged)
                    return;
                HelperThreads::Lock lock = helper.lock();
                if (member.length() < 0) {
                    // Reported after the count: no member after it is handed out.
                    try {
                        // Caught and stored, so the scan goes on counting.
                        member.checkedLength(path);
                    } catch (const Error &) {
                        damaged = std::current_exception();
                    }
                    return;
                }
                // With 64 members queued, the 65th waits here until next() takes one.
                helper.wait(lock, [this] { return queue.size() < kQueued; });
                queue.push_back(member);
                helper.wake();
            };
            const qint64 members = scanArchive(path, found, [this](qint64) {
                const HelperThreads::Lock lock = helper.lock();
                return !helper.stopping();
            });
            helper.update([&] { count = members; });
        } catch (...) {
            helper.update([this] { failure = std::current_exception(); });
        }
        // Comes after the count or failure is stored, so whoever sees `done` finds the result
        // final.
        helper.update([this] { done = true; });
    }
};

BackgroundScan::BackgroundScan(const QString &path, qint64 keep)
    : d(std::make_unique<State>())
{
    // Both are set before the thread starts, since run() reads them without the lock.
    d->path = path;
    d->keep = keep;
    // The extraction that runs beside it needs the count: without the scan's thread there is
    // none to be had in bounded memory.
    if (!d->helper.start([this] { d->run(); }))
        throw Error(fileMessage(QStringLiteral("Не удалось начать проверку архива"), path,
            QStringLiteral("система не даёт программе ещё один поток (ресурс временно "
                           "недоступен); попробуйте ещё раз, когда запущенных программ станет "
                           "меньше")));
}

// Defined here, where State is complete, as unique_ptr needs to delete it.
BackgroundScan::~BackgroundScan() = default;

bool BackgroundScan::next(ArchiveMember &member)
{
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(lock, [this] { return d->done || !d->queue.empty(); });
    if (d->queue.empty()) {
        // Looked at only once the queue is empty: members found before the failure are still
        // handed out.
        if (d->failure)
            std::rethrow_exception(d->failure);
        return false;
    }
    member = d->queue.front();
    d->queue.pop_front();
    d->helper.wake();
    return true;
}

bool BackgroundScan::finished() const
{
    const HelperThreads::Lock lock = d->helper.lock();
    return d->done;
}

qint64 BackgroundScan::count()
{
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(lock, [this] { return d->done; });
    if (d->failure)
        std::rethrow_exception(d->failure);
    return d->count;
}

void BackgroundScan::refuseDamaged()
{
    // Rethrows a failed scan first, so `damaged` is reported only when the scan itself succeeded.
    count();
    const HelperThreads::Lock lock = d->helper.lock();
    if (d->damaged)
        std::rethrow_exception(d->damaged);
}

} // namespace vanterel
