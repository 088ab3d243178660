#pragma once

#include <QString>
#include <QtGlobal>

class QIODevice;

namespace vanterel {

// How often a read that waits on a pipe, a terminal or a device looks for a cancel, as an
// open that waits for a pipe's writer does.
constexpr int kCancelLookMs = 100;

// Reads up to `size` bytes of `source` into `data`: 0 at its end. A file is read as the toolkit
// reads it; a pipe, a terminal or a device gives what has come so far, and while nothing comes
// the read ends with Cancelled once a cancel is requested, where the toolkit's read would wait
// for the writer for ever. Throws Error that starts with `what` on a failure.
qint64 readSource(QIODevice &source, char *data, qint64 size, const QString &what);

} // namespace vanterel
