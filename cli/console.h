#pragma once

#include <QByteArray>
#include <QString>

namespace vanterel::cli {

// Whether `fd` is a terminal: a Windows console, a terminal elsewhere.
bool isTerminal(int fd);

// Writes `text` to Windows' console at `fd` as Unicode, so that it reads right whatever code
// page the console has. Returns false, having written nothing, when `fd` is no console (a
// file, a pipe, or any terminal elsewhere): the caller writes the text as UTF-8 bytes then.
bool writeToConsole(int fd, const QString &text);

// The bytes of `text` for a file or a pipe: on Windows, when the program has a console whose
// output code page is not UTF-8, in that code page, which `more`, `type` and the console's
// other programs read (characters it lacks given as near as it can); UTF-8 otherwise.
QByteArray streamBytes(const QString &text);

// What ends a progress line of `shown` characters that is written over one of `previous`
// characters, so that nothing of the longer one stays: an erase to the end of the line where
// terminals read escapes, spaces over the rest where a console may show the escape as text.
QString progressLineEnd(qsizetype shown, qsizetype previous);
// What erases a progress line of `width` characters, leaving the cursor at its start.
QString progressLineErase(qsizetype width);

} // namespace vanterel::cli
