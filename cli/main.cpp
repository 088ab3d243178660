// vanterel-cli: the program's file operations for scripts and for users without a desktop.

#include "arguments.h"
#include "base/error.h"
#include "base/helperthread.h"
#include "commands.h"
#include "fileio/fileio.h"
#include "installation.h"
#include "security/coredumps.h"
#include "signals.h"
#include "streams.h"
#include "terminal.h"
#include "usageerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <new>
#include <vector>

using namespace vanterel;
using namespace vanterel::cli;

namespace {

// The help's list of commands: each command with its arguments on a line, then what it does,
// indented and wrapped to fit 80 columns (the manual page is made from this text too).
QString commandList()
{
    constexpr int kIndent = 20;
    constexpr int kWidth = 79;
    QString text = QStringLiteral("Команды:\n");
    for (const Command &c : commands()) {
        text += QStringLiteral("  ") % QLatin1String(c.name) % u' ' % QLatin1String(c.synopsis);
        int column = kWidth;
        for (const QString &word : QString::fromUtf8(c.summary).split(u' ')) {
            if (column + 1 + word.size() > kWidth) {
                text += u'\n' % QString(kIndent, u' ') % word;
                column = kIndent + int(word.size());
            } else {
                text += u' ' % word;
                column += 1 + int(word.size());
            }
        }
        text += u'\n';
    }
    return text;
}

// "encrypt, decrypt, … или unpack"
QString commandNames()
{
    QStringList names;
    for (const Command &c : commands())
        names.append(QLatin1String(c.name));
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) % QStringLiteral(" или ") % last;
}

// Where --key-out leaves the key file's rights.
QString keyFileRights()
{
#ifdef Q_OS_WIN
    // No mode bits there: a new file gets the access its folder hands down.
    return QStringLiteral("доступ к нему — как у папки, где он создан");
#else
    return QStringLiteral("права 0600");
#endif
}

QStringList helpNames()
{
#ifdef Q_OS_WIN
    return { QStringLiteral("?"), QStringLiteral("h"), QStringLiteral("help") };
#else
    return { QStringLiteral("h"), QStringLiteral("help") };
#endif
}

// The help, the program named by its name: the toolkit names it by the path it was started
// with, on Windows the program's full path.
QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    const QString started = QCoreApplication::arguments().value(0);
    const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started);
    if (at >= 0 && at < text.indexOf(u'\n'))
        text.replace(at, started.size(), QCoreApplication::applicationName());
    return text;
}

const Command *findCommand(const QString &name)
{
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// The options and the parser that knows them. The toolkit words its help and its refusals of
// a command line as they are made, so they are made again once its translation is loaded.
struct Options {
    QCommandLineParser parser;
    // The toolkit's own help option would add --help-all, the help with the toolkit's
    // options, which a program without windows has none of; the same option without it, in
    // the toolkit's words (and translation).
    const QCommandLineOption help{ helpNames(),
        QCommandLineParser::tr("Displays help on commandline options.") };
    const QCommandLineOption length{ QStringList{ QStringLiteral("l"), QStringLiteral("length") },
        QStringLiteral("Длина ключа (3…200, по умолчанию 6)."), QStringLiteral("N"),
        QStringLiteral("6") };
    const QCommandLineOption keyFile{ QStringLiteral("key-file"),
        QStringLiteral("decrypt, unpack: ключ — первая строка файла FILE, а не стандартного "
                       "ввода."),
        QStringLiteral("FILE") };
    const QCommandLineOption keyOut{ QStringLiteral("key-out"),
        QStringLiteral("encrypt, pack: ключ — в новый файл FILE (%1, существующий не "
                       "перезаписывается), а не на стандартный вывод.")
            .arg(keyFileRights()),
        QStringLiteral("FILE") };

    Options()
    {
        parser.addOption(help);
        parser.addVersionOption();
        parser.addOption(length);
        parser.addOption(keyFile);
        parser.addOption(keyOut);
        parser.addPositionalArgument(QStringLiteral("команда"), commandNames());
    }
};

// The help's own words ("Использование", the --help and --version lines) and the refusals of
// a command line are the toolkit's: in Russian, as the rest, where the installation has its
// translation. Nothing else shows them, so a command that runs does without loading it.
bool translateToolkit(QTranslator &toolkit)
{
    return toolkit.load(
               QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&toolkit);
}

int run(const CommandLine &line, QTranslator &toolkit)
{
    auto options = std::make_unique<Options>();
    ParsedArguments parsed;
    bool understood = parsed.parse(options->parser, line);
    if ((!understood || options->parser.isSet(options->help)) && translateToolkit(toolkit)) {
        options = std::make_unique<Options>();
        parsed = ParsedArguments();
        understood = parsed.parse(options->parser, line);
    }
    QCommandLineParser &parser = options->parser;
    if (!understood)
        throw UsageError{ usageErrorText(parser) };
    if (parser.isSet(options->help)) {
        parser.setApplicationDescription(commandList());
        printOut(helpText(parser));
        finishOutput();
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        printOut(QStringLiteral("vanterel-cli ") + QString::fromLatin1(installation::version));
        finishOutput();
        return 0;
    }

    const std::vector<int> &positional = parsed.positional();
    if (positional.empty())
        throw UsageError{ QStringLiteral("не указана команда") };
    const QString name = line.at(positional.front());
    const Command *command = findCommand(name);
    if (!command)
        throw UsageError{ QStringLiteral("неизвестная команда «%1»").arg(name) };
    const Names args = Names(line, positional).from(1);
    if (args.size() < command->minArguments
        || (command->maxArguments >= 0 && args.size() > command->maxArguments))
        throw UsageError{ QStringLiteral("неверное число аргументов команды %1").arg(name) };
    const auto refuse = [&](const QCommandLineOption &option, KeyUse use) {
        if (parser.isSet(option) && command->key != use)
            throw UsageError{
                QStringLiteral("команда %1 не принимает --%2").arg(name, option.names().constLast())
            };
    };
    refuse(options->length, KeyUse::Makes);
    refuse(options->keyOut, KeyUse::Makes);
    refuse(options->keyFile, KeyUse::Reads);

    command->run(Invocation{ parser, parsed, args });
    finishOutput();
    return 0;
}

// The exit status of a command cancelled by a signal, as a shell gives it: 128 + its number.
int reportCancel()
{
    const int signal = cancellingSignal();
    printError(QStringLiteral("vanterel-cli: прервано сигналом %1; незаконченный результат "
                              "не сохранён")
                   .arg(QLatin1String(signalName(signal))));
    return 128 + signal;
}

} // namespace

int main(int argc, char *argv[])
{
    disableCoreDumps();
    guardStandardStreams();
    cancelOnSignals();
    // The companion runs no event loop: its main thread needs no more of one than a helper.
    QCoreApplication::setEventDispatcher(newNoEventLoop());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vanterel-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(installation::version));
    QTranslator toolkit;
    // A file that an interrupted run left part new is put back before it is used; told here.
    setRestoredNotice(
        [](const QString &message) { printError(QStringLiteral("vanterel-cli: ") + message); });
    try {
        return run(CommandLine(argc, argv), toolkit);
    } catch (const UsageError &e) {
        printError(QStringLiteral("vanterel-cli: ") + e.message);
        printError(QStringLiteral("Подробнее: vanterel-cli --help"));
        return 2;
    } catch (const Cancelled &) {
        return reportCancel();
    } catch (const Error &e) {
        // A failure that a signal brought on (the source's writer stopped by the same Ctrl+C)
        // is the cancel.
        if (cancellingSignal() != 0)
            return reportCancel();
        printError(QStringLiteral("vanterel-cli: ") + e.message());
        return 1;
    } catch (const std::bad_alloc &) {
        printError(QStringLiteral("vanterel-cli: недостаточно памяти"));
        return 1;
    } catch (const std::exception &e) {
        printError(
            QStringLiteral("vanterel-cli: внутренняя ошибка: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
