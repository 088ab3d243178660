#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class QFile;

namespace vanterel {

// The most of a file mapped at once: the pages of a window count in the program's memory while
// it is mapped, so however big the file, the mapping adds no more than this.
inline constexpr qint64 kMappedWindow = 4 * 1024 * 1024;

// Reads the open regular file `file` from its start to its end through windows of it mapped
// into memory, handing `use` each window in file order: a whole file searched this way costs
// no copy out of the system's cache. Its end is looked at again before each window, so bytes
// added meanwhile are read, as read() would. A window that the file no longer reaches (it was
// cut shorter meanwhile) or that the disk cannot give does not stop the program: from the
// failed page on, `use` sees zeros, and then the read fails with Error "<what> «<file>»:
// <reason>". Returns false, having read nothing, where the file cannot be mapped (not a
// regular file, an empty one, a system where the read goes on through read()).
bool readMapped(
    QFile &file, const QString &what, const std::function<void(QByteArrayView window)> &use);

} // namespace vanterel
