// The output back end of POSIX systems: every name is used relative to the destination's
// folder, held open (openat, renameat, unlinkat), and a file's identity is its owner, group,
// mode and, where the system has them (extensions.h), its extended attributes.

#include "fileio/outputbackend.h"

#include "base/crew.h"
#include "fileio/interrupted.h"
#include "fileio/outputfile.h"
#include "fileio/posix/descriptordevice.h"
#include "fileio/posix/destination.h"
#include "fileio/posix/extensions.h"
#include "fileio/posix/inplacecopy.h"
#include "fileio/posix/keptaside.h"
#include "fileio/posix/temporaryfiles.h"
#include "fileio/temporarynames.h"

#include <QFile>
#include <QFileDevice>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vanterel {

struct OutputBackend::Handles {
    QString path; // as given, for the messages of the device
    Destination where; // the file written, its folder and its name
    int temporaryFolderFd = -1; // the temporary folder, open, while the temporary file is there
    struct stat existing { };
    int fd = -1; // where the pass writes
    int destination = -1; // the existing file, open for writing, while fd is a temporary file
    QByteArray tempName; // a named temporary file in its folder, until committed or removed
    int rememberedAs = -1; // its slot in TemporaryNames
    bool unnamed = false; // the temporary file has no name
    DescriptorDevice device;

    int temporaryFolder() const
    {
        return temporaryFolderFd >= 0 ? temporaryFolderFd : where.folderFd;
    }
};

// The files named and their folders, open; each folder once, known by its device and inode.
struct FolderFlushes::Folders {
    struct Kept {
        dev_t device;
        ino_t inode;
        int fd;
    };
    Crew *crew = nullptr;
    std::vector<int> files;
    std::vector<Kept> folders;

    // `file` is -1 where only the folder needs the flush.
    void keep(int file, int folder)
    {
        const int named = file < 0 ? -1 : ::fcntl(file, F_DUPFD_CLOEXEC, 3);
        if (file >= 0 && named < 0)
            retryInterrupted([file] { return ::fsync(file); }); // flushed now rather than never
        else if (named >= 0)
            files.push_back(named);
        struct stat st { };
        if (::fstat(folder, &st) == 0)
            for (const Kept &kept : folders)
                if (kept.device == st.st_dev && kept.inode == st.st_ino)
                    return;
        const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            ::fsync(folder);
        else
            folders.push_back({ st.st_dev, st.st_ino, fd });
    }
};

namespace {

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

// Creates the private temporary file for the result in `folder` (open as `folderFd`): an
// unnamed one where the system has them, else a named one. Returns 0 or the error number.
int createIn(OutputBackend::Handles &h, int folderFd, const QByteArray &folder)
{
    const int unnamed = posix::createUnnamed(folderFd);
    if (unnamed >= 0) {
        h.fd = unnamed;
        h.unnamed = true;
        posix::tryLock(h.fd); // for when it gets a temporary name
        return 0;
    }
    if (errno != EOPNOTSUPP)
        return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(h.where.name);
        const int named = openRetrying(
            folderFd, name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (named >= 0) {
            // Held while it is used: the cleanup of another run never takes a live one.
            posix::tryLock(named);
            h.fd = named;
            h.tempName = name;
            h.rememberedAs = TemporaryNames::remember(folder + '/' + name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Gives the unnamed temporary file a temporary name beside the target.
int nameUnnamed(OutputBackend::Handles &h)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(h.where.name);
        const int error = posix::nameUnnamed(h.fd, h.where.folderFd, name);
        if (error == 0) {
            h.tempName = name;
            h.rememberedAs = TemporaryNames::remember(h.where.folder + '/' + name);
            h.unnamed = false;
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

void removeTemporary(OutputBackend::Handles &h)
{
    TemporaryNames::forget(std::exchange(h.rememberedAs, -1));
    if (!h.tempName.isEmpty())
        ::unlinkat(h.temporaryFolder(), h.tempName.constData(), 0);
    h.tempName.clear();
}

void closeFolders(OutputBackend::Handles &h)
{
    for (int *folder : { &h.where.folderFd, &h.temporaryFolderFd })
        if (*folder >= 0)
            ::close(std::exchange(*folder, -1));
}

// A file of the destination's name that appeared during the pass is another's: kept.
Failure appearedMeanwhile()
{
    return Failure::because(
        QStringLiteral("файл с таким именем появился, пока результат записывался; он не заменён"));
}

Failure systemFailure(int error)
{
    if (error == ECANCELED)
        return Failure::of(Failure::Kind::Cancelled);
    return Failure::system(error, error == EACCES || error == EPERM);
}

} // namespace

OutputBackend::OutputBackend()
    : h(std::make_unique<Handles>())
{
}

OutputBackend::~OutputBackend()
{
    discard();
}

Failure OutputBackend::resolve(const QString &path, Found &found)
{
    found = Found::Nothing;
    h->path = path;
    // A regular file that the program was handed open (standard output sent to a file) is
    // written through that descriptor at its offset, as a stream, so that what was written
    // before and what comes after stay: `>> journal`, `{ echo head; …; echo foot; } > f`.
    const int handed = handedDescriptor(path, h->existing);
    if (handed >= 0) {
        h->fd = ::fcntl(handed, F_DUPFD_CLOEXEC, 3);
        if (h->fd < 0)
            return systemFailure(errno);
        h->device.attach(h->fd, path);
        found = Found::Stream;
        return {};
    }
    if (const Failure failure = h->where.find(path))
        return failure;
    struct stat st { };
    if (::fstatat(h->where.folderFd, h->where.name.constData(), &st, 0) != 0)
        return errno == ENOENT ? Failure{} : systemFailure(errno);
    if (S_ISDIR(st.st_mode))
        return systemFailure(EISDIR);
    // Before the open too: a pipe's open would wait for its reader.
    if (const Failure failure = h->where.refuseAnothers(st))
        return failure;
    h->existing = st;
    found = Found::File;
    return {};
}

Failure OutputBackend::openExisting(Found &found)
{
    Handles &s = *h;
    // Opened before anything else: a file that may not be written is refused at once, and what
    // is written later is this very file. The last name was checked not to be a link: one
    // swapped in since is not followed, and the checks below look at the file opened, not at
    // the name.
    const int flags = O_CLOEXEC | O_NOCTTY | (s.where.kernelLink ? 0 : O_NOFOLLOW);
    // A regular file is opened readable too where it may be, so that a copy into it can keep
    // its old content aside; a pipe is not, or it would be its own reader.
    const auto openAs = [&](int access) {
        return openRetrying(s.where.folderFd, s.where.name, access | flags, 0);
    };
    const bool regular = S_ISREG(s.existing.st_mode);
    s.destination = regular ? openAs(O_RDWR) : -1;
    if (s.destination < 0 && (!regular || errno != ELOOP))
        s.destination = openAs(O_WRONLY);
    if (s.destination < 0 && errno == ELOOP && !s.where.kernelLink)
        return Failure::of(Failure::Kind::NameSwapped);
    if (s.destination < 0)
        return systemFailure(errno);
    ::fstat(s.destination, &s.existing);
    if (!S_ISREG(s.existing.st_mode) && (::fcntl(s.destination, F_GETFL) & O_ACCMODE) == O_RDWR) {
        // It became a pipe in between: written through, it must not be its own reader.
        ::close(s.destination);
        s.destination = openAs(O_WRONLY);
        if (s.destination < 0 || ::fstat(s.destination, &s.existing) != 0)
            return systemFailure(errno);
    }
    if (const Failure failure = s.where.refuseAnothers(s.existing))
        return failure;
    if (!S_ISREG(s.existing.st_mode)) {
        found = Found::Stream;
        s.fd = std::exchange(s.destination, -1);
        s.device.attach(s.fd, s.path);
    }
    return {};
}

Failure OutputBackend::createTemporary(const QString &elsewhere)
{
    Handles &s = *h;
    int error = 0;
    if (elsewhere.isEmpty()) {
        restoreInterruptedCopies(s.where.folder);
        removeLeftoverTemporaryFiles(s.where.folder);
        error = createIn(s, s.where.folderFd, s.where.folder);
    } else {
        const QByteArray folder = QFile::encodeName(elsewhere);
        s.temporaryFolderFd = openFolder(folder);
        error = s.temporaryFolderFd < 0 ? errno : createIn(s, s.temporaryFolderFd, folder);
    }
    if (error != 0)
        return systemFailure(error);
    s.device.attach(s.fd, s.path);
    return {};
}

QIODevice &OutputBackend::device()
{
    return h->device;
}

void OutputBackend::useWriteBackHelper()
{
    h->device.useWriteBackHelper();
}

qint64 OutputBackend::size() const
{
    struct stat st { };
    return h->fd >= 0 && ::fstat(h->fd, &st) == 0 ? qint64(st.st_size) : 0;
}

void OutputBackend::cutBack(qint64 size)
{
    if (h->fd >= 0 && ::ftruncate(h->fd, off_t(size)) == 0)
        ::lseek(h->fd, off_t(size), SEEK_SET);
}

void OutputBackend::startFlush()
{
    if (h->fd >= 0)
        posix::startWriteBack(h->fd, 0, 0); // to the end; where refused, the flush does it all
}

Failure OutputBackend::flush(bool stream)
{
    if (const int lost = h->device.finishWriteBack())
        return Failure::system(lost);
    if (retryInterrupted([this] { return ::fsync(h->fd); }) == 0)
        return {};
    // Pipes and most devices keep nothing to flush.
    if (stream && (errno == EINVAL || errno == EROFS))
        return {};
    return systemFailure(errno);
}

bool OutputBackend::tryLock()
{
    const int error = posix::tryLock(h->destination);
    return error != EWOULDBLOCK && error != EINTR;
}

void OutputBackend::unlock()
{
    posix::unlock(h->fd);
}

Failure OutputBackend::linksNow(unsigned &links)
{
    if (::fstat(h->destination, &h->existing) != 0)
        return systemFailure(errno);
    links = unsigned(h->existing.st_nlink);
    return {};
}

bool OutputBackend::takeOverIdentity(bool keepPrivate)
{
    const Handles &s = *h;
    struct stat temp { };
    if (::fstat(s.fd, &temp) != 0)
        return false;
    if ((temp.st_uid != s.existing.st_uid || temp.st_gid != s.existing.st_gid)
        && ::fchown(s.fd, s.existing.st_uid, s.existing.st_gid) != 0)
        return false; // another's file stays another's
    // The mode last: it sets the ACL's mask, and a private file's mask shuts out every entry.
    return posix::carryAttributes(s.destination, s.fd)
        && ::fchmod(s.fd, keepPrivate ? 0600 : s.existing.st_mode & 07777) == 0;
}

Failure OutputBackend::giveNewFileMode(unsigned mode, bool keepPrivate)
{
    // Its source's, less the umask or narrowed by the folder's default ACL, as the kernel
    // would give a file created with it.
    const int handedDown = keepPrivate ? -1 : posix::handedDownMode(h->where.folder, mode);
    const mode_t given = keepPrivate ? 0600
        : handedDown >= 0            ? mode_t(handedDown)
                                     : mode_t(mode) & ~currentUmask();
    return ::fchmod(h->fd, given) == 0 ? Failure{} : systemFailure(errno);
}

bool OutputBackend::folderStillInPlace() const
{
    return h->where.folderStillInPlace();
}

Failure OutputBackend::replace(bool overExisting, FolderFlushes *later)
{
    Handles &s = *h;
    const int folder = s.where.folderFd;
    // A file system without a journal keeps a name only for a file flushed after it got that
    // name, else it clears the name that points to it: a named temporary file was flushed
    // with its name before the commit, an unnamed one is flushed once it is linked. A file
    // renamed over another is flushed under its name once more: on ext2 that writes the
    // replaced file's record too, which else keeps a count of names it no longer has and
    // stops the check at boot ("UNEXPECTED INCONSISTENCY").
    bool flushFile = overExisting;
    if (s.unnamed && !overExisting) {
        // A new file gets its own name at once, which fails rather than take the place of a
        // file that appeared meanwhile, and leaves no temporary name behind at any moment.
        const int error = posix::nameUnnamed(s.fd, folder, s.where.name);
        if (error == EEXIST)
            return appearedMeanwhile();
        if (error != 0)
            return systemFailure(error);
        s.unnamed = false;
        flushFile = true;
    } else {
        if (s.unnamed) {
            if (const int error = nameUnnamed(s))
                return systemFailure(error);
            if (retryInterrupted([&s] { return ::fsync(s.fd); }) != 0)
                return systemFailure(errno);
        }
        // A new file does not take the place of one that appeared meanwhile, where the
        // system can tell.
        int error
            = overExisting ? EOPNOTSUPP : posix::renameNoReplace(folder, s.tempName, s.where.name);
        if (error == EOPNOTSUPP)
            error
                = ::renameat(folder, s.tempName.constData(), folder, s.where.name.constData()) == 0
                ? 0
                : errno;
        if (error == EEXIST && !overExisting)
            return appearedMeanwhile();
        if (error != 0)
            return systemFailure(error);
        TemporaryNames::forget(std::exchange(s.rememberedAs, -1));
        s.tempName.clear();
    }
    // The file is the destination now, which a later commit into it must be able to lock.
    posix::unlock(s.fd);
    // The replaced file is gone from the folder; held open, it would keep its space on the
    // disk for as long as the program runs.
    if (s.destination >= 0)
        ::close(std::exchange(s.destination, -1));
    // Whatever the flushes answer: the file, for the reasons above, and the folder, which
    // some file systems refuse. Now, or with the batch in `later`.
    if (later) {
        later->d->keep(flushFile ? s.fd : -1, folder);
    } else {
        if (flushFile)
            retryInterrupted([&s] { return ::fsync(s.fd); });
        ::fsync(folder);
    }
    return {};
}

InPlaceResult OutputBackend::copyInPlace()
{
    Handles &s = *h;
    const InPlaceCopy copy
        = vanterel::copyInPlace(s.fd, s.destination, s.where.folderFd, s.where.name);
    if (copy.error != 0)
        return { systemFailure(copy.error), copy.untouched, copy.restored };
    ::close(s.fd);
    removeTemporary(s);
    s.fd = std::exchange(s.destination, -1);
    s.device.attach(s.fd, s.path);
    return {};
}

void OutputBackend::restrictMode(unsigned mask)
{
    struct stat st { };
    if (::fstat(h->fd, &st) == 0)
        ::fchmod(h->fd, st.st_mode & 07777 & mode_t(mask));
}

void OutputBackend::finishCommit()
{
    closeFolders(*h);
}

void OutputBackend::discard()
{
    Handles &s = *h;
    s.device.close();
    if (s.fd >= 0)
        ::close(s.fd);
    if (s.destination >= 0)
        ::close(s.destination);
    removeTemporary(s);
    closeFolders(s);
    s.fd = s.destination = -1;
    s.unnamed = false;
    s.where.kernelLink = false;
}

FolderFlushes::FolderFlushes(Crew *crew)
    : d(std::make_unique<Folders>())
{
    d->crew = crew;
}

FolderFlushes::~FolderFlushes()
{
    flush();
}

void FolderFlushes::flush()
{
    // The files first, each under its name, then their folders: as a single commit does.
    const std::function<void(size_t)> flushFile = [this](size_t i) {
        const int file = d->files[i];
        retryInterrupted([file] { return ::fsync(file); });
        ::close(file);
    };
    if (d->crew)
        d->crew->run(d->files.size(), flushFile);
    else
        for (size_t i = 0; i < d->files.size(); ++i)
            flushFile(i);
    d->files.clear();
    for (const Folders::Kept &kept : d->folders) {
        ::fsync(kept.fd); // some file systems refuse it; the names are given all the same
        ::close(kept.fd);
    }
    d->folders.clear();
}

unsigned permissionBits(const QFileDevice &file)
{
    struct stat st { };
    if (file.handle() >= 0 && ::fstat(file.handle(), &st) == 0)
        return unsigned(st.st_mode & 0777);
    return 0666;
}

} // namespace vanterel
