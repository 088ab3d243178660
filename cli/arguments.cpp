#include "arguments.h"

#include "cipher/exactargument.h"
#include "usageerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

namespace vanterel::cli {

QStringList commandLineArguments(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Windows hands the program its command line as UTF-16 text: nothing is lost.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments();
#else
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        if (i > 0 && !isExactArgument(bytes))
            throw UsageError{ notExactMessage(bytes) };
        arguments.append(argumentText(bytes));
    }
    return arguments;
#endif
}

QString usageErrorText(const QCommandLineParser &parser)
{
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        QStringList given; // as typed: -x, --name
        for (const QString &name : unknown)
            given.append((name.size() == 1 ? u"-" : u"--") + name);
        return QStringLiteral("неизвестный параметр «%1»").arg(given.join(QStringLiteral("», «")));
    }
    // The option a message of the parser names, as in "Missing value after '--length'."
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QString text = parser.errorText();
    const QString option = quoted.match(text).captured(1);
    if (text.startsWith(u"Missing value"))
        return QStringLiteral("не указано значение параметра «%1»").arg(option);
    if (text.startsWith(u"Unexpected value"))
        return QStringLiteral("параметр «%1» не принимает значения").arg(option);
    return text;
}

} // namespace vanterel::cli
