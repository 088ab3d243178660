#pragma once

#include <QStringList>

class QCommandLineParser;

namespace vanterel::cli {

// The program's arguments exactly as given (see isExactArgument()); one that is not UTF-8 is
// refused with UsageError before anything is done.
QStringList commandLineArguments(int argc, char *argv[]);

// What was wrong with the command line that `parser` refused, in Russian (Qt's own text is
// English).
QString usageErrorText(const QCommandLineParser &parser);

} // namespace vanterel::cli
