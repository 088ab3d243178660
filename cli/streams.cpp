#include "streams.h"

#include "base/cancel.h"
#include "base/error.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vanterel::cli {

namespace {

#ifdef Q_OS_WIN
int readSome(int fd, char *data, qsizetype size)
{
    return ::_read(fd, data, unsigned(qMin<qsizetype>(size, 1 << 30)));
}
int writeSome(int fd, const char *data, qsizetype size)
{
    return ::_write(fd, data, unsigned(qMin<qsizetype>(size, 1 << 30)));
}
qint64 seekTo(int fd, qint64 position)
{
    return ::_lseeki64(fd, position, SEEK_SET);
}
qint64 position(int)
{
    return -1; // what a console or a pipe would answer is not to be trusted
}
#else
qsizetype readSome(int fd, char *data, qsizetype size)
{
    return ::read(fd, data, size_t(size));
}
qsizetype writeSome(int fd, const char *data, qsizetype size)
{
    return ::write(fd, data, size_t(size));
}
qint64 seekTo(int fd, qint64 position)
{
    return ::lseek(fd, off_t(position), SEEK_SET);
}
qint64 position(int fd)
{
    // Only a regular file says truly where a read stopped; a device may answer anything.
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return ::lseek(fd, 0, SEEK_CUR);
}
#endif

QString reason(int error)
{
    // A standard stream the program was started without has a stand-in that refuses it.
    if (error == EBADF)
        return QStringLiteral("поток закрыт");
    return systemReason(error);
}

// A call interrupted by a signal is made again, unless the signal asked the program to stop.
bool retry()
{
    if (errno != EINTR)
        return false;
    if (cancelRequested())
        throw Cancelled();
    return true;
}

} // namespace

void guardStandardStreams()
{
#ifndef Q_OS_WIN
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one: the ones below it are open by now.
        const int standIn = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (standIn != fd && standIn >= 0) {
            ::dup2(standIn, fd);
            ::close(standIn);
        }
    }
#endif
}

void writeAll(int fd, QByteArrayView bytes, const QString &what, const QString &name)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const auto written = writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && retry())
            continue;
        if (written <= 0)
            throw Error(fileMessage(what, name, reason(written < 0 ? errno : ENOSPC)));
        done += written;
    }
}

void confirmWritten(int fd, const QString &what, const QString &name)
{
#ifdef Q_OS_WIN
    const int copy = ::_dup(fd);
    if (copy < 0 || ::_close(copy) != 0)
        throw Error(fileMessage(what, name, reason(errno)));
#else
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        throw Error(fileMessage(what, name, reason(errno)));
    while (S_ISREG(info.st_mode) && ::fsync(fd) != 0)
        if (!retry())
            throw Error(fileMessage(what, name, reason(errno)));
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0 || (::close(copy) != 0 && errno != EINTR))
        throw Error(fileMessage(what, name, reason(errno)));
#endif
}

QByteArray readKeyLine(int fd, const QString &name)
{
    const auto failed = [&name](const QString &why) {
        return Error(fileMessage(QStringLiteral("Не удалось прочитать ключ из"), name, why));
    };
    // Room for the longest line and its CR LF; what fills it without a line break is longer.
    QByteArray line(kMaxKeyLine + 2, Qt::Uninitialized);
    const qint64 start = position(fd);
    const qsizetype chunk = start >= 0 ? line.size() : 1;
    qsizetype size = 0;
    qsizetype end = -1;
    while (end < 0 && size < line.size()) {
        if (cancelRequested()) // a signal that came before the read began
            throw Cancelled();
        const auto got = readSome(fd, line.data() + size, qMin(chunk, line.size() - size));
        if (got < 0 && retry())
            continue;
        if (got < 0)
            throw failed(reason(errno));
        if (got == 0)
            break;
        if (const auto at = QByteArrayView(line.constData() + size, got).indexOf('\n'); at >= 0)
            end = size + at;
        size += got;
    }
    if (cancelRequested()) // a signal that came with the end of the input
        throw Cancelled();
    if (end >= 0 && start >= 0 && end + 1 < size)
        seekTo(fd, start + end + 1); // the rest is not the key's
    line.truncate(end >= 0 ? end : size);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > kMaxKeyLine)
        throw failed(QStringLiteral("строка длиннее %1 байт").arg(kMaxKeyLine));
    return line;
}

} // namespace vanterel::cli
