#pragma once

#include <QString>

namespace vanterel::cli {

// The size of the file at `path` when it is a regular file; kUnknownSize for a pipe, a
// device or anything else whose size only the end of reading tells.
constexpr qint64 kUnknownSize = -1;
qint64 knownSize(const QString &path);

} // namespace vanterel::cli
