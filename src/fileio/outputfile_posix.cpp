#include "base/cancel.h"
#include "base/error.h"
#include "descriptordevice.h"
#include "fileattributes.h"
#include "inplacecopy.h"
#include "interrupted.h"
#include "outputfile.h"
#include "temporaryfiles.h"
#include "temporarynames.h"
#include "writeback.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>

namespace vanterel {

struct OutputFile::State {
    enum class Kind {
        Replace, // a new file, or one that a rename replaces without losing anything
        InPlace, // an existing file that the result is copied into
        Through, // a device or a named pipe, written directly
    };
    // Replace or InPlace are chosen at commit, on the open file as it is then.
    Kind kind = Kind::Replace;
    QByteArray target; // the file written, after following symbolic links
    QByteArray folder; // the folder that holds it
    QByteArray name; // its name in that folder
    // The folder, open: names are looked up, created and renamed relative to it, so that a
    // path near PATH_MAX works as long as each name fits.
    int folderFd = -1;
    int temporaryFolderFd = -1; // the temporary folder, open, while the temporary file is there
    bool existed = false;
    struct stat existing { };
    int fd = -1; // where the pass writes
    int destination = -1; // the existing file, open for writing, while fd is a temporary file
    QByteArray tempName; // a named temporary file in its folder, until committed or removed
    int rememberedAs = -1; // its slot in TemporaryNames
    bool unnamed = false; // the temporary file has no name
    bool elsewhere = false; // it is not in the destination's folder, so it cannot be renamed
    mode_t newMode = 0666;
    bool isPrivate = false;
    bool committed = false;
    DescriptorDevice device;
};

namespace {

// An open that waits (a named pipe without a reader) gives up when a cancel is requested.
int openRetrying(int folder, const QByteArray &name, int flags, mode_t mode)
{
    const int fd
        = retryInterrupted([&] { return ::openat(folder, name.constData(), flags, mode); });
    if (fd < 0 && errno == ECANCELED)
        throw Cancelled();
    return fd;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The umask as the kernel applies it to new files. It can only be read by setting it, so two
// threads asking at once could leave the stricter one in place: they ask one at a time.
// (Meanwhile a file created by another thread would only be more private.)
mode_t currentUmask()
{
    static std::mutex asking;
    const std::lock_guard lock(asking);
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// The kernel's protected-symlinks, protected-regular and protected-fifos rules: in a
// world-writable sticky folder a link is followed, and an existing file or pipe written, only
// when it belongs to the user or to the folder's owner.
bool ownedByUserOrFolderOwner(const struct stat &link, const QByteArray &folder)
{
    struct stat dir { };
    if (::stat(folder.constData(), &dir) != 0)
        return true; // the open that follows gives the reason
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The file a path names once its symbolic links are followed. `kernelLink` tells a last link
// that only the kernel can follow.
QByteArray followLinks(const QString &path, const QString &what, bool &kernelLink)
{
    kernelLink = false;
    QByteArray target = QFile::encodeName(path);
    for (int hops = 0;; ++hops) {
        struct stat st { };
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        if (hops == 40)
            throw Error(systemMessage(what, path, ELOOP));
        const QByteArray folder = folderOf(target);
        if (!ownedByUserOrFolderOwner(st, folder))
            throw Error(fileMessage(what, path,
                QStringLiteral("это символическая ссылка другого пользователя в общей папке; "
                               "система по таким ссылкам не переходит")));
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(target.constData(), link.data(), size_t(link.size()));
        if (n < 0 || n == link.size())
            throw Error(systemMessage(what, path, n < 0 ? errno : ENAMETOOLONG));
        link.truncate(n);
        const QByteArray next = link.startsWith('/') ? link : folder + '/' + link;
        // The links of /proc/<pid>/fd (behind /dev/stdout and /dev/fd/N) name a pipe or a
        // socket by a text like "pipe:[1234]" that is no path; only the kernel follows them.
        struct stat named {
        }, behind{};
        if (!link.startsWith('/') && ::lstat(next.constData(), &named) != 0
            && ::stat(target.constData(), &behind) == 0) {
            kernelLink = true;
            return target;
        }
        target = next;
    }
}

QByteArray procPath(int fd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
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

// The folder at `path`, open for names to be looked up relative to it; -1 with errno set.
int openFolder(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be searched but not listed can still hold the file.
    return fd >= 0 || errno != EACCES ? fd
                                      : ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int temporaryFolderOf(const OutputFile::State &s)
{
    return s.temporaryFolderFd >= 0 ? s.temporaryFolderFd : s.folderFd;
}

// Creates the private temporary file in `folder` (open as `folderFd`) for the result.
// Returns 0 or the error number.
int createTemporary(OutputFile::State &s, int folderFd, const QByteArray &folder)
{
#ifdef O_TMPFILE
    const int fd = openRetrying(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // It gets a name through /proc at commit.
        if (::access(procPath(fd).constData(), F_OK) == 0) {
            s.fd = fd;
            s.unnamed = true;
            return 0;
        }
        ::close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(s.name);
        const int named = openRetrying(
            folderFd, name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (named >= 0) {
            s.fd = named;
            s.tempName = name;
            s.rememberedAs = TemporaryNames::remember(folder + '/' + name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Gives the unnamed temporary file a temporary name beside the target.
int nameUnnamed(OutputFile::State &s)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(s.name);
        if (::linkat(AT_FDCWD, procPath(s.fd).constData(), s.folderFd, name.constData(),
                AT_SYMLINK_FOLLOW)
            == 0) {
            s.tempName = name;
            s.rememberedAs = TemporaryNames::remember(s.folder + '/' + name);
            s.unnamed = false;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Waits for the advisory lock on the destination, so that two commits into one file take
// turns; a cancel ends the wait. A file system without locks is not waited for.
void lockDestination(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            return;
        if (cancelRequested())
            throw Cancelled();
        ::usleep(20 * 1000);
    }
}

// Makes the temporary file what the existing one is: owner, group, attributes and mode.
// False when it cannot be, and the result must be copied into the existing file instead.
bool takeOverIdentity(const OutputFile::State &s)
{
    struct stat temp { };
    if (::fstat(s.fd, &temp) != 0)
        return false;
    if ((temp.st_uid != s.existing.st_uid || temp.st_gid != s.existing.st_gid)
        && ::fchown(s.fd, s.existing.st_uid, s.existing.st_gid) != 0)
        return false; // another's file stays another's
    // The mode last: it sets the ACL's mask, and a private file's mask shuts out every entry.
    return carryAttributes(s.destination, s.fd)
        && ::fchmod(s.fd, s.isPrivate ? 0600 : s.existing.st_mode & 07777) == 0;
}

// The mode of a file that did not exist before: its source's, less the umask or narrowed by
// the folder's default ACL, as the kernel would give a file created with it.
mode_t newFileMode(const OutputFile::State &s)
{
    if (s.isPrivate)
        return 0600;
    const int handedDown = handedDownMode(s.folder, s.newMode);
    return handedDown >= 0 ? mode_t(handedDown) : s.newMode & ~currentUmask();
}

// Whether the folder held open is still the one its path names: a result is not put into a
// folder that was moved or removed during the pass, nor into another put in its place.
bool folderStillInPlace(const OutputFile::State &s)
{
    struct stat held {
    }, named{};
    return ::fstat(s.folderFd, &held) == 0 && ::stat(s.folder.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void closeFolders(OutputFile::State &s)
{
    for (int *folder : { &s.folderFd, &s.temporaryFolderFd })
        if (*folder >= 0)
            ::close(std::exchange(*folder, -1));
}

void removeTemporary(OutputFile::State &s)
{
    TemporaryNames::forget(std::exchange(s.rememberedAs, -1));
    if (!s.tempName.isEmpty())
        ::unlinkat(temporaryFolderOf(s), s.tempName.constData(), 0);
    s.tempName.clear();
}

} // namespace

OutputFile::OutputFile(const QString &path)
    : m_path(path)
    , d(std::make_unique<State>())
{
}

OutputFile::~OutputFile()
{
    discard();
    if (d->fd >= 0)
        ::close(d->fd);
}

void OutputFile::setNewFileMode(unsigned mode)
{
    d->newMode = mode_t(mode & 0777);
}

void OutputFile::useWriteBackHelper()
{
    d->device.useWriteBackHelper();
}

void OutputFile::keepPrivate()
{
    d->isPrivate = true;
    d->newMode = 0600;
}

void OutputFile::restrictNewFileMode(unsigned mode)
{
    if (d->existed)
        return;
    d->newMode &= mode_t(mode);
    struct stat st { };
    if (d->committed && ::fstat(d->fd, &st) == 0)
        ::fchmod(d->fd, st.st_mode & 07777 & mode_t(mode));
}

void OutputFile::open(const QString &what)
{
    if (m_path.isEmpty())
        throw Error(QStringLiteral("Не указан файл результата"));
    discard();
    const auto fail = [&](int error) { throw Error(systemMessage(what, m_path, error)); };
    State &s = *d;
    // A regular file that the program was handed open (standard output sent to a file) is
    // written through that descriptor at its offset, as a stream, so that what was written
    // before and what comes after stay: `>> journal`, `{ echo head; …; echo foot; } > f`.
    if (const int handed = namedDescriptor(m_path); handed >= 0) {
        struct stat st { };
        const int mode = ::fcntl(handed, F_GETFL);
        if (::fstat(handed, &st) == 0 && S_ISREG(st.st_mode) && mode >= 0
            && (mode & O_ACCMODE) != O_RDONLY) {
            s.fd = ::fcntl(handed, F_DUPFD_CLOEXEC, 3);
            if (s.fd < 0)
                fail(errno);
            s.kind = State::Kind::Through;
            s.existed = true;
            s.existing = st;
            s.device.attach(s.fd, m_path);
            return;
        }
    }
    bool kernelLink = false;
    s.target = followLinks(m_path, what, kernelLink);
    s.folder = folderOf(s.target);
    s.name = s.target.mid(s.target.lastIndexOf('/') + 1);
    // A name that could not be committed is refused now, before the pass, not after it.
    if (s.target.size() >= PATH_MAX)
        fail(ENAMETOOLONG);
    if (s.name.isEmpty() || s.name == "." || s.name == "..")
        fail(EISDIR);
    s.folderFd = openFolder(s.folder);
    if (s.folderFd < 0)
        fail(errno);
    const auto refuseAnothersFile = [&](const struct stat &file) {
        if ((!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode))
            || ownedByUserOrFolderOwner(file, s.folder))
            return;
        discard();
        throw Error(fileMessage(what, m_path,
            S_ISREG(file.st_mode) ? QStringLiteral("это файл другого пользователя в общей папке; "
                                                   "система не даёт писать в такие файлы")
                                  : QStringLiteral("это именованный канал другого пользователя в "
                                                   "общей папке; система не даёт писать в такие "
                                                   "каналы")));
    };

    struct stat st { };
    if (::fstatat(s.folderFd, s.name.constData(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode))
            fail(EISDIR);
        // Before the open too: a pipe's open would wait for its reader.
        refuseAnothersFile(st);
        // Opened before anything else: a file that may not be written is refused at once,
        // and what is written later is this very file. The last name was checked not to be a
        // link: one swapped in since is not followed, and the checks below look at the
        // file opened, not at the name.
        const int flags = O_CLOEXEC | O_NOCTTY | (kernelLink ? 0 : O_NOFOLLOW);
        // A regular file is opened readable too where it may be, so that a copy into it can
        // keep its old content aside; a pipe is not, or it would be its own reader.
        s.destination
            = S_ISREG(st.st_mode) ? openRetrying(s.folderFd, s.name, O_RDWR | flags, 0) : -1;
        if (s.destination < 0 && errno != ELOOP)
            s.destination = openRetrying(s.folderFd, s.name, O_WRONLY | flags, 0);
        if (s.destination < 0 && errno == ELOOP && !kernelLink)
            throw Error(fileMessage(what, m_path,
                QStringLiteral("его имя подменили символической ссылкой, пока оно проверялось")));
        if (s.destination < 0)
            fail(errno);
        s.existed = true;
        ::fstat(s.destination, &s.existing);
        if (!S_ISREG(s.existing.st_mode)
            && (::fcntl(s.destination, F_GETFL) & O_ACCMODE) == O_RDWR) {
            // It became a pipe in between: written through, it must not be its own reader.
            ::close(s.destination);
            s.destination = openRetrying(s.folderFd, s.name, O_WRONLY | flags, 0);
            if (s.destination < 0 || ::fstat(s.destination, &s.existing) != 0)
                fail(errno);
        }
        refuseAnothersFile(s.existing);
        if (!S_ISREG(s.existing.st_mode)) {
            s.kind = State::Kind::Through;
            s.fd = std::exchange(s.destination, -1);
            s.device.attach(s.fd, m_path);
            return;
        }
    } else if (errno != ENOENT) {
        fail(errno);
    }

    removeLeftoverTemporaryFiles(s.folder);
    int error = createTemporary(s, s.folderFd, s.folder);
    if ((error == EACCES || error == EPERM) && s.existed) {
        // A writable file in a folder that is not: the result is copied into it.
        s.elsewhere = true;
        const QString temporary = QDir::tempPath();
        s.temporaryFolderFd = openFolder(QFile::encodeName(temporary));
        error = s.temporaryFolderFd < 0
            ? errno
            : createTemporary(s, s.temporaryFolderFd, QFile::encodeName(temporary));
        if (error != 0) {
            discard();
            throw Error(fileMessage(what, m_path,
                QStringLiteral("в его папке нельзя создать временный файл, а во временной папке "
                               "«%1» тоже: %2")
                    .arg(QDir::toNativeSeparators(temporary), systemReason(error))));
        }
    }
    if (error != 0) {
        discard();
        fail(error);
    }
    s.device.attach(s.fd, m_path);
}

QIODevice &OutputFile::device()
{
    return d->device;
}

qint64 OutputFile::size() const
{
    struct stat st { };
    return d->fd >= 0 && ::fstat(d->fd, &st) == 0 ? qint64(st.st_size) : 0;
}

void OutputFile::cutBack(qint64 size)
{
    if (d->fd < 0 || d->kind == State::Kind::Through)
        return;
    if (::ftruncate(d->fd, off_t(size)) == 0)
        ::lseek(d->fd, off_t(size), SEEK_SET);
}

void OutputFile::sync(const QString &what)
{
    if (const int lost = d->device.finishWriteBack())
        throw Error(systemMessage(what, m_path, lost));
    const int result = retryInterrupted([this] { return ::fsync(d->fd); });
    if (result != 0 && errno == ECANCELED)
        throw Cancelled();
    // Pipes and most devices keep nothing to flush.
    if (result != 0 && !(d->kind == State::Kind::Through && (errno == EINVAL || errno == EROFS)))
        throw Error(systemMessage(what, m_path, errno));
}

void OutputFile::commit(const QString &what)
{
    State &s = *d;
    if (s.committed)
        return;
    const auto fail = [&](int error) {
        const QString message = systemMessage(what, m_path, error);
        discard();
        throw Error(message);
    };
    try {
        sync(what);
    } catch (const Error &) {
        discard();
        throw;
    }
    if (cancelRequested()) { // a signal during the last block or the sync
        discard();
        throw Cancelled();
    }
    if (s.kind == State::Kind::Through) {
        closeFolders(s);
        s.committed = true;
        return;
    }
    if (s.existed) {
        // Taken now, on the file as it is at the end of the pass: a link added meanwhile
        // counts, and a second commit into the same file waits for this one.
        try {
            lockDestination(s.destination);
        } catch (const Cancelled &) {
            discard();
            throw;
        }
        if (::fstat(s.destination, &s.existing) != 0)
            fail(errno);
        const bool removed = s.existing.st_nlink == 0; // by another program, meanwhile
        if (removed && s.elsewhere)
            fail(ENOENT);
        s.kind = removed || (s.existing.st_nlink == 1 && !s.elsewhere && takeOverIdentity(s))
            ? State::Kind::Replace
            : State::Kind::InPlace;
    } else if (::fchmod(s.fd, newFileMode(s)) != 0) {
        fail(errno);
    }
    if (s.kind == State::Kind::Replace) {
        if (!folderStillInPlace(s)) {
            discard();
            throw Error(fileMessage(what, m_path,
                QStringLiteral("его папку переместили или удалили, пока он записывался")));
        }
        if (s.unnamed) {
            if (const int error = nameUnnamed(s))
                fail(error);
        }
        if (::renameat(s.folderFd, s.tempName.constData(), s.folderFd, s.name.constData()) != 0)
            fail(errno);
        TemporaryNames::forget(std::exchange(s.rememberedAs, -1));
        s.tempName.clear();
        // The replaced file is gone from the folder; held open, it would keep its space on
        // the disk for as long as the program runs.
        if (s.destination >= 0)
            ::close(std::exchange(s.destination, -1));
        ::fsync(s.folderFd); // some file systems refuse it; the rename itself is done
    } else {
        const InPlaceCopy copy = copyInPlace(s.fd, s.destination, s.folderFd);
        if (copy.error != 0) {
            QString reason = systemReason(copy.error);
            if (copy.untouched)
                reason += QStringLiteral(": его прежнее содержимое негде сохранить на время "
                                         "замены, файл не изменён");
            else if (!copy.restored)
                reason += QStringLiteral(": прежнее содержимое вернуть не удалось, файл испорчен");
            discard();
            throw Error(fileMessage(what, m_path, reason));
        }
        if (s.isPrivate)
            ::fchmod(s.destination, s.existing.st_mode & 0600);
        ::flock(s.destination, LOCK_UN);
        ::close(s.fd);
        removeTemporary(s);
        s.fd = std::exchange(s.destination, -1);
        s.device.attach(s.fd, m_path);
    }
    closeFolders(s);
    s.committed = true;
}

bool OutputFile::isCommitted() const
{
    return d->committed;
}

void OutputFile::discard()
{
    State &s = *d;
    if (s.committed)
        return;
    s.device.close();
    if (s.fd >= 0)
        ::close(s.fd);
    if (s.destination >= 0)
        ::close(s.destination);
    removeTemporary(s);
    closeFolders(s);
    s.fd = s.destination = -1;
    s.unnamed = false;
    s.elsewhere = false;
    s.existed = false;
    s.kind = State::Kind::Replace;
}

unsigned permissionBits(const QFileDevice &file)
{
    struct stat st { };
    if (file.handle() >= 0 && ::fstat(file.handle(), &st) == 0)
        return unsigned(st.st_mode & 0777);
    return 0666;
}

} // namespace vanterel
