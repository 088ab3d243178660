// The answers of a system that gives nothing beyond POSIX.1-2008 (see extensions.h): no
// unnamed files, no folders opened for lookups only, no extended
// attributes, no reflinks, no reservations, no early write-back. Locks are POSIX's record locks
// over the whole file, which keep other processes out, though not the other outputs of this one.

#include "fileio/posix/extensions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vanterel::posix {

int createUnnamed(int)
{
    errno = EOPNOTSUPP;
    return -1;
}

int nameUnnamed(int, int, const QByteArray &)
{
    return EOPNOTSUPP;
}

// A hard link fails rather than replace; the old name then goes. Where there are no hard links
// (vfat), a plain rename is all there is.
int renameNoReplace(int folder, const QByteArray &from, const QByteArray &to)
{
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return errno == EEXIST ? EEXIST : EOPNOTSUPP;
    ::unlinkat(folder, from.constData(), 0);
    return 0;
}

int openSearchOnly(const QByteArray &)
{
    errno = EACCES;
    return -1;
}

int openPipeWriter(int, const QByteArray &path)
{
    // Opened by its name: with the reader open, a writer's open does not wait.
    return ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
}

// Whether a file has attributes beyond its owner, group and mode cannot be told here, and a
// rename would lose them: the result is copied into an existing file instead.
bool carryAttributes(int, int)
{
    return false;
}

int handedDownMode(const QByteArray &, unsigned)
{
    return -1;
}

bool shareBlocks(int, int)
{
    return false;
}

int reserveSpace(int, off_t)
{
    return EOPNOTSUPP;
}

bool startWriteBack(int, off_t, off_t)
{
    return false;
}

namespace {

int setLock(int fd, short type)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

} // namespace

int tryLock(int fd)
{
    const int error = setLock(fd, F_WRLCK);
    return error == EACCES || error == EAGAIN ? EWOULDBLOCK : error;
}

void unlock(int fd)
{
    setLock(fd, F_UNLCK);
}

} // namespace vanterel::posix
