#include "writeback.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vanterel {

void WriteBack::attach(int fd)
{
    m_fd = fd;
    m_pending = 0;
    m_from = -1;
    m_works = true;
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
    if (::sync_file_range(m_fd, off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE) != 0)
        m_works = false;
#else
    Q_UNUSED(from);
    m_works = false;
#endif
}

} // namespace vanterel
