/*
 * Compares what the system reports for each path instead of the path text: volume serial and file
 * index on Windows, device and inode elsewhere. A path that cannot be examined makes the answer
 * false.
 */
#include "fileio.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vanterel {

#ifdef Q_OS_WIN

namespace {

bool fileIdentity(const QString &path, BY_HANDLE_FILE_INFORMATION &info)
{
    // Access 0 asks for metadata only, so no right to read the contents is needed;
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open as well.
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

bool isSameFile(const QString &a, const QString &b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    if (!fileIdentity(a, x) || !fileIdentity(b, y))
        return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
        && x.nFileIndexLow == y.nFileIndexLow;
}

#else

bool isSameFile(const QString &a, const QString &b)
{
    // stat() follows symbolic links, so a link compares as its target.
    struct stat x {
    }, y{};
    if (::stat(QFile::encodeName(a).constData(), &x) != 0
        || ::stat(QFile::encodeName(b).constData(), &y) != 0)
        return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

#endif

} // namespace vanterel
