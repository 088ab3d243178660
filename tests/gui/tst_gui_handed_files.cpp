// Files handed to the program: from its command line, and by a later start to the program
// already running.

#include "app/handedfilequeue.h"
#include "app/handedfiles.h"
#include "app/handover.h"
#include "app/unit1.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "testutil.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

using namespace vanterel::gui;

class TestGuiHandedFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startWithFile_data();
    void startWithFile();
    void refusedArguments_data();
    void refusedArguments();
    void severalFilesOneAtATime();
    void leavingDropsTheRest();
    void laterStartsShareOneNote();
    void laterStartHandsOverDuringAPass();
    void messages_data();
    void messages();
    void senders_data();
    void senders();
    void tooManyFilesForOneStart();
#ifndef Q_OS_WIN
    void lockHeldAgainstOtherStarts();
#endif

private:
    QString file(const char *name) const
    {
        return m_fx->path(QString::fromUtf8(name));
    }
    // A handed file as the program holds and shows it: in the system's own separators.
    QString shown(const char *name) const
    {
        return QDir::toNativeSeparators(file(name));
    }
    QList<HandedFile> handed(const QString &programName, const QStringList &arguments);

    std::unique_ptr<GuiFixture> m_fx;
    std::unique_ptr<HandedFileQueue> m_queue;
    QStringList m_refusals;
};

void TestGuiHandedFiles::init()
{
    m_fx = std::make_unique<GuiFixture>();
    m_queue = std::make_unique<HandedFileQueue>(
        HandedFileQueue::Windows{ [] { return Form7.get(); }, [] { return Form8.get(); }, Form1 });
    m_refusals.clear();
    QVERIFY(testutil::writeAll(file("report.txt"), "report"));
    QVERIFY(testutil::writeAll(file("notes.txt"), "notes"));
    QVERIFY(testutil::writeAll(file("report.txt.enc"), "tqnsvz"));
}

void TestGuiHandedFiles::cleanup()
{
    m_queue.reset();
    m_fx.reset();
}

QList<HandedFile> TestGuiHandedFiles::handed(
    const QString &programName, const QStringList &arguments)
{
    return handedFiles({ programName, arguments, {} }, m_refusals);
}

void TestGuiHandedFiles::startWithFile_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("next"); // the box the user fills next, below the source
    // The name the program was started by chooses the window; otherwise the file's name.
    QTest::newRow("encrypt") << "/usr/bin/vanterel-encrypt"
                             << "report.txt.enc"
                             << "Form7"
                             << "Edit4";
    QTest::newRow("decrypt") << "vanterel-decrypt"
                             << "report.txt"
                             << "Form8"
                             << "Edit3";
    QTest::newRow("plain file") << "vanterel"
                                << "report.txt"
                                << "Form7"
                                << "Edit4";
    QTest::newRow("encrypted file") << "vanterel"
                                    << "report.txt.enc"
                                    << "Form8"
                                    << "Edit3";
}

void TestGuiHandedFiles::startWithFile()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QString, window);
    QFETCH(QString, next);
    // Named relative to the current folder, as from a command line.
    const QList<HandedFile> files = handed(program, { argument });
    QCOMPARE(m_refusals, QStringList());
    m_queue->add(files);
    QWidget *form = windowNamed(window);
    QVERIFY(form);
    QVERIFY(form->isVisible() && !Form1->isVisible());
    QVERIFY(visible(form, "Edit1") && !visible(form, "Edit2")); // the gate, as always
    QVERIFY(unlock(form));
    QCOMPARE(text(form, "Edit2"), QDir::toNativeSeparators(m_fx->path(argument)));
    // Crypt file: the destination; Uncrypt file: the key, shown between source and destination.
    QCOMPARE(form->focusWidget(), edit(form, next.toUtf8().constData()));
    QCOMPARE(text(form, "Edit6"), QStringLiteral("Файл получен"));
    QVERIFY(visible(form, "Button3")); // nothing starts by itself
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiHandedFiles::refusedArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.txt"
                             << "нет";
    QTest::newRow("an option's look") << "-reverse"
                                      << "нет";
    QTest::newRow("folder") << "."
                            << "это папка";
    QTest::newRow("empty") << ""
                           << "пустым именем";
#ifdef Q_OS_WIN
    // A device's name, which opens the device in any folder.
    QTest::newRow("device") << "NUL"
                            << "не обычный файл";
#else
    QTest::newRow("pipe") << "pipe"
                          << "не обычный файл";
#endif
}

void TestGuiHandedFiles::refusedArguments()
{
    QFETCH(QString, argument);
    QFETCH(QString, reason);
#ifndef Q_OS_WIN
    if (argument == u"pipe" && ::mkfifo(QFile::encodeName(file("pipe")).constData(), 0600) != 0)
        QSKIP("no named pipes here");
#endif
    const QList<HandedFile> files
        = handed(QStringLiteral("vanterel"), { argument, u"notes.txt"_s });
    // The others still go in.
    QCOMPARE(files, QList<HandedFile>({ { FileWindow::CryptFile, shown("notes.txt") } }));
    QCOMPARE(m_refusals.size(), 1);
    QVERIFY2(m_refusals[0].contains(reason), qPrintable(m_refusals[0]));
    if (!argument.isEmpty())
        QVERIFY2(m_refusals[0].contains(u"«" + m_fx->path(argument) + u"»")
                || m_refusals[0].contains(u"«" + QDir::toNativeSeparators(m_fx->path(argument))),
            qPrintable(m_refusals[0]));
}

void TestGuiHandedFiles::severalFilesOneAtATime()
{
    m_queue->add(handed(QStringLiteral("vanterel-encrypt"), { u"report.txt"_s, u"notes.txt"_s }));
    QVERIFY(unlock(Form7));
    QCOMPARE(text(Form7, "Edit2"), shown("report.txt"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Файл 1 из 2"));
    QCOMPARE(m_queue->waiting(), 1);
    type(Form7, "Edit4", file("report.enc"));
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(visible(Form7, "Edit5")); // the key, shown once: the next file waits for it
    QTest::qWait(500);
    QCOMPARE(text(Form7, "Edit2"), shown("report.txt"));
    QVERIFY(click(Form7, "Button4"));
    QTRY_COMPARE(text(Form7, "Edit2"), shown("notes.txt"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Файл 2 из 2"));
    QCOMPARE(text(Form7, "Edit4"), QString()); // the last file's destination is not this one's
    QCOMPARE(Form7->focusWidget(), edit(Form7, "Edit4"));
    QCOMPARE(m_queue->waiting(), 0);
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiHandedFiles::leavingDropsTheRest()
{
    m_queue->add(handed(QStringLiteral("vanterel"), { u"report.txt"_s, u"notes.txt"_s }));
    QVERIFY(Form7->isVisible());
    QVERIFY(click(Form7, "Button2")); // "Назад" before the first file's pass
    QVERIFY(Form1->isVisible());
    QTest::qWait(500);
    QVERIFY(!Form7->isVisible());
    QCOMPARE(m_queue->waiting(), 0);

    // A file for a window while another is open waits until the user is back in the menu.
    QVERIFY(click(Form1, "Button2"));
    m_queue->add(handed(QStringLiteral("vanterel"), { u"notes.txt"_s }));
    QTest::qWait(500);
    QVERIFY(Form8->isVisible() && !Form7->isVisible());
    QCOMPARE(m_queue->waiting(), 1);
    // The user is told why, by a note that waits for nobody.
    const auto *note = Form8->findChild<QMessageBox *>(u"WaitingFileNote"_s);
    QVERIFY(note && note->isVisible() && !note->isModal());
    QVERIFY2(
        note->text().contains(shown("notes.txt")) && note->text().contains(u"«Расшифровать файл»"),
        qPrintable(note->text()));
    QVERIFY(click(Form8, "Button2"));
    QTRY_VERIFY(Form7->isVisible());
    QVERIFY(unlock(Form7));
    QCOMPARE(text(Form7, "Edit2"), shown("notes.txt"));

    // Leaving it drops only the files for that window: the one for the other opens next.
    m_queue->add(handed(u"vanterel"_s, { u"report.txt.enc"_s }));
    QVERIFY(click(Form7, "Button2"));
    QTRY_VERIFY(Form8->isVisible());
    QCOMPARE(text(Form8, "Edit2"), shown("report.txt.enc"));
}

// Four files chosen together start four programs: the first opens its window, the other three
// are handed over one by one. One note tells what they wait for, kept true as the user goes
// on, and the status counts all four.
void TestGuiHandedFiles::laterStartsShareOneNote()
{
    QVERIFY(testutil::writeAll(file("third.txt"), "3"));
    QVERIFY(testutil::writeAll(file("fourth.txt"), "4"));
    m_queue->add(handed(u"vanterel"_s, { u"report.txt"_s }));
    for (const char *later : { "notes.txt", "third.txt", "fourth.txt" })
        m_queue->add(handed(u"vanterel"_s, { QString::fromUtf8(later) }));
    const auto notes = [] {
        QList<QMessageBox *> shown;
        for (QMessageBox *box : Form7->findChildren<QMessageBox *>(u"WaitingFileNote"_s))
            if (box->isVisible())
                shown.append(box);
        return shown;
    };
    const auto noteSays = [&](const QString &words) {
        const QList<QMessageBox *> shown = notes();
        return shown.size() == 1 && shown[0]->text().contains(words);
    };
    QCOMPARE(notes().size(), 1);
    const QString said = notes()[0]->text();
    QVERIFY2(said.startsWith(u"Файлов ждёт: 3. Первый из них, «" + shown("notes.txt")
                 + u"», откроется в окне «Зашифровать файл», "),
        qPrintable(said));
    // At the gate the files wait for the password and the file already in; nothing runs.
    QVERIFY2(said.contains(u"когда вы введёте в нём пароль и зашифруете файл, уже открытый в нём"),
        qPrintable(said));
    QVERIFY2(!said.contains(u"закончится"), qPrintable(said));
    QVERIFY2(said.contains(u"«Назад» в окне «Зашифровать файл» отменит все ждущие файлы"),
        qPrintable(said));

    QVERIFY(unlock(Form7));
    QCOMPARE(text(Form7, "Edit6"), u"Файл 1 из 4"_s);
    QTRY_VERIFY(noteSays(u"когда вы зашифруете файл, уже открытый в нём"_s));
    type(Form7, "Edit4", file("report.enc"));
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(visible(Form7, "Edit5"));
    QTRY_VERIFY2(
        noteSays(u"«Зашифровать файл»: нажмите «Ok» рядом с ключом, когда сохраните его;"_s),
        qPrintable(notes().value(0) ? notes()[0]->text() : u"-"_s));
    QVERIFY(click(Form7, "Button4"));
    QTRY_COMPARE(text(Form7, "Edit2"), shown("notes.txt"));
    QCOMPARE(text(Form7, "Edit6"), u"Файл 2 из 4"_s);
    QTRY_VERIFY(noteSays(u"Файлов ждёт: 2. Первый из них, «"_s + shown("third.txt")));

    // "Назад" drops them, as the note said, and the note goes with them.
    QVERIFY(click(Form7, "Button2"));
    QTRY_COMPARE(m_queue->waiting(), 0);
    QTRY_COMPARE(notes().size(), 0);
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiHandedFiles::laterStartHandsOverDuringAPass()
{
#ifndef VANTEREL_PROGRAM
    QSKIP("the program is not built");
#else
    QTemporaryDir runtime; // the session's private folder
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_RUNTIME_DIR"); });
    StartRole role
        = handOverOrRun({}, [this](const QList<HandedFile> &later) { m_queue->add(later); });
    QVERIFY(!role.handedOver && role.running);

    // The later start is named for decrypting: a symbolic link, as the launcher makes, or on
    // Windows a copy, as the installer makes.
#ifdef Q_OS_WIN
    // The program is built beside the tests.
    const QString decrypt = file("vanterel-decrypt.exe");
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + u'/'
            + QFileInfo(QStringLiteral(VANTEREL_PROGRAM)).fileName(),
        decrypt));
#else
    const QString decrypt = file("vanterel-decrypt");
    if (!QFile::link(QStringLiteral(VANTEREL_PROGRAM), decrypt))
        QSKIP("no symbolic links here");
#endif
    QVERIFY(testutil::writeAll(file("big"), testutil::pattern(8 * 1024 * 1024)));
    QVERIFY(click(Form1, "Button2"));
    QVERIFY(unlock(Form8));
    type(Form8, "Edit2", file("big"));
    type(Form8, "Edit4", file("big.dec"));
    type(Form8, "Edit3", QStringLiteral("123"));
    int exitCode = -1;
    QString during;
    const auto ran = duringNextPass(Form8, [&] {
        QProcess later;
        later.setWorkingDirectory(m_fx->dir());
        QEventLoop loop; // the running program answers from inside its pass
        connect(&later, &QProcess::finished, &loop, &QEventLoop::quit);
        later.start(decrypt, { u"report.txt"_s });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        exitCode = later.state() == QProcess::NotRunning ? later.exitCode() : -2;
        if (later.state() != QProcess::NotRunning)
            later.kill();
        later.waitForFinished();
        during = text(Form8, "Edit2");
        return true;
    });
    QVERIFY(click(Form8, "Button3"));
    QVERIFY(*ran);
    QCOMPARE(exitCode, 0); // handed over and ended: no second program, no second gate
    QCOMPARE(during, file("big")); // the running pass was left alone
    QCOMPARE(testutil::readAll(file("big.dec")).size(), 8 * 1024 * 1024);
    QTRY_COMPARE(text(Form8, "Edit2"), shown("report.txt"));
    QCOMPARE(text(Form8, "Edit6"), QStringLiteral("Файл получен"));
    QCOMPARE(Form8->focusWidget(), edit(Form8, "Edit4"));
    QCOMPARE(m_fx->errors, QStringList());
#endif
}

namespace {

const QList<HandedFile> kOneFile{ { FileWindow::UncryptFile, QDir::rootPath() + u"report.txt"_s } };

// A full path of `bytes` bytes.
QString pathOfSize(qsizetype bytes)
{
    return QDir::rootPath() + QString(bytes - QDir::rootPath().size(), u'a');
}

// Files whose message is exactly `size` bytes, no path longer than the limit.
QList<HandedFile> filesFilling(qsizetype size)
{
    const qsizetype header = handOverMessage({}).size();
    const qsizetype perFile
        = handOverMessage({ { FileWindow::CryptFile, pathOfSize(4) } }).size() - header - 4;
    QList<HandedFile> files;
    for (qsizetype left = size - header; left > 0;) {
        const qsizetype path = std::min(kMaxHandOverPath, left - perFile);
        files.append({ FileWindow::CryptFile, pathOfSize(path) });
        left -= perFile + path;
    }
    return files;
}

// A message as a start sends it: its length first.
QByteArray framed(const QByteArray &message, qsizetype declared)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << quint32(declared);
    return bytes + message;
}

} // namespace

void TestGuiHandedFiles::messages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("accepted");
    const QByteArray good = handOverMessage(kOneFile);
    QTest::newRow("whole") << good << true;
    QTest::newRow("cut short") << good.chopped(1) << false;
    QTest::newRow("extra byte") << good + 'x' << false;
    QByteArray window = good;
    window[20] = 7; // after the 16 bytes of the mark and the count
    QTest::newRow("no such window") << window << false;
    QTest::newRow("relative path")
        << handOverMessage({ { FileWindow::CryptFile, QStringLiteral("report.txt") } }) << false;
    QByteArray count = good;
    count[19] = 100;
    QTest::newRow("count beyond the message") << count << false;
    QTest::newRow("not a message") << QByteArray("/etc/passwd") << false;

    // The limits, each on its own: a message as large as allowed, of paths as long as allowed,
    // and one byte more of either.
    const auto path = [](qsizetype bytes) {
        return handOverMessage({ { FileWindow::CryptFile, pathOfSize(bytes) } });
    };
    QTest::newRow("longest path") << path(kMaxHandOverPath) << true;
    QTest::newRow("path a byte too long") << path(kMaxHandOverPath + 1) << false;
    QTest::newRow("largest message") << handOverMessage(filesFilling(kMaxHandOverMessage)) << true;
    QTest::newRow("message a byte too large")
        << handOverMessage(filesFilling(kMaxHandOverMessage + 1)) << false;
}

void TestGuiHandedFiles::messages()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, accepted);
    const auto files = readHandOverMessage(message);
    QCOMPARE(bool(files), accepted);
    if (files)
        QCOMPARE(handOverMessage(*files), message); // every file, exactly as sent
    if (QTest::currentDataTag() == QByteArrayView("whole"))
        QCOMPARE(*files, kOneFile);
}

void TestGuiHandedFiles::senders_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("taken");
    const QByteArray good = handOverMessage(kOneFile);
    const QByteArray largest = handOverMessage(filesFilling(kMaxHandOverMessage));
    QTest::newRow("a message") << framed(good, good.size()) << true;
    QTest::newRow("the largest message") << framed(largest, largest.size()) << true;
    // Cut off as soon as the length is read, not once the sender's time is up.
    QTest::newRow("length beyond the limit") << framed({}, kMaxHandOverMessage + 1) << false;
    QTest::newRow("more than its length") << framed(good + 'x', good.size()) << false;
    QTest::newRow("not a message") << framed("/etc/passwd", 11) << false;
}

void TestGuiHandedFiles::senders()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, taken);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY2(server->listen(file("running")), qPrintable(server->errorString()));
    std::optional<QList<HandedFile>> received;
    RunningProgram running(
        std::move(server), [&received](const QList<HandedFile> &files) { received = files; });

    QLocalSocket sender;
    sender.connectToServer(file("running"));
    QVERIFY(sender.waitForConnected(5000));
    QElapsedTimer clock;
    clock.start();
    sender.write(sent);
    if (taken) {
        QTRY_VERIFY_WITH_TIMEOUT(
            sender.bytesAvailable() > 0 || sender.state() == QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(sender.read(1), QByteArray(1, '\1'));
        QTRY_VERIFY(received); // handed on once the socket's handler has returned
        QCOMPARE(framed(handOverMessage(*received), handOverMessage(*received).size()), sent);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            sender.state() == QLocalSocket::UnconnectedState, 2 * kHandOverSenderMs);
        QVERIFY2(clock.elapsed() < kHandOverSenderMs / 2,
            qPrintable(u"cut off after %1 ms"_s.arg(clock.elapsed())));
        QVERIFY(!received);
    }
}

void TestGuiHandedFiles::tooManyFilesForOneStart()
{
    const HandOverPlace place{ file("running"), file("running.lock") };
    StartRole role = handOverOrRun(
        {}, [](const QList<HandedFile> &) {}, place);
    QVERIFY(!role.handedOver && role.running);
    // Refused before anything is sent: the running program would refuse it too.
    const QString reason = testutil::errorOf(
        [&place] { handOverOrRun(filesFilling(kMaxHandOverMessage + 1), {}, place); });
    QVERIFY2(reason.contains(u"слишком много"), qPrintable(reason));
}

#ifndef Q_OS_WIN
namespace {

// Whether another process can take the lock on `path` now, as a start does: 0 it can, 1 it
// cannot, 2 the file does not open.
int otherProcessLocks(const QByteArray &path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        struct flock whole { };
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ::_exit(fd < 0 ? 2 : ::fcntl(fd, F_SETLK, &whole) == 0 ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// One start at a time decides whether to hand over: the lock keeps the others out until it
// is let go (by a start that runs, once it listens), and a start that ended leaves nothing
// that keeps out the next one.
void TestGuiHandedFiles::lockHeldAgainstOtherStarts()
{
    const QByteArray path = QFile::encodeName(file("running.lock"));
    std::unique_ptr<HandOverLock> lock = lockHandOver(file("running.lock"), 0);
    QVERIFY(lock);
    QCOMPARE(otherProcessLocks(path), 1);
    lock.reset();
    QCOMPARE(otherProcessLocks(path), 0);
    // Private to the user, as the folder it lies in.
    struct stat st { };
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(st.st_mode & 077u, 0u);
    // A start that listens later holds the lock until it listens, and is reached from then on.
    const HandOverPlace place{ file("running"), file("running.lock"), true };
    StartRole role = handOverOrRun(
        {}, [](const QList<HandedFile> &) {}, place, true);
    QVERIFY(!role.handedOver && role.running);
    QVERIFY(!QFile::exists(file("running")));
    QCOMPARE(otherProcessLocks(path), 1);
    QVERIFY(role.running->listen());
    QCOMPARE(otherProcessLocks(path), 0);
    QLocalSocket later;
    later.connectToServer(file("running"));
    QVERIFY(later.waitForConnected(5000));
    // A name that leads elsewhere is not followed.
    const QString elsewhere = file("elsewhere.lock");
    QVERIFY(QFile::link(file("target"), elsewhere));
    QVERIFY(!lockHandOver(elsewhere, 0));
    QVERIFY(!QFile::exists(file("target")));
}
#endif

QTEST_MAIN(TestGuiHandedFiles)
#include "tst_gui_handed_files.moc"
