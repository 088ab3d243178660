// The companion's standard streams: the key it prints and the key it reads.

#include "cliprocess.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

using testutil::CliResult;

class TestCliStreams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void keyNeverLost_data();
    void keyNeverLost();
    void failingOutput_data();
    void failingOutput();
    void keyLine_data();
    void keyLine();
    void dataAfterTheKeyLine();
    void keyAtATerminal();
    void signalCancels_data();
    void signalCancels();
    void secondSignalEndsAtOnce();
    void secondSignalDuringUnpack();
    void firstSignalEndsAWaitForAPipesWriter_data();
    void firstSignalEndsAWaitForAPipesWriter();
    void firstSignalEndsAReadThatWaits_data();
    void firstSignalEndsAReadThatWaits();
    void fileSizeLimit();
    void standardOutputThatIsAFile();
    void secondSignalTakesTheKeyFileAlong();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList files() const
    {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Where the companion's standard output goes in a test.
enum class Output { DevFull, Closed, FullDisk, UnreadPipe };

std::function<void(QProcess &)> outputTo(Output output, const QString &file = {})
{
    return [output, file](QProcess &p) {
        switch (output) {
        case Output::DevFull:
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
            break;
        case Output::Closed:
            p.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
            break;
        case Output::FullDisk:
            p.setStandardOutputFile(file);
            break;
        case Output::UnreadPipe:
            p.setChildProcessModifier([] {
                int ends[2];
                if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0)
                    ::_exit(126);
                ::close(ends[0]); // nobody reads it
            });
            break;
        }
    };
}

// Gives the companion `p` two signals that come together, as a user's Ctrl+C pressed twice
// before the program had a turn: stopped, it is sent both, and takes both as it goes on,
// before it can act on the first. Sent one after the other to a running program, the first
// may end a pass that waits before the second comes (a loaded machine runs the companion
// between them).
bool twoSignalsAtOnce(QProcess &p, int first, int second)
{
    const auto running = [&p] { return p.state() == QProcess::Running && p.processId() > 0; };
    if (!QTest::qWaitFor(
            [&] {
                return !running()
                    || (testutil::catchesSignal(p.processId(), first)
                        && testutil::catchesSignal(p.processId(), second));
            },
            testutil::kProgramWait)
        || !running())
        return false;
    // Nothing reaps the child until the event loop runs again: its id stays its own.
    const auto pid = pid_t(p.processId());
    siginfo_t stopped{};
    return ::kill(pid, SIGSTOP) == 0
        && ::waitid(P_PID, id_t(pid), &stopped, WSTOPPED | WEXITED | WNOWAIT) == 0
        && stopped.si_code == CLD_STOPPED && ::kill(pid, first) == 0 && ::kill(pid, second) == 0
        && ::kill(pid, SIGCONT) == 0;
}

// A pseudo-terminal: the test types on its master side, the companion reads the other.
struct Terminal {
    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            side = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Terminal()
    {
        ::close(side);
        ::close(master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool echoes() const
    {
        termios settings{};
        return ::tcgetattr(side, &settings) == 0 && (settings.c_lflag & ECHO);
    }
    // What the terminal shows: what was echoed or written to it.
    QByteArray shown() const
    {
        QByteArray text;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        return text;
    }

    int master = -1;
    int side = -1;
};

} // namespace

void TestCliStreams::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCliStreams::keyNeverLost_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("reason");
    const std::pair<Output, const char *> outputs[] = {
        { Output::DevFull, "нет места на диске" },
        { Output::Closed, "поток закрыт" },
        { Output::FullDisk, "нет места на диске" },
        { Output::UnreadPipe, "канал закрыт читающей стороной" },
    };
    for (const char *command : { "encrypt", "pack" })
        for (const auto &[output, reason] : outputs)
            for (const bool existing : { false, true })
                QTest::addRow("%s, output %d, %s", command, int(output),
                    existing ? "existing destination" : "new destination")
                    << QString::fromLatin1(command) << int(output) << existing
                    << QString::fromUtf8(reason);
}

// The key is the only way back to the data: an output whose key did not reach standard
// output whole is not committed, and an existing file stays as it was.
void TestCliStreams::keyNeverLost()
{
    QFETCH(QString, command);
    QFETCH(int, output);
    QFETCH(bool, existing);
    QFETCH(QString, reason);
    const testutil::TmpfsMount disk(QStringLiteral("size=64k"));
    if (Output(output) == Output::FullDisk) {
        if (!disk.isMounted())
            QSKIP("a full file system is mounted only as root");
        testutil::fillUp(disk.path());
    }
    QVERIFY(testutil::writeAll(path(QStringLiteral("a")), testutil::pattern(300'000)));
    if (existing)
        QVERIFY(testutil::writeAll(path(QStringLiteral("out")), "old contents"));
    const QStringList before = files();

    const QStringList args = command == u"pack"
        ? QStringList{ command, QStringLiteral("out"), QStringLiteral("a") }
        : QStringList{ command, QStringLiteral("a"), QStringLiteral("out") };
    const CliResult r = testutil::runCli(
        m_dir->path(), args, {}, outputTo(Output(output), disk.filePath(QStringLiteral("key"))));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("ключ")) && r.err.contains(reason)
            && r.err.contains(QStringLiteral("стандартный вывод")),
        qPrintable(r.err));
    QCOMPARE(files(), before);
    QCOMPARE(testutil::readAll(path(QStringLiteral("out"))),
        existing ? QByteArray("old contents") : QByteArray());
}

void TestCliStreams::failingOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("output");
    QTest::newRow("list to a full device")
        << QStringList{ QStringLiteral("list"), QStringLiteral("arc") } << int(Output::DevFull);
    QTest::newRow("list to a closed output")
        << QStringList{ QStringLiteral("list"), QStringLiteral("arc") } << int(Output::Closed);
    QTest::newRow("list to a pipe nobody reads")
        << QStringList{ QStringLiteral("list"), QStringLiteral("arc") } << int(Output::UnreadPipe);
    QTest::newRow("help") << QStringList{ QStringLiteral("--help") } << int(Output::DevFull);
    QTest::newRow("version") << QStringList{ QStringLiteral("--version") } << int(Output::DevFull);
}

// Whatever a command prints is part of its result: output that could not be written fails it.
void TestCliStreams::failingOutput()
{
    QFETCH(QStringList, args);
    QFETCH(int, output);
    QVERIFY(testutil::writeAll(path(QStringLiteral("arc")), "ab|end|c|end|"));
    const CliResult r = testutil::runCli(m_dir->path(), args, {}, outputTo(Output(output)));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("стандартный вывод")), qPrintable(r.err));
}

void TestCliStreams::keyLine_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("inputFile"); // instead of `input`
    QTest::addColumn<int>("status");
    constexpr qsizetype longest = 64 * 1024;
    QTest::newRow("the longest line") << QByteArray(longest, '7') + "\r\n" << QString() << 0;
    QTest::newRow("the longest without a break") << QByteArray(longest, '7') << QString() << 0;
    QTest::newRow("a byte longer") << QByteArray(longest + 1, '7') + '\n' << QString() << 1;
    QTest::newRow("endless") << QByteArray() << QStringLiteral("/dev/zero") << 1;
}

// The key line is read up to a bound, and longer input is refused at once, in bounded memory.
void TestCliStreams::keyLine()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, inputFile);
    QFETCH(int, status);
    QVERIFY(testutil::writeAll(path(QStringLiteral("a")), "data"));
    const CliResult r = testutil::runCli(m_dir->path(),
        { QStringLiteral("decrypt"), QStringLiteral("a"), QStringLiteral("b") }, input,
        [&inputFile](QProcess &p) {
            if (!inputFile.isEmpty())
                p.setStandardInputFile(inputFile);
        });
    QCOMPARE(r.status, status);
    QCOMPARE(QFile::exists(path(QStringLiteral("b"))), status == 0);
    if (status != 0)
        QVERIFY2(r.err.contains(QStringLiteral("«стандартный ввод»: строка длиннее 65536 байт")),
            qPrintable(r.err));
}

// The key and the data on one pipe: the key line is all that reading the key takes from it.
void TestCliStreams::dataAfterTheKeyLine()
{
    const QByteArray data = testutil::pattern(100'000);
    QVERIFY(testutil::writeAll(path(QStringLiteral("plain")), data));
    const CliResult enc = testutil::runCli(m_dir->path(),
        { QStringLiteral("encrypt"), QStringLiteral("plain"), QStringLiteral("enc") });
    QCOMPARE(enc.status, 0);
    const QByteArray input = enc.out.toLatin1() + testutil::readAll(path(QStringLiteral("enc")));
    const CliResult dec = testutil::runCli(m_dir->path(),
        { QStringLiteral("decrypt"), QStringLiteral("/dev/stdin"), QStringLiteral("back") }, input);
    QCOMPARE(dec.status, 0);
    QVERIFY(testutil::readAll(path(QStringLiteral("back"))) == data);
}

// A key typed at a terminal is asked for on standard error and not shown; the terminal
// echoes again afterwards.
void TestCliStreams::keyAtATerminal()
{
    const QByteArray data = testutil::pattern(10'000);
    QVERIFY(testutil::writeAll(path(QStringLiteral("plain")), data));
    const CliResult enc = testutil::runCli(m_dir->path(),
        { QStringLiteral("encrypt"), QStringLiteral("plain"), QStringLiteral("enc") });
    QCOMPARE(enc.status, 0);
    const QByteArray key = enc.out.trimmed().toLatin1();

    const Terminal terminal;
    QVERIFY(terminal.side >= 0);
    QVERIFY(terminal.echoes());
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.setChildProcessModifier([&terminal] { ::dup2(terminal.side, STDIN_FILENO); });
    p.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("decrypt"), QStringLiteral("enc"), QStringLiteral("back") });
    QVERIFY(p.waitForStarted());
    QByteArray prompt;
    QTRY_VERIFY_WITH_TIMEOUT(
        (prompt += p.readAllStandardError()).contains(QByteArray("Ключ")), testutil::kProgramWait);
    QVERIFY(!terminal.echoes());
    QCOMPARE(::write(terminal.master, key.constData(), size_t(key.size())), key.size());
    QCOMPARE(::write(terminal.master, "\n", 1), 1);
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    QVERIFY(testutil::readAll(path(QStringLiteral("back"))) == data);
    const QByteArray shown = terminal.shown();
    QVERIFY2(!shown.contains(key), shown.constData());
    QVERIFY(terminal.echoes());

    // Ctrl+C while the key is typed gives the terminal its echo back.
    p.start();
    QVERIFY(p.waitForStarted());
    prompt.clear();
    QTRY_VERIFY_WITH_TIMEOUT(
        (prompt += p.readAllStandardError()).contains(QByteArray("Ключ")), testutil::kProgramWait);
    QVERIFY(!terminal.echoes());
    QVERIFY(testutil::signalWhenHandled(p, SIGINT));
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(p.exitCode(), 128 + SIGINT);
    QVERIFY(terminal.echoes());
}

void TestCliStreams::signalCancels_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("signal");
    const std::pair<int, const char *> signals_[]
        = { { SIGINT, "SIGINT" }, { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" } };
    for (const auto &[signal, name] : signals_)
        for (const char *stage : { "encrypting", "decrypting", "waiting for the key" })
            QTest::addRow("%s, %s", name, stage) << QString::fromLatin1(stage) << signal;
}

// A signal cancels the command as the window's cancel button does: the pass stops, and
// nothing of it is left, neither a new file, nor a temporary one, nor a partial plaintext
// over an existing file.
void TestCliStreams::signalCancels()
{
    QFETCH(QString, stage);
    QFETCH(int, signal);
    QVERIFY(testutil::writeAll(path(QStringLiteral("plain")), "data"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("out")), "old contents"));
    const QStringList before = files();
    const bool passing = stage != u"waiting for the key";
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    // The source is a pipe, so that the pass waits for the test between its blocks.
    if (stage == u"encrypting")
        p.start(QStringLiteral(VANTEREL_CLI),
            { QStringLiteral("encrypt"), QStringLiteral("/dev/stdin"), QStringLiteral("new") });
    else
        p.start(QStringLiteral(VANTEREL_CLI),
            { QStringLiteral("decrypt"),
                passing ? QStringLiteral("/dev/stdin") : QStringLiteral("plain"),
                QStringLiteral("out") });
    QVERIFY(p.waitForStarted());
    const QByteArray piece = testutil::pattern(1 << 20);
    if (stage == u"decrypting")
        p.write("123456\n");
    if (passing) {
        // All of it taken but what the pipe holds: the pass is under way.
        p.write(piece);
        QTRY_COMPARE_WITH_TIMEOUT(p.bytesToWrite(), 0, testutil::kProgramWait);
    }
    QVERIFY(testutil::signalWhenHandled(p, signal));
    if (passing)
        p.write(piece); // the block that ends the wait
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 128 + signal, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("прервано сигналом")), qPrintable(err));
    QCOMPARE(files(), before);
    QCOMPARE(testutil::readAll(path(QStringLiteral("out"))), QByteArray("old contents"));
}

// A pass that waits on a pipe that gives nothing does not see a cancel: a second signal ends
// it at once, and takes its unfinished output along.
void TestCliStreams::secondSignalEndsAtOnce()
{
    QVERIFY(testutil::writeAll(path(QStringLiteral("out")), "old contents"));
    const QStringList before = files();
    // The companion reads a pipe the test holds: the key line, then one byte of the source.
    int input[2];
    QVERIFY(::pipe2(input, O_CLOEXEC) == 0);
    const auto closeInput = qScopeGuard([&input] {
        ::close(input[0]);
        ::close(input[1]);
    });
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.setChildProcessModifier([&input] {
        if (::dup2(input[0], STDIN_FILENO) < 0)
            ::_exit(126);
    });
    p.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("decrypt"), QStringLiteral("/dev/stdin"), QStringLiteral("out") });
    QVERIFY(p.waitForStarted());
    const QByteArray written = "123456\nx";
    QCOMPARE(::write(input[1], written.constData(), size_t(written.size())), written.size());
    // The key is read byte by byte, and the source only once the output is open: a pipe
    // emptied of the byte after the key means the pass has begun and now waits on it.
    const auto unread = [&input] {
        int count = -1;
        return ::ioctl(input[1], FIONREAD, &count) == 0 ? count : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(unread(), 0, testutil::kProgramWait);
    // Two signals of different kinds, so that they never merge into one.
    QVERIFY(twoSignalsAtOnce(p, SIGTERM, SIGHUP));
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(files(), before);
    QCOMPARE(testutil::readAll(path(QStringLiteral("out"))), QByteArray("old contents"));
}

// An unpack keeps many outputs open before the members are counted. Two signals that come
// together, before the pass can see the first, end it at once, and the named temporary files
// of all of them go with it.
void TestCliStreams::secondSignalDuringUnpack()
{
#ifndef Q_OS_LINUX
    QSKIP("the pipe's size is read as Linux gives it");
#else
    // Enough members that the scan waits for room in its queue: the extraction runs ahead of
    // the count, and every file before the one that blocks stays uncommitted.
    constexpr int kMembers = 100;
    // A pipe nobody reads, among the first eight files, which may wait uncommitted before
    // the count: the extraction waits there.
    constexpr int kBlocking = 8;
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("in")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
    QStringList pack{ QStringLiteral("pack"), QStringLiteral("--key-out"), QStringLiteral("key"),
        QStringLiteral("archive") };
    QStringList unpack{ QStringLiteral("unpack"), QStringLiteral("--key-file"),
        QStringLiteral("key"), QStringLiteral("archive") };
    for (int i = 1; i <= kMembers; ++i) {
        const QString name = QString::number(i);
        QVERIFY(testutil::writeAll(path(QStringLiteral("in/") + name),
            i == kBlocking ? testutil::pattern(1 << 20) : name.toLatin1()));
        pack << QStringLiteral("in/") + name;
        unpack << QStringLiteral("out/") + name;
    }
    const CliResult packed = testutil::runCli(m_dir->path(), pack);
    QVERIFY2(packed.status == 0, qPrintable(packed.err));

    const QString fifo = path(QStringLiteral("out/%1").arg(kBlocking));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    QVERIFY(capacity > 0);

    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(VANTEREL_CLI), unpack);
    QVERIFY(p.waitForStarted());
    const auto pipeFull = [&] {
        int queued = 0;
        return ::ioctl(reader, FIONREAD, &queued) == 0 && queued == capacity;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pipeFull(), testutil::kProgramWait);
    QVERIFY(twoSignalsAtOnce(p, SIGTERM, SIGHUP));
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList{ QString::number(kBlocking) });
#endif
}

void TestCliStreams::firstSignalEndsAWaitForAPipesWriter_data()
{
    QTest::addColumn<QStringList>("args");
    const auto l = [](const char *s) { return QString::fromUtf8(s).split(u' '); };
    QTest::newRow("a source") << l("encrypt pipe out");
    QTest::newRow("a key file") << l("decrypt --key-file pipe source out");
    QTest::newRow("a member of pack") << l("pack out source pipe");
}

// A named pipe that no program writes to yet: the first signal ends the wait, as it ends a
// pass, so that `timeout` alone stops the companion.
void TestCliStreams::firstSignalEndsAWaitForAPipesWriter()
{
    QFETCH(QStringList, args);
    QVERIFY(testutil::writeAll(path(QStringLiteral("source")), "source"));
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600) == 0);
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(VANTEREL_CLI), args);
    QVERIFY(p.waitForStarted());
    QVERIFY2(testutil::signalWhenHandled(p, SIGTERM), p.readAllStandardError().constData());
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + SIGTERM);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));
}

void TestCliStreams::firstSignalEndsAReadThatWaits_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("onStandardInput");
    QTest::addColumn<int>("signal");
    const auto l = [](const char *s) { return QString::fromUtf8(s).split(u' '); };
    QTest::newRow("a source, SIGINT") << l("encrypt pipe out") << false << SIGINT;
    QTest::newRow("a source, SIGTERM") << l("encrypt pipe out") << false << SIGTERM;
    QTest::newRow("a source, SIGHUP") << l("encrypt pipe out") << false << SIGHUP;
    QTest::newRow("standard input") << l("encrypt /dev/stdin out") << true << SIGTERM;
    QTest::newRow("a member of pack") << l("pack out source pipe") << false << SIGINT;
}

// A writer that keeps its pipe open and writes nothing more: the read waits, and the first
// signal ends it at once, as it ends an open that waits; nothing is written.
void TestCliStreams::firstSignalEndsAReadThatWaits()
{
    QFETCH(QStringList, args);
    QFETCH(bool, onStandardInput);
    QFETCH(int, signal);
    QVERIFY(testutil::writeAll(path(QStringLiteral("source")), "source"));
    const QByteArray fifo = QFile::encodeName(path(QStringLiteral("pipe")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // Held open for writing (and reading, so that the open does not wait) all along.
    const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(writer >= 0);
    const auto closeWriter = qScopeGuard([writer] { ::close(writer); });
    QCOMPARE(::write(writer, "abc", 3), 3);

    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    if (onStandardInput)
        p.setStandardInputFile(path(QStringLiteral("pipe")));
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral(VANTEREL_CLI), args);
    QVERIFY(p.waitForStarted());
    const auto drained = [writer] {
        int queued = -1;
        return ::ioctl(writer, FIONREAD, &queued) == 0 && queued == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(drained(), testutil::kProgramWait);
    QVERIFY2(testutil::signalWhenHandled(p, signal), p.readAllStandardError().constData());
    // A read that looks for the cancel ends in a fraction of a second; one that does not
    // waits for the writer, which never writes again.
    QVERIFY2(p.waitForFinished(10'000), "the signal was not acted on while the read waited");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 128 + signal);
    QVERIFY(p.readAllStandardError().contains("прервано сигналом"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));
}

// Beyond `ulimit -f` a write fails with its reason; the signal the system sends is ignored.
void TestCliStreams::fileSizeLimit()
{
    QVERIFY(testutil::writeAll(path(QStringLiteral("source")), testutil::pattern(1 << 20)));
    const CliResult r = testutil::runCli(m_dir->path(),
        { QStringLiteral("encrypt"), QStringLiteral("source"), QStringLiteral("out") }, {},
        [](QProcess &p) {
            p.setChildProcessModifier([] {
                const rlimit limit{ 64 * 1024, 64 * 1024 };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        });
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("«out»: файл слишком велик")), qPrintable(r.err));
    QCOMPARE(files(), QStringList{ QStringLiteral("source") });
}

// Standard output sent to a file and named as the output is written as a stream, at its
// offset: what the shell writes before and after stays, and so does a journal's old content.
void TestCliStreams::standardOutputThatIsAFile()
{
    const QByteArray plain = testutil::pattern(300'000);
    QVERIFY(testutil::writeAll(path(QStringLiteral("source")), plain));
    const CliResult encrypted = testutil::runCli(m_dir->path(),
        { QStringLiteral("encrypt"), QStringLiteral("source"), QStringLiteral("enc") });
    QCOMPARE(encrypted.status, 0);
    QVERIFY(testutil::writeAll(path(QStringLiteral("journal")), "old\n"));
    const QString script
        = QStringLiteral("{ echo HEAD; \"$0\" decrypt enc /dev/stdout <key; echo FOOT; } >framed &&"
                         " \"$0\" decrypt enc /dev/fd/1 <key >>journal");
    QVERIFY(testutil::writeAll(path(QStringLiteral("key")), encrypted.out.toLatin1()));
    const CliResult r = testutil::runCli(m_dir->path(), {}, {}, [&](QProcess &p) {
        p.setProgram(QStringLiteral("sh"));
        p.setArguments({ QStringLiteral("-c"), script, QStringLiteral(VANTEREL_CLI) });
    });
    QCOMPARE(r.status, 0);
    QVERIFY(testutil::readAll(path(QStringLiteral("framed"))) == "HEAD\n" + plain + "FOOT\n");
    QVERIFY(testutil::readAll(path(QStringLiteral("journal"))) == "old\n" + plain);
}

// A second signal ends a pass that waits on a pipe before its output is committed: the key
// file made for that output goes with it.
void TestCliStreams::secondSignalTakesTheKeyFileAlong()
{
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("encrypt"), QStringLiteral("--key-out"), QStringLiteral("k"),
            QStringLiteral("/dev/stdin"), QStringLiteral("out") });
    QVERIFY(p.waitForStarted());
    p.write("some bytes, then nothing more");
    // The pass waits on the pipe once the key file is there and every thread sleeps (what
    // /proc tells of a program that may not be inspected closer).
    const auto waitsOnThePipe = [&] {
        if (!QFileInfo::exists(path(QStringLiteral("k"))))
            return false;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(p.processId()));
        const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &id : ids) {
            const QByteArray stat = testutil::readAll(tasks.filePath(id + QStringLiteral("/stat")));
            const qsizetype end = stat.lastIndexOf(')');
            if (end < 0 || stat.mid(end + 2, 1) != "S")
                return false;
        }
        return !ids.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(waitsOnThePipe(), testutil::kProgramWait);
    QVERIFY(twoSignalsAtOnce(p, SIGTERM, SIGHUP));
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(files(), QStringList());
}

QTEST_GUILESS_MAIN(TestCliStreams)
#include "tst_clistreams.moc"
