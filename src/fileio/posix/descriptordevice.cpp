#include "fileio/posix/descriptordevice.h"

#include "base/error.h"
#include "fileio/interrupted.h"

#include <unistd.h>

#include <cerrno>

namespace vanterel {

void DescriptorDevice::attach(int fd, const QString &name)
{
    m_fd = fd;
    m_error = 0;
    m_writeBack.attach(fd);
    setObjectName(name);
    if (!isOpen())
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 DescriptorDevice::writeData(const char *data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        // A write that waits on a pipe or a device nobody serves ends with the cancel.
        const ssize_t n = retryInterrupted(
            [&] { return ::write(m_fd, data + done, size_t(qMin<qint64>(size - done, 1 << 30))); });
        if (n <= 0) {
            // A short write is followed by the one that says why.
            m_error = n < 0 ? errno : EIO;
            setErrorString(systemReason(m_error));
            return -1;
        }
        done += n;
    }
    m_writeBack.written(size);
    return size;
}

} // namespace vanterel
