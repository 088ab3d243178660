#include "base/sourceread.h"

#include "base/cancel.h"
#include "base/error.h"

#include <QFileDevice>

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vanterel {

qint64 readSource(QIODevice &source, char *data, qint64 size, const QString &what)
{
    const auto *file = qobject_cast<const QFileDevice *>(&source);
    const int fd = file && source.isSequential() ? file->handle() : -1;
    if (fd < 0) {
        const qint64 got = source.read(data, size);
        if (got < 0)
            throw Error(fileMessage(what, deviceName(source), source.errorString()));
        return got;
    }
    // The source is open unbuffered, so the descriptor is where its bytes are.
    for (;;) {
        if (cancelRequested())
            throw Cancelled();
        pollfd ready{ fd, POLLIN, 0 };
        const int n = ::poll(&ready, 1, kCancelLookMs);
        if (n < 0 && errno != EINTR)
            throw Error(systemMessage(what, deviceName(source), errno));
        if (n <= 0)
            continue;
        const ssize_t got = ::read(fd, data, size_t(size));
        if (got >= 0)
            return got;
        if (errno != EINTR && errno != EAGAIN)
            throw Error(systemMessage(what, deviceName(source), errno));
    }
}

} // namespace vanterel
