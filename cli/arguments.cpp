#include "arguments.h"

#include "usageerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <stdexcept>

namespace vanterel::cli {

namespace {

// What the parser is handed for the argument at `place`. No argument holds a NUL, so none can
// be taken for one of these.
QString placeholder(int place)
{
    return u'\0' + QString::number(place);
}

// The place a placeholder stands for; -1 for an argument as given.
int placeOf(const QString &text)
{
    return text.startsWith(u'\0') ? text.sliced(1).toInt() : -1;
}

// Not an option: positional, or the value of the option before it.
bool isPlain(const QString &argument)
{
    return !argument.startsWith(u'-') || argument.size() == 1;
}

} // namespace

bool ParsedArguments::parse(QCommandLineParser &parser, const CommandLine &line)
{
    m_line = &line;
    m_positional.clear();
    const int count = int(line.size());
    // Every option as given, the first of each run of plain arguments as its placeholder.
    QStringList handed;
    bool previousPlain = false;
    for (int i = 0; i < count; ++i) {
        const QString argument = line.at(i);
        const bool plain = i > 0 && isPlain(argument);
        if (!plain || !previousPlain)
            handed.append(plain ? placeholder(i) : argument);
        previousPlain = plain;
    }
    if (!parser.parse(handed))
        return false;

    // Once the parser has taken a "--" for the end of the options, everything after it is
    // positional: its list ends with all that it was handed after that "--", and before that
    // it holds placeholders alone. Where the "--" so found was an option's value instead, all
    // that follows it is in the list too: the same arguments are positional either way.
    const QStringList found = parser.positionalArguments();
    qsizetype tail = 0;
    while (tail < found.size() && tail + 1 < handed.size()
        && found[found.size() - 1 - tail] == handed[handed.size() - 1 - tail])
        ++tail;
    const qsizetype end = handed.size() - 1 - tail; // what was handed before that tail
    const bool ended = end > 0 && handed[end] == QLatin1String("--");
    std::vector<int> firsts; // the places of the runs whose first argument is positional
    for (const QString &argument : found)
        if (const int place = placeOf(argument); place >= 0)
            firsts.push_back(place);

    // The command line walked again as it was handed over. At most every argument is
    // positional, and the list takes that much at once rather than twice that while it grows.
    m_positional.reserve(size_t(count));
    bool afterEnd = false;
    qsizetype handedIndex = -1;
    qsizetype handedPositional = 0; // what of it the parser's list must hold
    size_t nextFirst = 0;
    previousPlain = false;
    for (int i = 0; i < count; ++i) {
        const bool plain = i > 0 && isPlain(line.at(i));
        const bool isHanded = !plain || !previousPlain;
        previousPlain = plain;
        handedIndex += isHanded ? 1 : 0;
        const bool first = isHanded && nextFirst < firsts.size() && firsts[nextFirst] == i;
        nextFirst += first ? 1 : 0;
        if (ended && isHanded && handedIndex == end) {
            afterEnd = true;
            continue;
        }
        if (i > 0 && (afterEnd || !isHanded || first)) {
            m_positional.push_back(i);
            handedPositional += isHanded ? 1 : 0;
        }
    }
    if (handedPositional != found.size())
        throw std::logic_error("the positional arguments do not match the parser's");
    return true;
}

QString ParsedArguments::value(const QCommandLineParser &parser, const QString &name) const
{
    const QString value = parser.value(name);
    const int place = placeOf(value);
    return place >= 0 ? m_line->at(place) : value;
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
