#include "console.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

namespace vanterel::cli {

namespace {

// The console behind `fd`, or nullptr when it is a file, a pipe or nothing.
HANDLE consoleOf(int fd)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

} // namespace

bool isTerminal(int fd)
{
    return consoleOf(fd) != nullptr;
}

bool writeToConsole(int fd, const QString &text)
{
    const HANDLE console = consoleOf(fd);
    if (!console)
        return false;
    const auto *data = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const auto chunk = DWORD(std::min<qsizetype>(left, 8192));
        if (!WriteConsoleW(console, data, chunk, &written, nullptr) || written == 0)
            break; // nowhere to report it: the console is what reports
        data += written;
        left -= qsizetype(written);
    }
    return true;
}

QByteArray streamBytes(const QString &text)
{
    // No console (0) or a UTF-8 one: UTF-8, as everywhere else.
    const UINT codePage = GetConsoleOutputCP();
    if (codePage == 0 || codePage == CP_UTF8 || text.isEmpty())
        return text.toUtf8();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int length
        = WideCharToMultiByte(codePage, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return text.toUtf8(); // a code page Windows cannot convert into
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(
        codePage, 0, wide, int(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

QString progressLineEnd(qsizetype shown, qsizetype previous)
{
    // A console without virtual-terminal processing shows an escape as text.
    return QString(std::max<qsizetype>(previous - shown, 0), u' ');
}

QString progressLineErase(qsizetype width)
{
    return u'\r' % QString(width, u' ') % u'\r';
}

} // namespace vanterel::cli
