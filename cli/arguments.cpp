#include "arguments.h"

#include "base/exactargument.h"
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
    // The parser's own message, in the words of the toolkit's translation where one is loaded:
    // "Missing value after '--length'." is matched against its template, which names the option.
    const QString text = parser.errorText();
    const auto optionIn = [&text](const char *message) {
        QStringList parts = QCoreApplication::translate("QCommandLineParser", message)
                                .split(QStringLiteral("%1"));
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(u"(.*)")))
            .match(text);
    };
    if (const auto missing = optionIn("Missing value after '%1'."); missing.hasMatch())
        return QStringLiteral("не указано значение параметра «%1»").arg(missing.captured(1));
    if (const auto unexpected = optionIn("Unexpected value after '%1'."); unexpected.hasMatch())
        return QStringLiteral("параметр «%1» не принимает значения").arg(unexpected.captured(1));
    return text;
}

} // namespace vanterel::cli
