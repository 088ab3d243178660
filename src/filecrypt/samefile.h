#pragma once

#include <QString>

namespace vanterel {

// True when both paths exist and name the same file, whether by the same path, through a
// symbolic link or as hard links. A path that does not exist names no file yet.
bool isSameFile(const QString &a, const QString &b);

} // namespace vanterel
