#pragma once

#include <QByteArray>

#include <sys/stat.h>

namespace vanterel {

// The named file beside a destination that holds its old content while a result is copied into
// it in place (keptaside.cpp).

// Creates "<name>.vanterel-old-<six letters>" in the folder open as `folder`, private and
// locked while it is used; its descriptor, or -1 with errno set.
int createKeptAside(int folder, const QByteArray &name, QByteArray &asideName);
// Once the old content of `destination` is in `aside`, adds the line that says whose it is and
// flushes the file and the folder: from here on a power cut leaves it on the disk. 0 or the
// error number.
int sealKeptAside(int aside, int folder, const struct stat &destination);
// Removes it once the copy is on the disk, and flushes the folder.
void removeKeptAside(int folder, const QByteArray &asideName);

// Puts back the old content of every file in `folder` whose copy in place a power cut or a kill
// interrupted, as the kept file beside it records (one still locked by a pass at work is left
// alone), and tells so (tellRestored of fileio.h). Each folder is looked through once per run.
void restoreInterruptedCopies(const QByteArray &folder);

} // namespace vanterel
