// The output back end of Windows. The pass writes into a temporary file beside the destination
// (Windows has no unnamed files); the commit makes it the named file:
// - a new file: the temporary file is renamed to it, refusing to take the place of a file
//   that appeared meanwhile;
// - an existing file: ReplaceFile() puts the new content under the old file's name and keeps
//   what the file is: its access control list, attributes, creation time and alternate data
//   streams;
// - an existing file with other hard links, or in a folder where no temporary file may be
//   made: the result is copied into the file in place, so that every link sees it. Its old
//   content is kept aside first, in a temporary file of its own, and put back if the copy
//   fails; with no room to keep it, the file is not touched.
// A device is written through. The mode hints of the POSIX build have no meaning here: a new
// file gets the access rights its folder hands down.

#include "fileio/outputbackend.h"

#include "base/error.h"
#include "fileio/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <io.h>
#include <windows.h>

#include <memory>

namespace vanterel {

// A temporary file that is closed for real by close() (QTemporaryFile keeps its handle open
// until it goes, and ReplaceFile() needs it free). Removed when it goes, unless kept.
class TemporaryFile : public QFile {
    Q_OBJECT
public:
    using QFile::QFile;
    ~TemporaryFile() override
    {
        if (m_created && !m_kept)
            remove();
    }
    bool create()
    {
        m_created = open(QIODevice::ReadWrite | QIODevice::NewOnly);
        return m_created;
    }
    void keep() { m_kept = true; }

private:
    bool m_created = false;
    bool m_kept = false;
};

struct OutputBackend::Handles {
    QString path;
    DWORD attributes = INVALID_FILE_ATTRIBUTES; // the existing file's (hidden, read-only, …)
    std::unique_ptr<TemporaryFile> temp; // what the pass writes, until commit
    std::unique_ptr<QFile> file; // the named file: a device, or the file once committed
    bool writingNamed = false; // writes go to `file`, not to `temp`

    QFileDevice &current() const
    {
        return writingNamed ? static_cast<QFileDevice &>(*file) : *temp;
    }
};

namespace {

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// 0 when the existing file may be written now, else the system's error code: asked of the
// system directly, so that the reason (read-only, held open by another program) is its own.
DWORD refusalToWrite(const QString &path)
{
    const HANDLE h = CreateFileW(native(QDir::toNativeSeparators(path)), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(h);
    return 0;
}

// The device that the path's last name stands for, in the system's own name for it
// ("\\.\NUL"), when that name is one Windows keeps for a device in every folder (NUL, CON, PRN,
// AUX, COM1-COM9, LPT1-LPT9, with or without an extension) and the system opens it as one; else
// an empty string. Such a name never has a file of its own, so it is written through.
QString deviceNamed(const QString &path)
{
    QString base = QFileInfo(path).fileName();
    base = base.left(base.indexOf(u'.')).trimmed().toUpper();
    static const QStringList reserved{ QStringLiteral("NUL"), QStringLiteral("CON"),
        QStringLiteral("PRN"), QStringLiteral("AUX") };
    const bool numbered = base.size() == 4
        && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))
        && base[3] >= u'1' && base[3] <= u'9';
    if (!numbered && !reserved.contains(base))
        return {};
    const QString device = QStringLiteral("\\\\.\\") + base;
    const HANDLE h = CreateFileW(
        native(device), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    const bool character = GetFileType(h) == FILE_TYPE_CHAR;
    CloseHandle(h);
    return character ? device : QString();
}

// "<name>.<six random letters>" in `folder`, made anew; empty with `reason` set on failure,
// and `denied` when the system refused it for want of rights.
std::unique_ptr<TemporaryFile> makeTemporary(
    const QString &folder, const QString &name, QString &reason, bool *denied = nullptr)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix(6, u'x');
        for (QChar &c : suffix)
            c = QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
        auto temp = std::make_unique<TemporaryFile>(folder + u'/' + name.left(200) + u'.' + suffix);
        if (temp->create())
            return temp;
        // The system's code, read before anything else can change it, has a Russian text
        // for the common reasons; Qt's own text is in the system's language.
        const DWORD error = GetLastError();
        reason = error != 0 ? systemReason(int(error)) : temp->errorString();
        if (denied)
            *denied = error == ERROR_ACCESS_DENIED;
        if (!temp->exists())
            break; // not a clash of names
    }
    return nullptr;
}

// Writes what is buffered and asks the system to put it on the disk.
bool flushToDisk(QFileDevice &file)
{
    return file.flush()
        && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
}

// Copies the whole of `from` over `to` from its start, cuts `to` to that length and puts it
// on the disk.
bool copyWhole(QFile &from, QFile &to)
{
    if (!from.flush() || !from.seek(0) || !to.seek(0))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = from.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (to.write(block.constData(), n) != n)
            return false;
    }
    return to.resize(from.size()) && flushToDisk(to);
}

// The old content of the existing file `file`, kept in a temporary file beside it or else in
// the temporary folder, until a copy into it is whole; null with `reason` set when there is
// no place or no room for it.
std::unique_ptr<TemporaryFile> keepAside(QFile &file, QString &reason)
{
    const QFileInfo info(file.fileName());
    for (const QString &folder : { info.absolutePath(), QDir::tempPath() }) {
        auto aside = makeTemporary(folder, info.fileName(), reason);
        if (!aside)
            continue;
        if (copyWhole(file, *aside))
            return aside;
        reason = aside->error() != QFileDevice::NoError ? aside->errorString() : file.errorString();
        if (file.error() != QFileDevice::NoError)
            break; // the file itself cannot be read: another place will not help
    }
    return nullptr;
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
    h->path = path;
    // Opened by the device's own name: Qt opens a full path with the \\?\ prefix, under
    // which NUL is no device but a name no file may have.
    if (const QString device = deviceNamed(path); !device.isEmpty()) {
        h->file = std::make_unique<QFile>(device);
        if (!h->file->open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            return Failure::because(h->file->errorString());
        h->writingNamed = true;
        found = Found::Stream;
        return {};
    }
    const QFileInfo info(path);
    if (info.isDir())
        return Failure::because(QStringLiteral("это папка, а не файл"));
    found = info.exists() ? Found::File : Found::Nothing;
    return {};
}

Failure OutputBackend::openExisting(Found &found)
{
    h->attributes = GetFileAttributesW(native(QDir::toNativeSeparators(h->path)));
    // A file that may not be written (read-only, or held by another program) is refused
    // before anything is written, by the system itself, so that the reason is its own.
    if (const DWORD error = refusalToWrite(h->path))
        return Failure::system(int(error));
    auto file = std::make_unique<QFile>(h->path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return Failure::because(file->errorString());
    if (!QFileInfo(h->path).isFile()) {
        h->file = std::move(file);
        h->writingNamed = true;
        found = Found::Stream;
    }
    // Otherwise it is closed again: ReplaceFile() needs it free.
    return {};
}

Failure OutputBackend::createTemporary(const QString &elsewhere)
{
    const QFileInfo info(h->path);
    QString reason;
    bool denied = false;
    h->temp = makeTemporary(
        elsewhere.isEmpty() ? info.absolutePath() : elsewhere, info.fileName(), reason, &denied);
    return h->temp ? Failure{} : Failure::because(reason, denied);
}

QIODevice &OutputBackend::device()
{
    return h->current();
}

void OutputBackend::useWriteBackHelper()
{
}

qint64 OutputBackend::size() const
{
    return h->writingNamed || h->temp ? h->current().size() : 0;
}

void OutputBackend::cutBack(qint64 size)
{
    QFileDevice &file = h->current();
    file.flush();
    if (file.resize(size))
        file.seek(size);
}

Failure OutputBackend::flush(bool stream)
{
    QFileDevice &file = h->current();
    // Devices keep nothing to put on a disk.
    const bool ok = stream ? file.flush() : flushToDisk(file);
    return ok ? Failure{} : Failure::because(file.errorString());
}

bool OutputBackend::tryLock()
{
    return true; // a file another program holds open without sharing was refused at the open
}

void OutputBackend::unlock()
{
}

Failure OutputBackend::linksNow(unsigned &links)
{
    const HANDLE handle = CreateFileW(native(QDir::toNativeSeparators(h->path)), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Removed meanwhile; when it cannot be told, it counts as one name.
        const DWORD error = GetLastError();
        links = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : 1;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    links = GetFileInformationByHandle(handle, &info) ? unsigned(info.nNumberOfLinks) : 1;
    CloseHandle(handle);
    return {};
}

bool OutputBackend::takeOverIdentity(bool)
{
    return true; // ReplaceFile() keeps what the file is
}

Failure OutputBackend::giveNewFileMode(unsigned, bool)
{
    return {}; // a new file gets the rights its folder hands down
}

bool OutputBackend::folderStillInPlace() const
{
    return true;
}

void OutputBackend::startFlush()
{
}

Failure OutputBackend::replace(bool overExisting, FolderFlushes *)
{
    Handles &s = *h;
    const QString temp = QDir::toNativeSeparators(s.temp->fileName());
    const QString target = QDir::toNativeSeparators(QFileInfo(s.path).absoluteFilePath());
    s.temp->close();
    const bool moved = overExisting
        ? ReplaceFileW(native(target), native(temp), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
            nullptr, nullptr)
        : MoveFileExW(native(temp), native(target), MOVEFILE_WRITE_THROUGH);
    if (!moved)
        return Failure::system(int(GetLastError()));
    // ReplaceFile() is to keep the attributes; not every file system does.
    if (overExisting && s.attributes != INVALID_FILE_ATTRIBUTES
        && GetFileAttributesW(native(target)) != s.attributes)
        SetFileAttributesW(native(target), s.attributes);
    s.temp->keep();
    s.temp.reset();
    // Further writes (the archive's next members) go to the named file itself.
    s.file = std::make_unique<QFile>(s.path);
    s.writingNamed = true;
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Failure::because(s.file->errorString());
    return {};
}

InPlaceResult OutputBackend::copyInPlace()
{
    Handles &s = *h;
    s.file = std::make_unique<QFile>(s.path);
    if (!s.file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return { Failure::because(s.file->errorString()), true, true };
    QString reason;
    const std::unique_ptr<TemporaryFile> aside = keepAside(*s.file, reason);
    if (!aside)
        return { Failure::because(reason), true, true };
    if (!copyWhole(*s.temp, *s.file)) {
        reason = s.file->error() != QFileDevice::NoError ? s.file->errorString()
                                                         : s.temp->errorString();
        s.file->unsetError();
        const bool restored = copyWhole(*aside, *s.file);
        return { Failure::because(reason), false, restored };
    }
    s.temp.reset(); // removes it
    s.file->seek(s.file->size());
    s.writingNamed = true;
    return {};
}

void OutputBackend::restrictMode(unsigned)
{
}

void OutputBackend::finishCommit()
{
}

void OutputBackend::discard()
{
    h->temp.reset(); // removes the temporary file
    h->file.reset();
    h->writingNamed = false;
}

// Windows gives a name with the move itself (MOVEFILE_WRITE_THROUGH): no folder to flush.
struct FolderFlushes::Folders { };

FolderFlushes::FolderFlushes(Crew *)
    : d(std::make_unique<Folders>())
{
}

FolderFlushes::~FolderFlushes() = default;

void FolderFlushes::flush()
{
}

unsigned permissionBits(const QFileDevice &)
{
    return 0666;
}

} // namespace vanterel

#include "outputbackend.moc"
