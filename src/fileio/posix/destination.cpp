#include "fileio/posix/destination.h"

#include "fileio/interrupted.h"
#include "fileio/posix/extensions.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace vanterel {

namespace {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// In a world-writable sticky folder a link is followed, and an existing file or pipe written,
// only when it belongs to the user or to the folder's owner.
bool ownedByUserOrFolderOwner(const struct stat &link, const QByteArray &folder)
{
    struct stat dir { };
    if (::stat(folder.constData(), &dir) != 0)
        return true; // the open that follows gives the reason
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The file a path names once its symbolic links are followed, into `target`. `kernelLink`
// tells a last link that only the kernel can follow.
Failure followLinks(const QString &path, QByteArray &target, bool &kernelLink)
{
    kernelLink = false;
    target = QFile::encodeName(path);
    for (int hops = 0;; ++hops) {
        struct stat st { };
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return {};
        if (hops == 40)
            return Failure::system(ELOOP);
        const QByteArray folder = folderOf(target);
        if (!ownedByUserOrFolderOwner(st, folder))
            return Failure::of(Failure::Kind::AnothersLink);
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(target.constData(), link.data(), size_t(link.size()));
        if (n < 0 || n == link.size())
            return Failure::system(n < 0 ? errno : ENAMETOOLONG);
        link.truncate(n);
        const QByteArray next = link.startsWith('/') ? link : folder + '/' + link;
        // The links of /proc/<pid>/fd (behind /dev/stdout and /dev/fd/N) name a pipe or a
        // socket by a text like "pipe:[1234]" that is no path; only the kernel follows them.
        struct stat named {
        }, behind{};
        if (!link.startsWith('/') && ::lstat(next.constData(), &named) != 0
            && ::stat(target.constData(), &behind) == 0) {
            kernelLink = true;
            return {};
        }
        target = next;
    }
}

// The descriptor that `path` names when it is /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N; -1 for any other path.
int namedDescriptor(const QString &path)
{
    if (path == u"/dev/stdout")
        return 1;
    if (path == u"/dev/stderr")
        return 2;
    for (const QLatin1StringView folder :
        { QLatin1StringView("/dev/fd/"), QLatin1StringView("/proc/self/fd/") }) {
        bool isNumber = false;
        const int fd = path.startsWith(folder) ? path.mid(folder.size()).toInt(&isNumber) : -1;
        if (isNumber && fd >= 0)
            return fd;
    }
    return -1;
}

} // namespace

Failure Destination::find(const QString &path)
{
    if (const Failure failure = followLinks(path, target, kernelLink))
        return failure;
    folder = folderOf(target);
    name = target.mid(target.lastIndexOf('/') + 1);
    // A name that could not be committed is refused now, before the pass, not after it.
    if (target.size() >= PATH_MAX)
        return Failure::system(ENAMETOOLONG);
    if (name.isEmpty() || name == "." || name == "..")
        return Failure::system(EISDIR);
    folderFd = openFolder(folder);
    return folderFd >= 0 ? Failure{} : Failure::system(errno);
}

Failure Destination::refuseAnothers(const struct stat &file) const
{
    if ((!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode))
        || ownedByUserOrFolderOwner(file, folder))
        return {};
    return Failure::of(
        S_ISREG(file.st_mode) ? Failure::Kind::AnothersFile : Failure::Kind::AnothersPipe);
}

bool Destination::folderStillInPlace() const
{
    struct stat held {
    }, named{};
    return ::fstat(folderFd, &held) == 0 && ::stat(folder.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int handedDescriptor(const QString &path, struct stat &st)
{
    const int handed = namedDescriptor(path);
    if (handed < 0)
        return -1;
    const int mode = ::fcntl(handed, F_GETFL);
    if (::fstat(handed, &st) == 0 && S_ISREG(st.st_mode) && mode >= 0
        && (mode & O_ACCMODE) != O_RDONLY)
        return handed;
    return -1;
}

int openFolder(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be searched but not listed can still hold the file.
    return fd >= 0 || errno != EACCES ? fd : posix::openSearchOnly(path);
}

int openRetrying(int folder, const QByteArray &name, int flags, mode_t mode)
{
    return retryInterrupted([&] { return ::openat(folder, name.constData(), flags, mode); });
}

} // namespace vanterel
