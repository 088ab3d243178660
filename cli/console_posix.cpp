/*
 * Leaves all text to the caller as UTF-8 bytes and clears progress lines with terminal escapes.
 */
#include "console.h"

#include <unistd.h>

namespace vanterel::cli {

bool isTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

bool writeToConsole(int, const QString &)
{
    return false; // a terminal here reads UTF-8
}

QByteArray streamBytes(const QString &text)
{
    return text.toUtf8();
}

QString progressLineEnd(qsizetype, qsizetype)
{
    return QStringLiteral("\033[K");
}

QString progressLineErase(qsizetype)
{
    // The carriage return comes first because the escape erases only from the cursor onwards.
    return QStringLiteral("\r\033[K");
}

} // namespace vanterel::cli
