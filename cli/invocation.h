#pragma once

#include "arguments.h"

#include <QCommandLineParser>
#include <QString>

namespace vanterel::cli {

// What a command is given: the arguments after its name, and the parsed command line for
// the values of its options.
struct Invocation {
    const QCommandLineParser &parser;
    const ParsedArguments &parsed;
    Names arguments;

    QString option(const char *name) const
    {
        return parsed.value(parser, QString::fromLatin1(name));
    }
    bool isSet(const char *name) const { return parser.isSet(QString::fromLatin1(name)); }
};

} // namespace vanterel::cli
