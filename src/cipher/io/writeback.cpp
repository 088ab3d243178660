#include "writeback.h"

#include "helperthread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vanterel {

// Flushes the file on a thread of its own whenever asked, one flush at a time; a request
// while one runs is served by the next. It flushes through a descriptor of its own, so the
// file's may be closed at any time.
struct WriteBack::Flusher {
    const int fd;
    bool asked = false;
    bool running = false;
    int error = 0; // of the first flush that failed
    HelperThreads helper; // last: stopped and joined first

    explicit Flusher(int descriptor)
        : fd(descriptor)
    {
        helper.start([this] { run(); });
    }

    void run()
    {
        HelperThreads::Lock lock = helper.lock();
        while (helper.wait(lock, [this] { return asked; })) {
            asked = false;
            running = true;
            lock.unlock();
            const int failed = ::fdatasync(fd) == 0 ? 0 : errno;
            lock.lock();
            running = false;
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
        // A flush not yet begun is not needed any more: the commit flushes next.
        HelperThreads::Lock lock = m_flusher->helper.lock();
        m_flusher->asked = false;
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
#ifdef Q_OS_LINUX
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    if (end < 0) {
        m_works = false;
        return;
    }
    // A cut back since the last start leaves less than was counted.
    start(qMax<qint64>(0, end - m_pending), end);
#else
    m_works = false;
#endif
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
#ifdef Q_OS_LINUX
    // Only started: the pages go to the disk while the pass goes on. A file that cannot
    // (a pipe, a device, a file system without it) is simply not helped.
    if (::sync_file_range(m_fd, off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE) != 0) {
        m_works = false;
        return;
    }
    m_unflushed += to - from;
    if (m_unflushed >= m_flushStride)
        flushSoon();
#else
    Q_UNUSED(from);
    m_works = false;
#endif
}

void WriteBack::flushSoon()
{
    m_unflushed = 0;
    if (!m_flusher) {
        const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return; // no descriptor to spare: the commit's flush does it all
        m_flusher = std::make_unique<Flusher>(own);
    }
    m_flusher->helper.update([this] { m_flusher->asked = true; });
}

} // namespace vanterel
