#include "stripedscan.h"

#include "base/blockbuffer.h"
#include "base/error.h"
#include "base/helperthread.h"
#include "fileio/interrupted.h"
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
// Stripes per thread searched and not yet taken by the caller: 16 MiB each. A slot keeps a
// stripe's size and a few markers, not its bytes, so many cost little; with them the
// workers seldom wait, and the caller sleeps until half of them are ready, waking a few
// times per GiB instead of once per stripe. On a busy machine every wake-up waits for a
// processor and draws the threads onto one.
constexpr int kStripesAhead = 64;
constexpr qint64 kSmallestFile = 8 * kStripeSize;
// Markers a slot keeps. A stripe with more (a hostile archive of nothing but markers has one
// every four bytes) is searched on from its last kept marker by the caller, so a slot never
// takes more than a few KiB whatever the archive holds.
constexpr size_t kKeptMarkers = 512;

// One stripe's result: where its markers end, counted from the stripe's start (a stripe is
// small, so each fits in 32 bits).
struct Stripe {
    qint64 index = -1; // which stripe the slot holds once searched
    qint64 size = 0; // bytes of the stripe itself that were read: less at the file's end
    int error = 0; // errno of a failed read
    bool full = false; // kKeptMarkers were found, and the search stopped at the last of them
    std::vector<quint32> markerEnds;

    bool last() const { return !full && (error != 0 || size < kStripeSize); }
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

// Searches stripe `index` from `from` bytes into it to its end, and the few bytes after it
// where a marker that starts in it may end, feeding each block to `markers` until `enough()`.
// Returns the bytes of the stripe itself read from its start, or -1 when `enough()` stopped
// the search first.
template <typename Enough>
qint64 searchStripe(int fd, qint64 index, qint64 from, char *block, MarkerFinder &markers,
    int &error, Enough &&enough)
{
    const qint64 start = index * kStripeSize;
    for (qint64 at = from; at < kStripeSize;) {
        const qint64 want = qMin(kScanBlockSize, kStripeSize - at);
        const qint64 got = readAt(fd, block, want, start + at, error);
        markers.feed(QByteArrayView(block, got));
        at += got;
        if (got < want)
            return at;
        if (enough())
            return -1;
    }
    char after[kMarkerSize - 1];
    const qint64 got = readAt(fd, after, sizeof after, start + kStripeSize, error);
    markers.feed(QByteArrayView(after, got));
    return kStripeSize;
}

class StripedScan {
public:
    StripedScan(int fd, int threads)
        : m_fd(fd)
        , m_threads(threads)
        , m_slots(size_t(threads * kStripesAhead))
    {
    }

    // Whether any worker could be made; each takes the next stripe, so fewer do as well.
    bool start()
    {
        int started = 0;
        for (int t = 0; t < m_threads; ++t)
            started += m_helpers.start([this] { work(); }) ? 1 : 0;
        return started > 0;
    }

    // Hands each stripe's markers to `found` and its end to `reached`, in file order, up to
    // the last stripe; `reached` also hears the position again when the caller has waited
    // long. Each wait lasts until half the slots are searched, or the last stripe is, and the
    // slots taken go back to the workers together.
    void takeAll(const std::function<void(qint64)> &found,
        const std::function<void(qint64)> &reached, const std::function<void(int)> &failed)
    {
        const qint64 slots = qint64(m_slots.size());
        for (qint64 next = 0;;) {
            qint64 ready = 0;
            {
                HelperThreads::Lock lock = m_helpers.lock();
                m_wakeAt = next + slots / 2;
                m_helpers.waitFor(lock, HelperThreads::kLongestBatchWait,
                    [&] { return m_ready >= m_wakeAt || m_lastReady; });
                ready = m_ready;
            }
            if (ready == next)
                reached(next * kStripeSize);
            for (; next < ready; ++next)
                if (!take(next, found, reached, failed))
                    return;
            m_helpers.update([&] { m_taken = next; });
        }
    }

private:
    Stripe &slot(qint64 index) { return m_slots[size_t(index % qint64(m_slots.size()))]; }

    // Reports stripe `index`; false when it was the last.
    bool take(qint64 index, const std::function<void(qint64)> &found,
        const std::function<void(qint64)> &reached, const std::function<void(int)> &failed)
    {
        const Stripe &stripe = slot(index);
        const qint64 start = index * kStripeSize;
        for (const quint32 end : stripe.markerEnds)
            found(start + end);
        int error = stripe.error;
        qint64 size = stripe.size;
        if (stripe.full) {
            // On from the byte after the last reported marker's first one.
            const qint64 from = qint64(stripe.markerEnds.back()) - kMarkerSize + 1;
            if (!m_block)
                m_block = makeBlockBuffer(size_t(kScanBlockSize));
            MarkerFinder markers(found, start + from);
            size = searchStripe(
                m_fd, index, from, m_block.get(), markers, error, [] { return false; });
        }
        if (error != 0)
            failed(error);
        reached(start + size);
        return size == kStripeSize;
    }

    // Each worker takes the next stripe nobody has taken, so that a worker the system keeps
    // waiting holds up one stripe, not every stripe of its own.
    void work()
    {
        const auto block = makeBlockBuffer(size_t(kScanBlockSize));
        const qint64 slots = qint64(m_slots.size());
        HelperThreads::Lock lock = m_helpers.lock();
        for (;;) {
            const qint64 index = m_claimed++;
            if (!m_helpers.wait(lock, [&] { return m_taken > index - slots; }))
                return;
            lock.unlock();
            Stripe &stripe = slot(index);
            search(index, block.get(), stripe);
            lock.lock();
            stripe.index = index;
            // The stripes searched in a row from the start.
            while (!m_lastReady && slot(m_ready).index == m_ready) {
                m_lastReady = slot(m_ready).last();
                ++m_ready;
            }
            if (m_ready >= m_wakeAt || m_lastReady)
                m_helpers.wake();
            if (stripe.last())
                return;
        }
    }

    void search(qint64 index, char *block, Stripe &slot) const
    {
        slot.error = 0;
        slot.markerEnds.clear();
        const qint64 start = index * kStripeSize;
        MarkerFinder markers(
            [&](qint64 end) {
                if (slot.markerEnds.size() < kKeptMarkers)
                    slot.markerEnds.push_back(quint32(end - start));
            },
            start);
        const qint64 size = searchStripe(m_fd, index, 0, block, markers, slot.error,
            [&] { return slot.markerEnds.size() == kKeptMarkers; });
        slot.full = size < 0 || slot.markerEnds.size() == kKeptMarkers;
        slot.size = slot.full ? kStripeSize : size;
    }

    const int m_fd;
    const int m_threads;
    std::vector<Stripe> m_slots;
    BlockBuffer m_block; // the caller's, for the rest of a full stripe
    qint64 m_claimed = 0; // stripes a worker has taken
    qint64 m_taken = 0; // stripes the caller has taken
    qint64 m_ready = 0; // stripes searched in a row from the start
    bool m_lastReady = false; // the last stripe is among them
    qint64 m_wakeAt = 0; // the caller waits for this many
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
    if (!scan.start())
        return false; // read by one, as a small file is
    scan.takeAll(found, reached, [&file](int error) {
        if (error == ECANCELED)
            throw Cancelled();
        throw Error(systemMessage(QStringLiteral("Ошибка чтения архива"), deviceName(file), error));
    });
    return true;
}

#else

bool findMarkersInStripes(
    QFile &, const std::function<void(qint64)> &, const std::function<void(qint64)> &)
{
    return false;
}

#endif

} // namespace vanterel
