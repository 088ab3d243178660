#pragma once

#include <QByteArray>

namespace vanterel {

// The named temporary files that outputs write where the file system has no unnamed ones
// (vfat, exFAT, network shares), named so that one left by a process killed outright is
// recognised and removed by the next run that writes into the same folder.

// "<name>.vanterel-<host>-<process id>-<six random letters>" for a file named `name` (no
// folder), the name cut so that the whole stays within NAME_MAX (at a character's first byte).
QByteArray temporaryName(const QByteArray &name);

// Removes the user's temporary files in `folder` that a process of this host left behind
// and that is gone. Each folder is looked through once per run.
void removeLeftoverTemporaryFiles(const QByteArray &folder);

} // namespace vanterel
