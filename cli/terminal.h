#pragma once

#include "cipher/pass.h"

#include <QByteArray>
#include <QString>

namespace vanterel::cli {

// Thrown for wrong usage: exit status 2.
struct UsageError {
    QString message;
};

// Prints to standard output or standard error as UTF-8.
void printOut(const QString &line);
void printError(const QString &line);

// The first line of standard input without its line break (LF or CR LF), as bytes.
QByteArray readKeyFromStdin();

// A progress line on standard error while `total` bytes are processed, when standard error
// is a terminal; otherwise no hook at all. `offset` is added to every report.
ProgressHook progressLine(const QString &label, qint64 total, qint64 offset = 0);
// Ends a progress line started by progressLine().
void endProgressLine();

} // namespace vanterel::cli
