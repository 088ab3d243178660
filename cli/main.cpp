// vanterel-cli: the program's file operations for scripts and for users without a desktop.

#include "cipher/error.h"
#include "commands.h"
#include "installation.h"
#include "terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace vanterel;
using namespace vanterel::cli;

namespace {

const char kUsage[]
    = "Команды:\n"
      "  encrypt [--length N] SOURCE DEST    зашифровать файл новым ключом и напечатать ключ\n"
      "  decrypt SOURCE DEST                 расшифровать файл; ключ — первая строка ввода\n"
      "  pack [--length N] ARCHIVE FILE...   собрать архив под одним новым ключом\n"
      "  list ARCHIVE                        номер и длина каждого члена архива\n"
      "  unpack ARCHIVE OUT...               распаковать по одному файлу на член архива\n";

struct Command {
    const char *name;
    int minArgs;
    int maxArgs; // -1: no upper bound
    bool takesLength;
};

constexpr Command kCommands[] = {
    { "encrypt", 2, 2, true },
    { "decrypt", 2, 2, false },
    { "pack", 2, -1, true },
    { "list", 1, 1, false },
    { "unpack", 2, -1, false },
};

int run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kUsage));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption length(QStringList{ QStringLiteral("l"), QStringLiteral("length") },
        QStringLiteral("Длина ключа (3…200, по умолчанию 6)."), QStringLiteral("N"),
        QStringLiteral("6"));
    parser.addOption(length);
    parser.addPositionalArgument(
        QStringLiteral("command"), QStringLiteral("encrypt, decrypt, pack, list или unpack"));
    if (!parser.parse(arguments))
        throw UsageError{ parser.errorText() };
    if (parser.isSet(QStringLiteral("help"))) {
        printOut(parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        printOut(QStringLiteral("vanterel-cli ") + QString::fromLatin1(installation::version));
        return 0;
    }

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        throw UsageError{ QStringLiteral("не указана команда") };
    const QString name = args.takeFirst();
    const Command *command = nullptr;
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            command = &c;
    if (!command)
        throw UsageError{ QStringLiteral("неизвестная команда «%1»").arg(name) };
    if (args.size() < command->minArgs || (command->maxArgs >= 0 && args.size() > command->maxArgs))
        throw UsageError{ QStringLiteral("неверное число аргументов команды %1").arg(name) };
    if (parser.isSet(length) && !command->takesLength)
        throw UsageError{ QStringLiteral("команда %1 не принимает --length").arg(name) };

    const QString lengthText = parser.value(length);
    if (name == u"encrypt")
        return encrypt(lengthText, args[0], args[1]);
    if (name == u"decrypt")
        return decrypt(args[0], args[1]);
    if (name == u"pack")
        return pack(lengthText, args[0], args.mid(1));
    if (name == u"list")
        return list(args[0]);
    return unpack(args[0], args.mid(1));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vanterel-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(installation::version));
    try {
        return run(QCoreApplication::arguments());
    } catch (const UsageError &e) {
        printError(QStringLiteral("vanterel-cli: ") + e.message);
        printError(QStringLiteral("Подробнее: vanterel-cli --help"));
        return 2;
    } catch (const Error &e) {
        printError(QStringLiteral("vanterel-cli: ") + e.message());
        return 1;
    } catch (const std::exception &e) {
        printError(QStringLiteral("vanterel-cli: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
