// The companion hands its command-line parser only the first of each run of arguments that do
// not start with '-'. What it reads from a command line must be what the parser reads from the
// whole of it: the positional arguments, every option's value, and the same refusals.

#include "arguments.h"
#include "usageerror.h"

#include <QCommandLineParser>
#include <QRandomGenerator>
#include <QTest>

#include <stdexcept>
#include <vector>

using namespace vanterel::cli;

namespace {

// The companion's options: with and without values, short and long, so that short ones can
// be run together ("-hl 5").
const QStringList kOptionNames{ QStringLiteral("help"), QStringLiteral("version"),
    QStringLiteral("length"), QStringLiteral("key-file"), QStringLiteral("key-out") };

void addOptions(QCommandLineParser &parser)
{
    parser.addOption({ { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("help") });
    parser.addOption(
        { { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("version") });
    parser.addOption({ { QStringLiteral("l"), QStringLiteral("length") }, QStringLiteral("length"),
        QStringLiteral("N"), QStringLiteral("6") });
    parser.addOption(
        { QStringLiteral("key-file"), QStringLiteral("key file"), QStringLiteral("FILE") });
    parser.addOption(
        { QStringLiteral("key-out"), QStringLiteral("key out"), QStringLiteral("FILE") });
}

// argv for `arguments`, the program's name first.
struct Argv {
    explicit Argv(const QStringList &arguments)
    {
        bytes.append("vanterel-cli");
        for (const QString &a : arguments)
            bytes.append(a.toUtf8());
        for (QByteArray &b : bytes)
            pointers.push_back(b.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return int(pointers.size()) - 1; }
    char **argv() { return pointers.data(); }

    QList<QByteArray> bytes;
    std::vector<char *> pointers;
};

// Empty when both read `arguments` alike, else what differs.
QString difference(const QStringList &arguments)
{
    Argv argv(arguments);
    QCommandLineParser whole;
    addOptions(whole);
    const bool wholeParsed = whole.parse(QStringList{ QStringLiteral("vanterel-cli") } + arguments);

    const CommandLine line(argv.argc(), argv.argv());
    QCommandLineParser handed;
    addOptions(handed);
    ParsedArguments parsed;
    bool parsedToo = false;
    try {
        parsedToo = parsed.parse(handed, line);
    } catch (const std::logic_error &e) {
        return QString::fromUtf8(e.what());
    }
    if (wholeParsed != parsedToo)
        return QStringLiteral("parsed: %1 against %2").arg(parsedToo).arg(wholeParsed);
    if (!wholeParsed) {
        if (usageErrorText(handed) != usageErrorText(whole))
            return usageErrorText(handed) + QStringLiteral(" against ") + usageErrorText(whole);
        return {};
    }
    QStringList positional;
    for (const int place : parsed.positional())
        positional.append(line.at(place));
    if (positional != whole.positionalArguments())
        return QStringLiteral("positional: «%1» against «%2»")
            .arg(positional.join(u'|'), whole.positionalArguments().join(u'|'));
    for (const QString &name : kOptionNames)
        if (handed.isSet(name) != whole.isSet(name)
            || parsed.value(handed, name) != whole.value(name))
            return QStringLiteral("--%1: «%2» against «%3»")
                .arg(name, parsed.value(handed, name), whole.value(name));
    return {};
}

QStringList split(const char *words)
{
    return QString::fromUtf8(words).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestArguments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readAsTheWholeIsRead_data();
    void readAsTheWholeIsRead();
    void randomCommandLines();
    void aHundredThousandNamesAreNotHandedOver();
};

void TestArguments::readAsTheWholeIsRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("names alone") << split("pack arc a b c");
    QTest::newRow("options between names") << split("pack arc a --length 8 b -l 9 c --key-out k d");
    QTest::newRow("a value that looks like a name") << split("unpack --key-file arc arc out");
    QTest::newRow("values run together") << split("pack -l7 --length=9 -hl 5 arc a b");
    QTest::newRow("options end") << split("pack arc a -- -l 5 --help - --");
    QTest::newRow("options end as a value") << split("pack --key-out -- a -- -l b c");
    QTest::newRow("options end as a value, then names") << split("pack --key-out -- a b c");
    QTest::newRow("the same text as a value and a name") << split("x --key-out y r --length=5 y");
    QTest::newRow("dash alone") << split("pack - a - --key-out - b -");
    QTest::newRow("unknown options") << split("pack a --bogus b -x c --bogus=1");
    QTest::newRow("a value missing") << split("pack a b --key-out");
    QTest::newRow("a value not taken") << split("pack a --help=x b");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("empty names") << QStringList{ QString(), QString(), QStringLiteral("--"),
        QString() };
}

void TestArguments::readAsTheWholeIsRead()
{
    QFETCH(QStringList, arguments);
    const QString why = difference(arguments);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// Command lines drawn from the words that change what the parser does, many of each length.
void TestArguments::randomCommandLines()
{
    const QStringList words = split("a b a -- - -l -l7 -hl -lh --length --length=8 --length= -h "
                                    "--help -v --key-out --key-out=k --key-file -x --bogus "
                                    "--bogus=1 -vx --- --= -= é")
        + QStringList{ QString() };
    QRandomGenerator random(20270103);
    for (int n = 0; n < 20'000; ++n) {
        QStringList arguments;
        for (int length = random.bounded(12); length > 0; --length)
            arguments.append(words[random.bounded(int(words.size()))]);
        const QString why = difference(arguments);
        QVERIFY2(
            why.isEmpty(), qPrintable(QStringLiteral("«%1»: %2").arg(arguments.join(u' '), why)));
    }
}

// The names after a command stay in the command line: the parser holds one placeholder for a
// run of them, however long.
void TestArguments::aHundredThousandNamesAreNotHandedOver()
{
    QStringList arguments = split("unpack --key-file k arc");
    for (int i = 0; i < 100'000; ++i)
        arguments.append(QString::number(i));
    Argv argv(arguments);
    const CommandLine line(argv.argc(), argv.argv());
    QCommandLineParser parser;
    addOptions(parser);
    ParsedArguments parsed;
    QVERIFY(parsed.parse(parser, line));
    QCOMPARE(parser.positionalArguments().size(), 1); // "unpack"; "k" begins the run of names
    QCOMPARE(parsed.positional().size(), size_t(100'002));
    QCOMPARE(line.at(parsed.positional().back()), QStringLiteral("99999"));
    QCOMPARE(parsed.value(parser, QStringLiteral("key-file")), QStringLiteral("k"));
}

QTEST_GUILESS_MAIN(TestArguments)
#include "tst_arguments.moc"
