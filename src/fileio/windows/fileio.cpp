#include "fileio/fileio.h"

#include "base/error.h"

#include <QDir>
#include <QFileInfo>

#include <io.h>
#include <windows.h>

#include <limits>

namespace vanterel {

namespace {

// Whether Windows reads `name` as a device: "NUL", "CON", "COM1" and the like name a device in
// any folder ("C:\work\NUL" too), and the system's full form of such a name is the device's.
bool namesDevice(const QString &name)
{
    const std::wstring native = QDir::toNativeSeparators(name).toStdWString();
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(native.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return false; // a long name is no device's
    const QString device = QStringLiteral("\\\\.\\");
    return QString::fromWCharArray(full, int(length)).startsWith(device)
        && !QDir::toNativeSeparators(name).startsWith(device);
}

} // namespace

void openForReading(QFile &file, SourceKind kind, const QString &what)
{
    const QString name = file.fileName();
    if (name.isEmpty())
        throw Error(QStringLiteral("Не указан исходный файл"));
    const QString notRegular = QStringLiteral("это не обычный файл");
    // A missing file is left to the open, which says why it cannot be found. A folder is
    // named as one (Windows would only say that rights are missing), and a device is refused
    // by its name, before anything opens it.
    const QFileInfo info(name);
    if (info.isDir())
        throw Error(fileMessage(what, name, QStringLiteral("это папка, а не файл")));
    if (kind == SourceKind::RegularOnly && (namesDevice(name) || (info.exists() && !info.isFile())))
        throw Error(fileMessage(what, name, notRegular));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(fileMessage(what, name, file.errorString()));
    // A pipe or a device named some other way is found out by the open handle.
    if (kind == SourceKind::RegularOnly
        && GetFileType(HANDLE(_get_osfhandle(file.handle()))) != FILE_TYPE_DISK) {
        file.close();
        throw Error(fileMessage(what, name, notRegular));
    }
}

namespace {

bool handleInformation(const QString &path, BY_HANDLE_FILE_INFORMATION &info)
{
    const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok;
}

} // namespace

QByteArray fileIdentity(const QString &path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handleInformation(path, info))
        return {};
    return "file:" + QByteArray::number(quint64(info.dwVolumeSerialNumber)) + ':'
        + QByteArray::number(quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
}

QByteArray placeIdentity(const QString &path)
{
    // The folder as the system finds it, and the name in it; names differing in case are one
    // name there.
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return "name:"
        + QFile::encodeName(QDir::cleanPath(folder.isEmpty() ? info.absolutePath() : folder) + u'/'
            + info.fileName())
              .toLower();
}

bool isSameFile(const QString &a, const QString &b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    if (!handleInformation(a, x) || !handleInformation(b, y))
        return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
        && x.nFileIndexLow == y.nFileIndexLow;
}

int syncFolderOf(const QString &)
{
    return 0;
}

size_t openDescriptorLimit()
{
    return std::numeric_limits<size_t>::max();
}

void restoreInterruptedCopiesIn(const QString &)
{
}

} // namespace vanterel
