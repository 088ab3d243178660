#include "fileio/posix/inplacecopy.h"

#include "base/blockbuffer.h"
#include "fileio/interrupted.h"
#include "fileio/posix/extensions.h"
#include "fileio/posix/keptaside.h"
#include "fileio/posix/writeback.h"
#include "fileio/temporarynames.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vanterel {

namespace {

// The copies read and write in blocks of this size.
constexpr size_t kBlockSize = 256 * 1024;

// Copies `length` bytes from the start of `from` to the start of `to`. Returns 0 or the error
// number. Once begun it goes on whatever is asked: a copy stopped half-way would leave `to`
// mixed.
int copyBytes(int from, int to, off_t length, WriteBack *writeBack = nullptr)
{
    const auto buffer = makeBlockBuffer(kBlockSize);
    for (off_t at = 0; at < length;) {
        const ssize_t got = retryInterrupted(
            [&] {
                // No further: a kept file ends with a line of its own.
                return ::pread(
                    from, buffer.get(), size_t(qMin<off_t>(off_t(kBlockSize), length - at)), at);
            },
            OnCancel::Finish);
        if (got <= 0)
            return got < 0 ? errno : EIO;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = retryInterrupted(
                [&] { return ::pwrite(to, buffer.get() + put, size_t(got - put), at); },
                OnCancel::Finish);
            if (n <= 0)
                return n < 0 ? errno : EIO;
            if (writeBack)
                writeBack->writtenAt(at, n);
            put += n;
            at += n;
        }
    }
    return 0;
}

// A private file without a name in the folder open as `folder`: an unnamed one where the file
// system has them, else a named one removed at once. Returns the descriptor, or -1 with errno
// set.
int unnamedFile(int folder)
{
    const int unnamed = posix::createUnnamed(folder);
    if (unnamed >= 0 || errno != EOPNOTSUPP)
        return unnamed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name
            = ".vanterel-old-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        const int fd = ::openat(
            folder, name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::unlinkat(folder, name.constData(), 0);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// The old content of `destination` (`to`, named `name` in the folder open as `folder`) kept
// aside in a file of its own: a named one beside it, flushed with its name before a byte is
// copied, where the folder takes one, so that a power cut leaves it for the next run; else one
// without a name, in the folder or the temporary folder. Returns its descriptor, whether it
// shares the destination's blocks and the name it has (empty for none), or -1 with errno set.
int keepAside(int destination, const struct stat &to, int folder, const QByteArray &name,
    bool &shared, QByteArray &asideName)
{
    const off_t length = to.st_size;
    int error = 0;
    for (const int place : { 0, 1, 2 }) {
        int aside = -1;
        asideName.clear();
        if (place == 0) {
            aside = createKeptAside(folder, name, asideName);
        } else if (place == 1) {
            aside = unnamedFile(folder);
        } else if (const int temporary = ::open(QFile::encodeName(QDir::tempPath()).constData(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                   temporary >= 0) {
            aside = unnamedFile(temporary);
            const int saved = errno;
            ::close(temporary);
            errno = saved;
        }
        if (aside < 0) {
            error = errno;
            continue;
        }
        shared = posix::shareBlocks(aside, destination);
        error = shared ? 0 : copyBytes(destination, aside, length);
        if (error == 0 && !asideName.isEmpty())
            error = sealKeptAside(aside, folder, to);
        if (error == 0)
            return aside;
        ::close(aside);
        if (!asideName.isEmpty())
            removeKeptAside(folder, asideName);
        asideName.clear();
        if (error == EBADF)
            error = EACCES; // a file that may be written but not read
        if (error != ENOSPC && error != EDQUOT && error != EFBIG)
            break; // a read of the destination failed: another place will not help
    }
    errno = error;
    return -1;
}

// Puts the old content back into `destination`, from the file it was kept in, and flushes it.
bool putBack(int destination, int aside, off_t length, bool shared)
{
    // The kept file may end with a line of its own after the old content: cut off again.
    const bool relinked
        = shared && posix::shareBlocks(destination, aside) && ::ftruncate(destination, length) == 0;
    // Emptied before a copy: a file system that writes every block anew (btrfs) needs the
    // room of the failed copy's blocks back to write the old content again.
    if (!relinked
        && (::ftruncate(destination, 0) != 0 || copyBytes(aside, destination, length) != 0))
        return false;
    return ::fsync(destination) == 0;
}

} // namespace

InPlaceCopy copyInPlace(int source, int destination, int folder, const QByteArray &name)
{
    InPlaceCopy result;
    struct stat from {
    }, to{};
    if (::fstat(source, &from) != 0 || ::fstat(destination, &to) != 0) {
        result.error = errno;
        return result;
    }
    const off_t length = from.st_size;
    bool shared = false;
    QByteArray asideName;
    const int aside = keepAside(destination, to, folder, name, shared, asideName);
    if (aside < 0) {
        result.error = errno;
        return result;
    }
    // Where the file system can, the space is reserved, so a full disk is found before a byte
    // changes; elsewhere (or on one that writes every block anew) the old content comes back.
    if (const int refused = length > 0 ? posix::reserveSpace(destination, length) : 0;
        refused != 0 && refused != EOPNOTSUPP) {
        result.error = refused;
        ::close(aside);
        if (!asideName.isEmpty())
            removeKeptAside(folder, asideName);
        return result;
    }
    const HeldEnding held;
    result.untouched = false;
    WriteBack writeBack;
    writeBack.attach(destination);
    result.error = copyBytes(source, destination, length, &writeBack);
    if (result.error == 0)
        result.error = writeBack.finish();
    if (result.error == 0 && (::ftruncate(destination, length) != 0 || ::fsync(destination) != 0))
        result.error = errno;
    if (result.error != 0)
        result.restored = putBack(destination, aside, to.st_size, shared);
    else
        ::lseek(destination, length, SEEK_SET);
    ::close(aside);
    // Only once the file is whole again, old or new, on the disk: else the next run that looks
    // into the folder puts the old content back.
    if (!asideName.isEmpty() && result.restored)
        removeKeptAside(folder, asideName);
    return result;
}

} // namespace vanterel
