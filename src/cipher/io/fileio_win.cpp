#include "cipher/error.h"
#include "fileio.h"

#include <QFileInfo>

#include <windows.h>

namespace vanterel {

void openForReading(QFile &file, SourceKind kind, const QString &what)
{
    const QString name = file.fileName();
    if (name.isEmpty())
        throw Error(QStringLiteral("Не указан исходный файл"));
    // A missing file is left to the open, which says why it cannot be found.
    if (const QFileInfo info(name);
        kind == SourceKind::RegularOnly && info.exists() && !info.isFile())
        throw Error(fileMessage(what, name, QStringLiteral("это не обычный файл")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(fileMessage(what, name, file.errorString()));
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

bool isSameFile(const QString &a, const QString &b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    if (!handleInformation(a, x) || !handleInformation(b, y))
        return false;
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
        && x.nFileIndexLow == y.nFileIndexLow;
}

} // namespace vanterel
