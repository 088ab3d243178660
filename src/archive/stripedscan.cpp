#include "stripedscan.h"

#include "cipher/error.h"
#include "cipher/io/helperthread.h"
#include "cipher/io/interrupted.h"
#include "markerfinder.h"

#include <QFile>
#include <QThread>

#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <cerrno>
#endif

namespace vanterel {

#ifdef Q_OS_UNIX

namespace {

constexpr qint64 kStripeSize = 4 * kScanBlockSize;
constexpr int kMaxThreads = 4; // measured: a fifth adds nothing the page cache can feed
constexpr int kStripesAhead = 2; // per thread, searched and not yet taken by the caller
constexpr qint64 kSmallestFile = 8 * kStripeSize;

// One stripe's result: where its markers end, counted from the stripe's start (a stripe is
// small, so each fits in 32 bits and the worst case of a marker every four bytes stays small).
struct Stripe {
    qint64 index = -1; // which stripe the slot holds; -1 while it is being searched
    qint64 size = 0; // bytes of the stripe itself that were read: less at the file's end
    int error = 0; // errno of a failed read
    std::vector<quint32> markerEnds;
};

// Reads up to `size` bytes at `offset`, fewer only at the end of the file.
qint64 readAt(int fd, char *buffer, qint64 size, qint64 offset, int &error)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = retryInterrupted(
            [&] { return ::pread(fd, buffer + done, size_t(size - done), off_t(offset + done)); });
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

class StripedScan {
public:
    StripedScan(int fd, int threads)
        : m_fd(fd)
        , m_threads(threads)
        , m_slots(size_t(threads * kStripesAhead))
    {
    }

    void start()
    {
        for (int t = 0; t < m_threads; ++t)
            m_helpers.start([this, t] { work(t); });
    }

    // Waits for stripe `index` and hands it to `take`; returns the slot to the workers after.
    template <typename F> void take(qint64 index, F &&take)
    {
        Stripe &slot = m_slots[size_t(index % qint64(m_slots.size()))];
        {
            HelperThreads::Lock lock = m_helpers.lock();
            m_helpers.wait(lock, [&] { return slot.index == index; });
        }
        take(slot);
        m_helpers.update([&] { m_taken = index + 1; });
    }

private:
    void work(int thread)
    {
        const auto block = std::make_unique_for_overwrite<char[]>(size_t(kScanBlockSize));
        const qint64 slots = qint64(m_slots.size());
        for (qint64 index = thread;; index += m_threads) {
            Stripe &slot = m_slots[size_t(index % slots)];
            {
                HelperThreads::Lock lock = m_helpers.lock();
                if (!m_helpers.wait(lock, [&] { return m_taken > index - slots; }))
                    return;
            }
            search(index, block.get(), slot);
            const bool last = slot.error != 0 || slot.size < kStripeSize;
            m_helpers.update([&] { slot.index = index; });
            if (last)
                return;
        }
    }

    // Reads the stripe and the few bytes after it, where a marker that starts in it may end.
    void search(qint64 index, char *block, Stripe &slot) const
    {
        const qint64 start = index * kStripeSize;
        slot.error = 0;
        slot.markerEnds.clear();
        MarkerFinder markers(
            [&](qint64 end) { slot.markerEnds.push_back(quint32(end - start)); }, start);
        for (slot.size = 0; slot.size < kStripeSize;) {
            const qint64 want = qMin(kScanBlockSize, kStripeSize - slot.size);
            const qint64 got = readAt(m_fd, block, want, start + slot.size, slot.error);
            markers.feed(QByteArrayView(block, got));
            slot.size += got;
            if (got < want)
                return;
        }
        char after[kMarkerSize - 1];
        const qint64 got = readAt(m_fd, after, sizeof after, start + kStripeSize, slot.error);
        markers.feed(QByteArrayView(after, got));
    }

    const int m_fd;
    const int m_threads;
    std::vector<Stripe> m_slots;
    qint64 m_taken = 0; // stripes the caller has taken
    HelperThreads m_helpers; // last: stopped and joined before the rest goes
};

} // namespace

bool findMarkersInStripes(QFile &file, const std::function<void(qint64 markerEnd)> &found,
    const std::function<void(qint64 position)> &reached)
{
    const int threads = qMin(kMaxThreads, QThread::idealThreadCount());
    if (threads < 2 || file.pos() != 0 || file.size() < kSmallestFile || file.handle() < 0)
        return false;
    StripedScan scan(file.handle(), threads);
    scan.start();
    for (qint64 index = 0;; ++index) {
        bool last = false;
        scan.take(index, [&](const Stripe &stripe) {
            if (stripe.error == ECANCELED)
                throw Cancelled();
            if (stripe.error != 0)
                throw Error(systemMessage(
                    QStringLiteral("Ошибка чтения архива"), deviceName(file), stripe.error));
            const qint64 start = index * kStripeSize;
            for (const quint32 end : stripe.markerEnds)
                found(start + end);
            reached(start + stripe.size);
            last = stripe.size < kStripeSize;
        });
        if (last)
            return true;
    }
}

#else

bool findMarkersInStripes(
    QFile &, const std::function<void(qint64)> &, const std::function<void(qint64)> &)
{
    return false;
}

#endif

} // namespace vanterel
