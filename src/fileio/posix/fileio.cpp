#include "fileio/fileio.h"

#include "base/cancel.h"
#include "base/error.h"
#include "fileio/posix/extensions.h"
#include "fileio/posix/keptaside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>

namespace vanterel {

void openForReading(QFile &file, SourceKind kind, const QString &what)
{
    const QString name = file.fileName();
    if (name.isEmpty())
        throw Error(QStringLiteral("Не указан исходный файл"));
    // A file whose copy in place was interrupted gets its old content back before it is read.
    if (const QString real = QFileInfo(name).canonicalFilePath(); !real.isEmpty())
        restoreInterruptedCopies(QFile::encodeName(QFileInfo(real).path()));
    // Looked at through a descriptor of its own first, so that the reason comes from the
    // error number, and without waiting: a named pipe is seen before it can block the open.
    const int probe
        = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0)
        throw Error(systemMessage(what, name, errno));
    int writer = -1;
    const auto release = [&] {
        if (writer >= 0)
            ::close(writer);
        ::close(probe);
    };
    const auto refuse = [&](const QString &reason) {
        release();
        file.close();
        throw Error(fileMessage(what, name, reason));
    };
    struct stat st { };
    if (::fstat(probe, &st) != 0 || S_ISDIR(st.st_mode))
        refuse(systemReason(S_ISDIR(st.st_mode) ? EISDIR : errno));
    const QString notRegular = QStringLiteral("это не обычный файл, а канал или устройство");
    if (kind == SourceKind::RegularOnly && !S_ISREG(st.st_mode))
        refuse(notRegular);
    if (S_ISFIFO(st.st_mode)) {
        // A pipe: its writer is waited for here, where a cancel (a signal) ends the wait.
        for (;;) {
            pollfd ready{ probe, POLLIN, 0 };
            const int n = ::poll(&ready, 1, 100);
            if (n > 0)
                break;
            if (n < 0 && errno != EINTR)
                refuse(systemReason(errno));
            if (cancelRequested()) {
                release();
                throw Cancelled();
            }
        }
        // The probe keeps what the writer wrote, even once it has closed; a writer of our
        // own, held until the file is open, keeps that open from waiting for another.
        writer = posix::openPipeWriter(probe, QFile::encodeName(name));
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        refuse(file.errorString());
    struct stat opened { };
    if (::fstat(file.handle(), &opened) != 0 || opened.st_dev != st.st_dev
        || opened.st_ino != st.st_ino)
        refuse(kind == SourceKind::RegularOnly
                ? notRegular
                : QStringLiteral("файл подменили, пока его открывали"));
    release();
}

void restoreInterruptedCopiesIn(const QString &folder)
{
    restoreInterruptedCopies(QFile::encodeName(QFileInfo(folder).absoluteFilePath()));
}

QByteArray fileIdentity(const QString &path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return "file:" + QByteArray::number(quint64(st.st_dev)) + ':'
        + QByteArray::number(quint64(st.st_ino));
}

QByteArray placeIdentity(const QString &path)
{
    QByteArray name = QFile::encodeName(path);
    const auto folderOf = [](const QByteArray &n) {
        const qsizetype slash = n.lastIndexOf('/');
        return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : n.left(slash);
    };
    // As many links as the system follows in one path.
    for (int links = 0; links < 40; ++links) {
        char target[PATH_MAX];
        const ssize_t size = ::readlink(name.constData(), target, sizeof target);
        if (size <= 0 || size_t(size) == sizeof target)
            break;
        const QByteArray to(target, size);
        name = to.startsWith('/') ? to : folderOf(name) + '/' + to;
    }
    const QByteArray last = name.mid(name.lastIndexOf('/') + 1);
    struct stat folder { };
    if (last.isEmpty() || last == "." || last == ".."
        || ::stat(folderOf(name).constData(), &folder) != 0)
        return "path:" + QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return "place:" + QByteArray::number(quint64(folder.st_dev)) + ':'
        + QByteArray::number(quint64(folder.st_ino)) + '/' + last;
}

int syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? 0 : errno; // a folder that may not be listed is not flushed
    int result = 0;
    while (::fsync(fd) != 0 && result == 0)
        if (errno != EINTR)
            result = errno == EINVAL || errno == EROFS ? 0 : errno;
    ::close(fd);
    return result;
}

size_t openDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<size_t>::max();
    return size_t(limit.rlim_cur);
}

bool isSameFile(const QString &a, const QString &b)
{
    struct stat x {
    }, y{};
    if (::stat(QFile::encodeName(a).constData(), &x) != 0
        || ::stat(QFile::encodeName(b).constData(), &y) != 0)
        return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

} // namespace vanterel
