#pragma once

#include "cipher/pass.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace vanterel::cli {

// Prints a line to standard output as UTF-8; throws Error when it cannot be written whole.
void printOut(const QString &line);
// Prints the key, a line of its own, and makes sure standard output took it; throws Error
// otherwise. A command commits its output only after this returned.
void printKey(const QByteArray &key);
// Confirms, at the end of a command, that standard output took all that was printed (see
// confirmWritten()); throws Error.
void finishOutput();
// Prints a line to standard error as UTF-8; there is nowhere to report its failure.
void printError(const QString &line);

// The key: the first line of standard input, as bytes (see readKeyLine()). At a terminal it
// is asked for on standard error and typed without echo.
QByteArray readKeyFromStdin();
// How messages name standard input.
const QString &standardInputName();

// A progress line on standard error while `total` bytes of one operation are processed,
// shown only when standard error is a terminal, at most five times a second, and not at all
// for work shorter than a fifth of a second. It is erased when the object goes. A `total`
// of kUnknownSize (filesize.h: a source read from a pipe) shows the amount done, not a percentage.

class ProgressLine {
public:
    ProgressLine(const QString &label, qint64 total);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // The hook for a part of the work (a file, an archive member) that starts `offset` bytes
    // into it; empty when nothing is shown.
    ProgressHook hook(qint64 offset = 0) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace vanterel::cli
