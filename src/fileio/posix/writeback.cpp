#include "fileio/posix/writeback.h"

#include "base/helperthread.h"
#include "fileio/posix/extensions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vanterel {

// Flushes the file on a thread of its own whenever asked, and from its first flush on starts
// its write-back there too. Both can wait for the disk (for the blocks' allocation, for a full
// request queue, for the flush), and the pass would wait with them (bench/README.md). Requests
// while it works are served together by the next round. It works through a descriptor of its own,
// so the file's may be closed at any time.
struct WriteBack::Flusher {
    const int fd;
    qint64 startFrom = 0; // the bytes asked to be started and not yet, if startTo > startFrom
    qint64 startTo = 0;
    bool flushAsked = false;
    bool running = false;
    bool refused = false; // the file cannot start its write-back (a file system without it)
    int error = 0; // of the first flush that failed
    bool helped = false; // false when the system would not make the thread
    HelperThreads helper; // last: stopped and joined first

    explicit Flusher(int descriptor)
        : fd(descriptor)
    {
        helped = helper.start([this] { run(); });
    }

    void run()
    {
        HelperThreads::Lock lock = helper.lock();
        while (helper.wait(lock, [this] { return startTo > startFrom || flushAsked; })) {
            const qint64 from = startFrom;
            const qint64 to = startTo;
            const bool flush = std::exchange(flushAsked, false);
            startFrom = startTo = 0;
            running = true;
            lock.unlock();
            // Only started: the pages go to the disk while the pass goes on.
            const bool started
                = to <= from || posix::startWriteBack(fd, off_t(from), off_t(to - from));
            const int failed = flush && ::fdatasync(fd) != 0 ? errno : 0;
            lock.lock();
            running = false;
            refused = refused || !started;
            // A file that keeps nothing to flush (EINVAL, EROFS) is the commit's to judge.
            if (error == 0 && failed != 0 && failed != EINTR && failed != EINVAL && failed != EROFS)
                error = failed;
            helper.wake();
        }
    }
};

WriteBack::WriteBack(qint64 flushStride)
    : m_flushStride(flushStride)
{
}

WriteBack::~WriteBack()
{
    finish();
}

void WriteBack::attach(int fd)
{
    finish();
    m_fd = fd;
    m_pending = 0;
    m_from = -1;
    m_unflushed = 0;
    m_works = true;
}

int WriteBack::finish()
{
    if (!m_flusher)
        return 0;
    int error = 0;
    {
        // Starts and a flush not yet begun are not needed any more: the commit flushes next.
        HelperThreads::Lock lock = m_flusher->helper.lock();
        m_flusher->flushAsked = false;
        m_flusher->startFrom = m_flusher->startTo = 0;
        m_flusher->helper.wait(lock, [this] { return !m_flusher->running; });
        error = m_flusher->error;
    }
    const int fd = m_flusher->fd;
    m_flusher.reset();
    ::close(fd);
    return error;
}

void WriteBack::written(qint64 size)
{
    if (!m_works)
        return;
    m_pending += size;
    if (m_pending < kStride)
        return;
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    if (end < 0) {
        m_works = false;
        return;
    }
    // A cut back since the last start leaves less than was counted.
    start(qMax<qint64>(0, end - m_pending), end);
}

void WriteBack::writtenAt(qint64 offset, qint64 size)
{
    if (!m_works)
        return;
    if (m_from < 0 || offset != m_from + m_pending) {
        m_from = offset;
        m_pending = 0;
    }
    m_pending += size;
    if (m_pending >= kStride)
        start(m_from, m_from + m_pending);
}

void WriteBack::start(qint64 from, qint64 to)
{
    m_pending = 0;
    m_from = to;
    m_unflushed += to - from;
    const bool flush = m_unflushed >= m_flushStride;
    if (flush)
        m_unflushed = 0;
    if (!m_flusher && !m_helperRefused && (flush || m_helperEarly)) {
        const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (own >= 0) // else no descriptor to spare: the commit's flush does it all
            m_flusher = std::make_unique<Flusher>(own);
        if (m_flusher && !m_flusher->helped) { // no thread to spare: the pass starts them
            m_flusher.reset();
            ::close(own);
            m_helperRefused = true;
        }
    }
    if (!m_flusher) {
        // Until the first flush the pass starts the pages itself: most files never get that
        // far, and need no thread (and a thread started after a child process is more than the
        // race detector can follow in the suites that start children). A file that cannot (a
        // file system without it) is not helped.
        if (!posix::startWriteBack(m_fd, off_t(from), off_t(to - from)))
            m_works = false;
        return;
    }
    Flusher &f = *m_flusher;
    f.helper.update([&] {
        if (f.refused) {
            m_works = false;
            return;
        }
        // Starting pages that are clean already costs nothing: one span covers every request.
        if (f.startTo > f.startFrom) {
            f.startFrom = qMin(f.startFrom, from);
            f.startTo = qMax(f.startTo, to);
        } else {
            f.startFrom = from;
            f.startTo = to;
        }
        f.flushAsked = f.flushAsked || flush;
    });
}

} // namespace vanterel
