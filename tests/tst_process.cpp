// How the programs set up their process: no core dumps, which would hold the key.

#include "cliprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

class TestProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coreDumpsOff_data();
    void coreDumpsOff();
    void refusedFileOnStandardError();
};

namespace {

#ifdef Q_OS_LINUX
// The soft limit of a running process's core size, as the system lists it.
QString coreLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression line(
        QStringLiteral("^Max core file size +(\\S+)"), QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(limits.readAll())).captured(1);
}
#endif

} // namespace

void TestProcess::coreDumpsOff_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // The companion waits for the key on its standard input, the program on its menu.
    QTest::newRow("companion") << QStringLiteral(VANTEREL_CLI)
                               << QStringList{ QStringLiteral("decrypt"), QStringLiteral("a"),
                                      QStringLiteral("b") };
#ifdef VANTEREL_GUI
    QTest::newRow("program") << QStringLiteral(VANTEREL_GUI) << QStringList();
#endif
}

void TestProcess::coreDumpsOff()
{
#ifndef Q_OS_LINUX
    QSKIP("the test reads what the Linux kernel shows of a process");
#else
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // As root the program runs as nobody, who may not enter the folders of the build (a
    // checkout in root's home): a copy in a folder that anyone may enter runs there instead.
    // Both programs need no library of the build.
    QTemporaryDir copies;
    if (::getuid() == 0) {
        const QString copy = copies.filePath(QFileInfo(program).fileName());
        QVERIFY(copies.isValid() && QFile::copy(program, copy));
        QVERIFY(QFile::setPermissions(copies.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadOther | QFileDevice::ExeOther));
        program = copy;
    }
    QProcess p;
    if (::getuid() == 0)
        p.setWorkingDirectory(copies.path());
    // The program starts allowed to dump as much as the system lets it. The files that show a
    // process that may not be dumped are owned by root; as root the test runs the program as
    // another user to tell the two apart.
    p.setChildProcessModifier([] {
        rlimit core{};
        if (::getrlimit(RLIMIT_CORE, &core) != 0 || (core.rlim_cur = core.rlim_max) == 0
            || ::setrlimit(RLIMIT_CORE, &core) != 0)
            ::_exit(126);
        if (::getuid() == 0) {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(127);
        }
    });
    p.start(program, arguments);
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    const auto stop = qScopeGuard([&] {
        p.kill();
        p.waitForFinished();
    });
    const qint64 pid = p.processId();
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    QTRY_COMPARE_WITH_TIMEOUT(coreLimit(pid), QStringLiteral("0"), testutil::kProgramWait);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(status).ownerId(), 0u, testutil::kProgramWait);
    QCOMPARE(p.state(), QProcess::Running);
#endif
}

// A file the program cannot take: the reason is shown in the dialog and, for whoever started
// it from a terminal, on standard error, while the dialog waits.
void TestProcess::refusedFileOnStandardError()
{
#ifndef VANTEREL_GUI
    QSKIP("the desktop program is not built");
#else
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString missing = home.filePath(QStringLiteral("missing.txt"));
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("APPDATA"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(VANTEREL_GUI), { missing });
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    const auto stop = qScopeGuard([&] {
        p.kill();
        p.waitForFinished();
    });
    // The toolkit may say things of its own on the same stream.
    QByteArray said;
    const auto refusal = [&] {
        said += p.readAllStandardError();
        const QStringList lines = QString::fromLocal8Bit(said).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].startsWith(u"vanterel: "))
                return lines[i];
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!refusal().isEmpty(), testutil::kProgramWait);
    // The name alone: Windows may spell the folder of temporary files otherwise than asked.
    QVERIFY2(refusal().contains(u"missing.txt"), qPrintable(refusal()));
    QCOMPARE(p.state(), QProcess::Running); // the dialog waits for an answer
#endif
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
