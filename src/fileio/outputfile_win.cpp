// The output file on Windows. The pass writes into a temporary file beside the destination
// (Windows has no unnamed files); commit() makes it the named file:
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

#include "base/cancel.h"
#include "base/error.h"
#include "outputfile.h"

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

struct OutputFile::State {
    enum class Kind { Replace, InPlace, Through };
    Kind kind = Kind::Replace;
    bool existed = false;
    DWORD attributes = INVALID_FILE_ATTRIBUTES; // the existing file's (hidden, read-only, …)
    std::unique_ptr<TemporaryFile> temp; // what the pass writes, until commit
    std::unique_ptr<QFile> file; // the named file: after commit, or written in place or through
    bool committed = false;
};

namespace {

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// How many names the file has; 1 when that cannot be told.
DWORD linkCount(const QString &path)
{
    const HANDLE h = CreateFileW(native(QDir::toNativeSeparators(path)), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? info.nNumberOfLinks : 1;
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

// "<name>.<six random letters>" in `folder`, made anew; empty with `reason` set on failure.
std::unique_ptr<TemporaryFile> createTemporary(
    const QString &folder, const QString &name, QString &reason)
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
bool copyInPlace(QFile &from, QFile &to)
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
        auto aside = createTemporary(folder, info.fileName(), reason);
        if (!aside)
            continue;
        if (copyInPlace(file, *aside))
            return aside;
        reason = aside->error() != QFileDevice::NoError ? aside->errorString() : file.errorString();
        if (file.error() != QFileDevice::NoError)
            break; // the file itself cannot be read: another place will not help
    }
    return nullptr;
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
}

void OutputFile::setNewFileMode(unsigned)
{
}

void OutputFile::useWriteBackHelper()
{
}

void OutputFile::keepPrivate()
{
}

void OutputFile::restrictNewFileMode(unsigned)
{
}

void OutputFile::open(const QString &what)
{
    if (m_path.isEmpty())
        throw Error(QStringLiteral("Не указан файл результата"));
    State &s = *d;
    // Opened by the device's own name: Qt opens a full path with the \\?\ prefix, under
    // which NUL is no device but a name no file may have.
    if (const QString device = deviceNamed(m_path); !device.isEmpty()) {
        s.existed = true;
        s.kind = State::Kind::Through;
        s.file = std::make_unique<QFile>(device);
        if (!s.file->open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            throw Error(fileMessage(what, m_path, s.file->errorString()));
        return;
    }
    const QFileInfo info(m_path);
    if (info.isDir())
        throw Error(fileMessage(what, m_path, QStringLiteral("это папка, а не файл")));
    s.existed = info.exists();
    if (s.existed)
        s.attributes = GetFileAttributesW(native(QDir::toNativeSeparators(m_path)));
    if (s.existed) {
        // A file that may not be written (read-only, or held by another program) is refused
        // before anything is written.
        if (const DWORD error = refusalToWrite(m_path))
            throw Error(systemMessage(what, m_path, int(error)));
        auto file = std::make_unique<QFile>(m_path);
        if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            throw Error(fileMessage(what, m_path, file->errorString()));
        if (!info.isFile()) {
            s.kind = State::Kind::Through;
            s.file = std::move(file);
            return;
        }
        if (linkCount(m_path) > 1) {
            s.kind = State::Kind::InPlace;
            s.file = std::move(file);
        }
        // Otherwise it is closed again: ReplaceFile() needs it free.
    }
    QString reason;
    s.temp = createTemporary(info.absolutePath(), info.fileName(), reason);
    if (!s.temp && s.existed) {
        // A writable file in a folder that is not: the result is copied into it.
        if (!s.file) {
            s.file = std::make_unique<QFile>(m_path);
            if (!s.file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
                throw Error(fileMessage(what, m_path, s.file->errorString()));
        }
        s.kind = State::Kind::InPlace;
        s.temp = createTemporary(QDir::tempPath(), info.fileName(), reason);
    }
    if (!s.temp) {
        discard();
        throw Error(fileMessage(what, m_path, reason));
    }
}

QIODevice &OutputFile::device()
{
    if (d->committed || d->kind == State::Kind::Through)
        return *d->file;
    return *d->temp;
}

qint64 OutputFile::size() const
{
    if (d->committed || d->kind == State::Kind::Through)
        return d->file ? d->file->size() : 0;
    return d->temp ? d->temp->size() : 0;
}

void OutputFile::cutBack(qint64 size)
{
    if (d->kind == State::Kind::Through && !d->committed)
        return;
    auto &file = static_cast<QFileDevice &>(device());
    file.flush();
    if (file.resize(size))
        file.seek(size);
}

void OutputFile::sync(const QString &what)
{
    auto &file = static_cast<QFileDevice &>(device());
    // Devices keep nothing to put on a disk.
    const bool ok = d->kind == State::Kind::Through ? file.flush() : flushToDisk(file);
    if (!ok)
        throw Error(fileMessage(what, m_path, file.errorString()));
}

void OutputFile::commit(const QString &what)
{
    State &s = *d;
    if (s.committed)
        return;
    if (cancelRequested()) { // a cancel during the last block
        discard();
        throw Cancelled();
    }
    const auto fail = [&](const QString &reason) {
        const QString message = fileMessage(what, m_path, reason);
        discard();
        throw Error(message);
    };
    if (s.kind == State::Kind::Through) {
        if (!s.file->flush())
            fail(s.file->errorString());
        s.committed = true;
        return;
    }
    if (!flushToDisk(*s.temp))
        fail(s.temp->errorString());
    if (s.kind == State::Kind::InPlace) {
        QString reason;
        const std::unique_ptr<TemporaryFile> aside = keepAside(*s.file, reason);
        if (!aside)
            fail(reason
                + QStringLiteral(": его прежнее содержимое негде сохранить на время замены, файл "
                                 "не изменён"));
        if (!copyInPlace(*s.temp, *s.file)) {
            reason = s.file->error() != QFileDevice::NoError ? s.file->errorString()
                                                             : s.temp->errorString();
            s.file->unsetError();
            if (!copyInPlace(*aside, *s.file))
                reason += QStringLiteral(": прежнее содержимое вернуть не удалось, файл испорчен");
            fail(reason);
        }
        s.temp.reset(); // removes it
        s.file->seek(s.file->size());
        s.committed = true;
        return;
    }
    const QString temp = QDir::toNativeSeparators(s.temp->fileName());
    const QString target = QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath());
    s.temp->close();
    const bool moved = s.existed
        ? ReplaceFileW(native(target), native(temp), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
            nullptr, nullptr)
        : MoveFileExW(native(temp), native(target), MOVEFILE_WRITE_THROUGH);
    if (!moved)
        fail(systemReason(int(GetLastError())));
    // ReplaceFile() is to keep the attributes; not every file system does.
    if (s.existed && s.attributes != INVALID_FILE_ATTRIBUTES
        && GetFileAttributesW(native(target)) != s.attributes)
        SetFileAttributesW(native(target), s.attributes);
    s.temp->keep();
    s.temp.reset();
    // Further writes (the archive's next members) go to the named file itself.
    s.file = std::make_unique<QFile>(m_path);
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw Error(fileMessage(what, m_path, s.file->errorString()));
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
    s.temp.reset(); // removes the temporary file
    s.file.reset();
    s.existed = false;
    s.kind = State::Kind::Replace;
}

unsigned permissionBits(const QFileDevice &)
{
    return 0666;
}

} // namespace vanterel

#include "outputfile_win.moc"
