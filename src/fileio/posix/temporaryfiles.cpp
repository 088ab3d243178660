#include "fileio/posix/temporaryfiles.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <mutex>

namespace vanterel {

namespace {

constexpr const char kMark[] = ".vanterel-";

// The host's name as it stands in the temporary names: letters, digits and '-' only.
const QByteArray &hostTag()
{
    static const QByteArray tag = [] {
        char name[HOST_NAME_MAX + 1] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            return QByteArray("host");
        QByteArray cleaned;
        for (const char *c = name; *c && cleaned.size() < 32; ++c)
            cleaned += (QChar::fromLatin1(*c).isLetterOrNumber() && uchar(*c) < 128) ? *c : '-';
        return cleaned.isEmpty() ? QByteArray("host") : cleaned;
    }();
    return tag;
}

} // namespace

QByteArray temporaryName(const QByteArray &name)
{
    QByteArray base = name;
    qsizetype keep = qMin<qsizetype>(base.size(), 160);
    while (keep > 0 && keep < base.size() && (uchar(base[keep]) & 0xC0) == 0x80)
        --keep;
    base.truncate(keep);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, Qt::Uninitialized);
    for (char &c : suffix)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return base + kMark + hostTag() + '-' + QByteArray::number(::getpid()) + '-' + suffix;
}

void removeLeftoverTemporaryFiles(const QByteArray &folder)
{
    static std::mutex looking;
    static QSet<QByteArray> lookedThrough;
    {
        const std::lock_guard lock(looking);
        if (lookedThrough.contains(folder))
            return;
        lookedThrough.insert(folder);
    }
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    static const QRegularExpression pattern(
        QStringLiteral("\\.vanterel-%1-([0-9]{1,10})-[A-Za-z0-9]{6}$")
            .arg(QString::fromLatin1(hostTag())));
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.contains(kMark))
            continue;
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(name));
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        struct stat st { };
        // Another process's, gone; the user's own regular file only.
        if (pid <= 0 || pid > INT_MAX || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0
            || errno != ESRCH || ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        ::unlinkat(fd, name.constData(), 0);
    }
    ::closedir(dir);
}

} // namespace vanterel
