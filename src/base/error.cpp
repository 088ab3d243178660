#include "error.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vanterel {

Error::Error(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

Cancelled::Cancelled()
    : std::runtime_error("cancelled")
{
}

namespace {

// A QFile words its failures in the system's text for the error number: the C library's,
// English under most locales, or Windows' in the language of its installation. The common ones
// are recognised and said in Russian as systemReason() says them.
QString inRussian(const QString &reason)
{
#ifdef Q_OS_WIN
    static const int common[] = { ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
        ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL,
        ERROR_WRITE_PROTECT, ERROR_FILENAME_EXCED_RANGE, ERROR_INVALID_NAME };
#else
    static const int common[] = { ENOSPC, EDQUOT, EROFS, EACCES, EPERM, ENOENT, EISDIR, ENOTDIR,
        ENAMETOOLONG, ELOOP, EIO, EFBIG };
#endif
    for (const int number : common)
        if (reason == qt_error_string(number))
            return systemReason(number);
    if (reason == QLatin1String("Unknown error"))
        return QStringLiteral("неизвестная ошибка");
    return reason;
}

// Windows refuses to open a folder as a file with the reason it gives for missing rights:
// for a folder, that it is one is the reason the user can act on, as elsewhere.
QString reasonFor(const QString &path, const QString &reason)
{
#ifdef Q_OS_WIN
    if (reason == systemReason(ERROR_ACCESS_DENIED) && !path.isEmpty() && QFileInfo(path).isDir())
        return QStringLiteral("это папка, а не файл");
#else
    Q_UNUSED(path);
#endif
    return reason;
}

} // namespace

namespace {

// A name as a message shows it: control characters (a line break, an escape that a terminal
// would obey) written as escapes, so that the message stays one line and shows what it says.
QString shownName(const QString &path)
{
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : QDir::toNativeSeparators(path)) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u == u'\t')
            shown += QStringLiteral("\\t");
        else if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

QString fileMessage(const QString &what, const QString &path, const QString &reason)
{
    QString text = what % QStringLiteral(" «") % shownName(path) % QStringLiteral("»");
    if (!reason.isEmpty())
        text += QStringLiteral(": ") % reasonFor(path, inRussian(reason));
    return text;
}

QString deviceName(const QIODevice &device)
{
    if (auto *file = qobject_cast<const QFileDevice *>(&device);
        file && !file->fileName().isEmpty())
        return file->fileName();
    if (!device.objectName().isEmpty())
        return device.objectName();
    return QStringLiteral("поток данных");
}

#ifdef Q_OS_WIN
// The system's own words, in the user's language and as UTF-16 (the narrow texts would be in
// the ANSI code page, not UTF-8).
static QString windowsReason(DWORD errorNumber)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, errorNumber, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = length != 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                 : QStringLiteral("системная ошибка %1").arg(errorNumber);
    LocalFree(text);
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}
#endif

QString systemReason(int errorNumber)
{
    switch (errorNumber) {
#ifdef Q_OS_WIN
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("нет места на диске");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("диск защищён от записи");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("нет прав доступа");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("файл открыт другой программой");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("нет такого файла или папки");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("слишком длинное имя");
    case ERROR_INVALID_NAME:
        return QStringLiteral("недопустимое имя файла");
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
        return QStringLiteral("ошибка ввода-вывода");
    default:
        return windowsReason(DWORD(errorNumber));
#else
    case ENOSPC:
        return QStringLiteral("нет места на диске");
    case EDQUOT:
        return QStringLiteral("нет места: исчерпана дисковая квота");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок подряд");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EPIPE:
        return QStringLiteral("канал закрыт читающей стороной");
    case EFBIG:
        return QStringLiteral("файл слишком велик для этой файловой системы");
    default:
        return QString::fromLocal8Bit(std::generic_category().message(errorNumber));
#endif
    }
}

QString systemMessage(const QString &what, const QString &path, int errorNumber)
{
    return fileMessage(what, path, systemReason(errorNumber));
}

} // namespace vanterel
