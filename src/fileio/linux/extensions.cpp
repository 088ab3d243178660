// Linux's calls beyond POSIX for the POSIX back end: unnamed temporary files (O_TMPFILE)
// named through /proc, a rename that replaces nothing (RENAME_NOREPLACE), folders opened for
// lookups only (O_PATH), reflinks (FICLONE), space reserved without growing a file, the
// write-back started early (sync_file_range), and whole-file locks (flock).

#include "fileio/posix/extensions.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace vanterel::posix {

namespace {

QByteArray procPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/").append(QByteArray::number(fd));
}

} // namespace

int createUnnamed(int folder)
{
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Refused by the file system (or the system before 3.11): there are none here.
        if (errno == EISDIR || errno == EINVAL)
            errno = EOPNOTSUPP;
        return -1;
    }
    // It is named through /proc at commit, which must be there.
    if (::access(procPath(fd).constData(), F_OK) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

int nameUnnamed(int fd, int folder, const QByteArray &name)
{
    return ::linkat(AT_FDCWD, procPath(fd).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW)
            == 0
        ? 0
        : errno;
}

int renameNoReplace(int folder, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // A file system (a network share) or a kernel without the flag.
    return errno == EINVAL || errno == ENOSYS ? EOPNOTSUPP : errno;
}

int openSearchOnly(const QByteArray &path)
{
    return ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int openPipeWriter(int reader, const QByteArray &)
{
    return ::open(procPath(reader).constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
}

bool shareBlocks(int to, int from)
{
    return ::ioctl(to, FICLONE, from) == 0;
}

int reserveSpace(int fd, off_t length)
{
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return 0;
    return errno == ENOSYS ? EOPNOTSUPP : errno;
}

bool startWriteBack(int fd, off_t from, off_t length)
{
    return ::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE) == 0;
}

int tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

void unlock(int fd)
{
    ::flock(fd, LOCK_UN);
}

} // namespace vanterel::posix
