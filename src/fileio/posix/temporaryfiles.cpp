#include "fileio/posix/temporaryfiles.h"

#include "fileio/posix/extensions.h"

#include <QCryptographicHash>
#include <QFile>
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

// The first line of a small file of the system, empty where there is none.
QByteArray firstLineOf(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(256).trimmed();
}

QByteArray shortHash(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(8);
}

// What tells this system's temporary files from those of every other one that may share the
// folder (another machine on a network share, a container with its own process numbers):
// the machine's identity and the process-number space, hashed. Only names with this tag are
// ever judged: a process number means something only in its own space.
const QByteArray &systemTag()
{
    static const QByteArray tag = [] {
        QByteArray machine = firstLineOf("/etc/machine-id");
        if (machine.isEmpty())
            machine = firstLineOf("/var/lib/dbus/machine-id");
        char host[HOST_NAME_MAX + 1] = {};
        if (machine.isEmpty() && ::gethostname(host, sizeof host - 1) == 0)
            machine = host; // unfolded: two names that differ give two tags
        char space[64] = {};
        const ssize_t n = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
        return shortHash(machine + '\n' + QByteArray(space, n > 0 ? int(n) : 0));
    }();
    return tag;
}

// This boot's: a file of an earlier boot belongs to a process that is gone, whatever number
// it had.
const QByteArray &bootTag()
{
    static const QByteArray tag = shortHash(firstLineOf("/proc/sys/kernel/random/boot_id"));
    return tag;
}

// Whether a process of this system and boot still works on the file open as `fd`: it holds a
// lock on it for as long as it uses it.
bool lockedByAnother(int fd)
{
    return posix::tryLock(fd) == EWOULDBLOCK;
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
    return base + kMark + systemTag() + '-' + bootTag() + '-' + QByteArray::number(::getpid()) + '-'
        + suffix;
}

void FolderWalk::once(
    const QByteArray &folder, const std::function<void(int, const QByteArray &)> &visit)
{
    {
        const std::lock_guard lock(m_looking);
        if (m_lookedThrough.contains(folder))
            return;
        m_lookedThrough.insert(folder);
    }
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir))
        visit(::dirfd(dir), QByteArray(entry->d_name));
    ::closedir(dir);
}

void removeLeftoverTemporaryFiles(const QByteArray &folder)
{
    static FolderWalk walk;
    static const QRegularExpression pattern(
        QStringLiteral("\\.vanterel-%1-([0-9a-f]{8})-([0-9]{1,10})-[A-Za-z0-9]{6}$")
            .arg(QString::fromLatin1(systemTag())));
    walk.once(folder, [](int fd, const QByteArray &name) {
        if (!name.contains(kMark))
            return;
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(name));
        if (!match.hasMatch())
            return;
        const bool thisBoot = match.captured(1).toLatin1() == bootTag();
        const qint64 pid = match.captured(2).toLongLong();
        // Of an earlier boot, or of a process of this one that is gone.
        if (thisBoot
            && (pid <= 0 || pid > INT_MAX || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0
                || errno != ESRCH))
            return;
        // The user's own regular file only, and one that no live pass holds.
        struct stat st { };
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            return;
        const int file = ::openat(fd, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0)
            return;
        if (!lockedByAnother(file))
            ::unlinkat(fd, name.constData(), 0);
        ::close(file);
    });
}

} // namespace vanterel
