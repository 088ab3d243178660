#include "cipher/error.h"
#include "fileio.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vanterel {

void openForReading(QFile &file, SourceKind kind, const QString &what)
{
    const QString name = file.fileName();
    if (name.isEmpty())
        throw Error(QStringLiteral("Не указан исходный файл"));
    // Looked at through a descriptor of its own first, so that the reason comes from the
    // error number, and without waiting: a named pipe is seen before it can block the open.
    const int probe
        = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0)
        throw Error(systemMessage(what, name, errno));
    const auto refuse = [&](const QString &reason) {
        ::close(probe);
        file.close();
        throw Error(fileMessage(what, name, reason));
    };
    struct stat st { };
    if (::fstat(probe, &st) != 0 || S_ISDIR(st.st_mode))
        refuse(systemReason(S_ISDIR(st.st_mode) ? EISDIR : errno));
    const bool regularOnly = kind == SourceKind::RegularOnly;
    const QString notRegular = QStringLiteral("это не обычный файл, а канал или устройство");
    if (regularOnly && !S_ISREG(st.st_mode))
        refuse(notRegular);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        refuse(file.errorString());
    struct stat opened { };
    if (regularOnly
        && (::fstat(file.handle(), &opened) != 0 || opened.st_dev != st.st_dev
            || opened.st_ino != st.st_ino))
        refuse(notRegular); // replaced in between
    ::close(probe);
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
