#include "arguments.h"

#include "usageerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace vanterel::cli {

namespace {

QString decode(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return utf8(bytes);
}

// `bytes` name the same file once decoded and encoded again.
bool survives(QByteArrayView bytes)
{
    return QFile::encodeName(decode(bytes)) == bytes;
}

// The argument for a message: each character that is UTF-8 as it is, every other byte and
// every control character as \xHH, so that the message shows what was given and no more.
QString shown(QByteArrayView bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype length = 0; // of the character that starts here, 0 when it is none
        if (const auto lead = uchar(bytes[i]); lead >= 0x20 && lead != 0x7F)
            for (qsizetype n = 1; n <= 4 && i + n <= bytes.size() && length == 0; ++n)
                if (survives(bytes.sliced(i, n)))
                    length = n;
        if (length > 0) {
            text += decode(bytes.sliced(i, length));
        } else {
            text += u"\\x" % QString::number(uchar(bytes[i]), 16).toUpper().rightJustified(2, u'0');
            length = 1;
        }
        i += length;
    }
    return text;
}

} // namespace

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
        if (i > 0 && !survives(bytes))
            throw UsageError{ QStringLiteral("аргумент «%1» не является текстом в UTF-8: "
                                             "имя файла используется только в точности таким, "
                                             "как дано")
                                  .arg(shown(bytes)) };
        arguments.append(decode(bytes));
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
