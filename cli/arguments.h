#pragma once

#include <QStringList>

class QCommandLineParser;

namespace vanterel::cli {

// The program's arguments exactly as given. On Unix they arrive as bytes and are read as
// UTF-8, a leading byte-order mark kept (Qt's own decoding drops it, and "\uFEFFa" would name
// the file "a"). An argument that is not UTF-8 would name another file once turned back into
// bytes, so it is refused with UsageError before anything is done.
QStringList commandLineArguments(int argc, char *argv[]);

// What was wrong with the command line that `parser` refused, in Russian (Qt's own text is
// English).
QString usageErrorText(const QCommandLineParser &parser);

} // namespace vanterel::cli
