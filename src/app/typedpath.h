#pragma once

#include <QString>

namespace vanterel::gui {

// Where a path typed into a window leads. The program's working folder is its own (it holds the
// password file) and no place for the user's files, so a relative path is read the way the
// user reads it: a source from the user's home folder, and a file the window writes from the
// folder of the file it works on. A leading "~" or "~/" is the home folder, as in a shell. The
// name itself is used as typed; an empty path stays empty.

// The path a box holds, less the double quotes around it that a path copied from Windows'
// Explorer comes with (on Windows only: elsewhere a quote may be part of a name).
QString withoutPastedQuotes(const QString &typed);

// A source: a relative path is taken from the user's home folder.
QString sourcePath(const QString &typed);
// A file written beside `file` (a destination beside its source, a member beside its archive):
// a relative path is taken from the folder `file` is in (from the home folder while `file` is
// empty).
QString pathBeside(const QString &typed, const QString &file);

} // namespace vanterel::gui
