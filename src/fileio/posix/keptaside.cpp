// The old content of a file that a result is copied into in place, kept in a named file beside
// it for as long as the copy runs, so that a power cut or a kill in the middle of the copy
// leaves it on the disk: "<name>.vanterel-old-<six letters>", private, locked by the pass that
// made it, holding the old bytes and then a last line that says whose they are (the
// destination's device and file number as they were, and its old size). The next run that looks
// into the folder puts them back into a file whose copy never finished.

#include "fileio/posix/keptaside.h"

#include "base/blockbuffer.h"
#include "fileio/fileio.h"
#include "fileio/posix/extensions.h"
#include "fileio/posix/temporaryfiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vanterel {

namespace {

constexpr char kMark[] = ".vanterel-old-";
constexpr qsizetype kTrailer = 64; // the last line, padded to a fixed length
constexpr size_t kBlock = 256 * 1024;

QByteArray trailerFor(const struct stat &destination)
{
    QByteArray line = "vanterel-old " + QByteArray::number(quint64(destination.st_dev)) + ' '
        + QByteArray::number(quint64(destination.st_ino)) + ' '
        + QByteArray::number(qint64(destination.st_size));
    return line.leftJustified(kTrailer - 1, ' ') + '\n';
}

// Copies `length` bytes from the start of `from` to the start of `to`; 0 or the error number.
int copyStart(int from, int to, off_t length)
{
    const auto buffer = makeBlockBuffer(kBlock);
    for (off_t at = 0; at < length;) {
        const ssize_t got
            = ::pread(from, buffer.get(), size_t(qMin<off_t>(off_t(kBlock), length - at)), at);
        if (got <= 0)
            return got < 0 ? errno : EIO;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(to, buffer.get() + put, size_t(got - put), at + put);
            if (n <= 0)
                return n < 0 ? errno : EIO;
            put += n;
        }
        at += got;
    }
    return 0;
}

// Puts the old content kept in `aside` back into `name` of `folder` when it is still the
// file recorded and `aside` is whole. True when the kept file may go: put back, or one whose
// copy had not begun yet (it was made whole before the first byte was copied).
bool putBackIfOwed(int folder, int aside, const QByteArray &name, bool &restored)
{
    restored = false;
    struct stat st { };
    if (::fstat(aside, &st) != 0 || st.st_size < kTrailer)
        return true;
    QByteArray line(kTrailer, Qt::Uninitialized);
    if (::pread(aside, line.data(), size_t(kTrailer), st.st_size - kTrailer) != kTrailer)
        return false;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != 4 || fields[0] != "vanterel-old"
        || fields[3].toLongLong() != st.st_size - kTrailer)
        return true;
    const int destination = ::openat(folder, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat now { };
    // Its file system is the kept file's own, whatever device number it has after a reboot
    // (a stick in another port): the file number tells the file.
    const bool same = destination >= 0 && ::fstat(destination, &now) == 0 && now.st_dev == st.st_dev
        && quint64(now.st_ino) == fields[2].toULongLong();
    bool done = false;
    if (same) {
        const off_t length = off_t(fields[3].toLongLong());
        done = ::ftruncate(destination, 0) == 0 && copyStart(aside, destination, length) == 0
            && ::fsync(destination) == 0;
        restored = done;
    }
    if (destination >= 0)
        ::close(destination);
    // A file of that name that is another one now (replaced since) keeps the old content aside.
    return done;
}

} // namespace

int createKeptAside(int folder, const QByteArray &name, QByteArray &asideName)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray suffix(6, Qt::Uninitialized);
        for (char &c : suffix)
            c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
        // Never cut: the name must lead back to the file. One too long fails, and the old
        // content is then kept in a file without a name.
        const QByteArray candidate = name + kMark + suffix;
        const int fd = ::openat(folder, candidate.constData(),
            O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            posix::tryLock(fd); // a run that looks in meanwhile leaves it alone
            asideName = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int sealKeptAside(int aside, int folder, const struct stat &destination)
{
    // The old content first: the line that makes it count must never reach the disk before it.
    if (::fsync(aside) != 0)
        return errno;
    const QByteArray trailer = trailerFor(destination);
    if (::pwrite(aside, trailer.constData(), size_t(trailer.size()), destination.st_size)
        != trailer.size())
        return errno ? errno : EIO;
    if (::fsync(aside) != 0)
        return errno;
    return ::fsync(folder) == 0 || errno == EINVAL ? 0 : errno;
}

void removeKeptAside(int folder, const QByteArray &asideName)
{
    ::unlinkat(folder, asideName.constData(), 0);
    ::fsync(folder);
}

void restoreInterruptedCopies(const QByteArray &folder)
{
    static FolderWalk walk;
    walk.once(folder, [&folder](int fd, const QByteArray &asideName) {
        const qsizetype mark = asideName.lastIndexOf(kMark);
        if (mark <= 0 || asideName.size() != mark + qsizetype(sizeof kMark - 1) + 6)
            return;
        struct stat st { };
        if (::fstatat(fd, asideName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return;
        const int aside = ::openat(fd, asideName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (aside < 0)
            return;
        bool restored = false;
        // A pass still at work holds it locked.
        if (posix::tryLock(aside) != EWOULDBLOCK
            && putBackIfOwed(fd, aside, asideName.left(mark), restored))
            removeKeptAside(fd, asideName);
        ::close(aside);
        if (restored)
            tellRestored(QFile::decodeName(folder + '/' + asideName.left(mark)));
    });
}

} // namespace vanterel
