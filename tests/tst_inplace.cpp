// An existing file that the result is copied into, because a rename would lose something (a
// second hard link): it is wholly old or wholly new whatever happens, a full disk (on real
// file systems, mounted from loop images when the tests run as root), a second signal in the
// middle of the copy, a link added while the pass runs or another commit into the same file.

#include "base/error.h"
#include "cipher/shifttable.h"
#include "cliprocess.h"
#include "filecrypt/filecrypt.h"
#include "fileio/outputfile.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <utility>

using namespace vanterel;
using testutil::errorOf;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool link(const QString &from, const QString &to)
{
    return ::link(native(from).constData(), native(to).constData()) == 0;
}

// Holds both kinds of advisory lock on the open file, whole-file (flock) and POSIX record
// locks, shared: either back end's commit has to wait for them.
bool holdLocks(int fd)
{
    struct flock record { };
    record.l_type = F_RDLCK;
    record.l_whence = SEEK_SET;
    return ::flock(fd, LOCK_SH) == 0 && ::fcntl(fd, F_SETLK, &record) == 0;
}

ino_t inodeOf(const QString &path)
{
    struct stat st { };
    ::stat(native(path).constData(), &st);
    return st.st_ino;
}

// Writes a file that leaves `bytes` free on the file system of `folder`.
bool leaveFree(const QString &folder, qint64 bytes)
{
    ::sync();
    struct statvfs fs { };
    if (::statvfs(native(folder).constData(), &fs) != 0)
        return false;
    qint64 fill = qint64(fs.f_bavail) * qint64(fs.f_frsize) - bytes;
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk = testutil::pattern(kMiB, 3);
    for (; fill > 0; fill -= chunk.size())
        if (filler.write(chunk.left(qMin(fill, chunk.size()))) < 0)
            return false;
    return filler.flush() && ::fsync(filler.handle()) == 0;
}

const ShiftTable kEncrypt(QByteArray("1234"), Direction::Encrypt);

// A process that holds shared locks of both kinds on a file until it goes: as another user
// (nobody) who may only read the file when the test runs as root, else as this one.
class LockHolder {
public:
    explicit LockHolder(const QString &path)
    {
        const QByteArray name = native(path); // nothing is allocated after the fork
        int ready[2], release[2];
        // Not inherited by the programs the test starts, which would keep the holder waiting.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const bool asNobody
                = ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
            const int fd = asNobody ? ::open(name.constData(), O_RDONLY | O_CLOEXEC) : -1;
            char held = fd >= 0 && holdLocks(fd) ? 1 : 0;
            if (::write(ready[1], &held, 1) == 1)
                while (::read(release[0], &held, 1) > 0) { } // until the test lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char held = 0;
        m_held = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { letGo(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool isHolding() const { return m_held; }
    void letGo()
    {
        if (m_release >= 0)
            ::close(std::exchange(m_release, -1));
        if (m_pid > 0)
            ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

} // namespace

class TestInPlace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void fullDisk_data();
    void fullDisk();
    void linkAddedDuringThePass();
    void commitWaitsForAnotherCommit();
    void lockHeldByAnotherUser_data();
    void lockHeldByAnotherUser();
    void secondSignalWaitsForTheCopy();
    void killedCopyIsPutBackByTheNextRun();

private:
    QString here(const QString &name) const { return m_work->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestInPlace::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
}

void TestInPlace::fullDisk_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("imageMiB");
    QTest::addColumn<int>("oldMiB");
    QTest::addColumn<int>("newMiB");
    QTest::addColumn<int>("freeMiB"); // before the pass
    QTest::addColumn<bool>("fits");
    // ext2 reserves no space ahead (no fallocate); btrfs writes every block anew, so a
    // reservation over blocks the file has reserves nothing.
    QTest::newRow("ext2, grows, no room") << "ext2" << 96 << 5 << 20 << 25 << false;
    QTest::newRow("ext2, grows, room") << "ext2" << 96 << 5 << 20 << 60 << true;
    QTest::newRow("ext4, grows, no room") << "ext4" << 96 << 5 << 20 << 25 << false;
    QTest::newRow("btrfs, same size, no room") << "btrfs" << 384 << 60 << 60 << 70 << false;
    QTest::newRow("btrfs, same size, room") << "btrfs" << 384 << 60 << 60 << 200 << true;
    QTest::newRow("tmpfs, grows, no room") << "tmpfs" << 96 << 5 << 20 << 25 << false;
}

void TestInPlace::fullDisk()
{
    QFETCH(QString, type);
    QFETCH(int, imageMiB);
    QFETCH(int, oldMiB);
    QFETCH(int, newMiB);
    QFETCH(int, freeMiB);
    QFETCH(bool, fits);
    std::unique_ptr<testutil::LoopMount> loop;
    std::unique_ptr<testutil::TmpfsMount> tmpfs;
    QString folder;
    if (type == u"tmpfs") {
        tmpfs = std::make_unique<testutil::TmpfsMount>(QStringLiteral("size=%1M").arg(imageMiB));
        if (!tmpfs->isMounted())
            QSKIP("a tmpfs is mounted only when the test runs as root");
        folder = tmpfs->path();
    } else {
        loop = std::make_unique<testutil::LoopMount>(type, imageMiB);
        if (!loop->isMounted())
            QSKIP(qPrintable(loop->whyNot()));
        folder = loop->path();
    }
    const QString dest = folder + QStringLiteral("/dest");
    const QString other = folder + QStringLiteral("/other name");
    const QByteArray old = testutil::pattern(oldMiB * kMiB, 1);
    QVERIFY(testutil::writeAll(dest, old));
    QVERIFY(link(dest, other));
    QVERIFY(testutil::writeAll(here(QStringLiteral("source")), testutil::pattern(newMiB * kMiB)));
    QVERIFY(leaveFree(folder, freeMiB * kMiB));
    const QStringList before = QDir(folder).entryList(QDir::Files);

    const QString error = errorOf([&] {
        FileTransform job(here(QStringLiteral("source")), dest);
        job.open();
        job.run(kEncrypt);
    });

    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
    if (fits) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        FileTransform expected(here(QStringLiteral("source")), here(QStringLiteral("expected")));
        expected.open();
        expected.run(kEncrypt);
        QVERIFY(testutil::readAll(other) == testutil::readAll(here(QStringLiteral("expected"))));
    } else {
        QVERIFY2(error.contains(QStringLiteral("«")) && error.contains(QStringLiteral("нет места")),
            qPrintable(error));
        QVERIFY(testutil::readAll(other) == old);
    }
    QCOMPARE(inodeOf(dest), inodeOf(other));
}

// The choice between a rename and a copy in place is made on the file as it is at the end.
void TestInPlace::linkAddedDuringThePass()
{
    const QString dest = here(QStringLiteral("dest"));
    QVERIFY(testutil::writeAll(dest, "old contents"));
    OutputFile out(dest);
    out.open(QStringLiteral("Не удалось сохранить файл"));
    QCOMPARE(out.device().write("new contents"), 12);
    QVERIFY(link(dest, here(QStringLiteral("added"))));
    out.commit(QStringLiteral("Не удалось сохранить файл"));
    QCOMPARE(testutil::readAll(here(QStringLiteral("added"))), QByteArray("new contents"));
    QCOMPARE(inodeOf(dest), inodeOf(here(QStringLiteral("added"))));
}

// Another commit into the same file holds its lock: this one waits for it, and then writes.
void TestInPlace::commitWaitsForAnotherCommit()
{
    const QString dest = here(QStringLiteral("dest"));
    QVERIFY(testutil::writeAll(dest, "old contents"));
    QVERIFY(link(dest, here(QStringLiteral("other name"))));
    QVERIFY(testutil::writeAll(here(QStringLiteral("source")), testutil::pattern(100'000)));
    const int held = ::open(native(dest).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0 && holdLocks(held));

    QProcess p;
    p.setWorkingDirectory(m_work->path());
    p.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("encrypt"), QStringLiteral("source"), QStringLiteral("dest") });
    // The key is printed before the commit; the commit then waits.
    QTRY_VERIFY_WITH_TIMEOUT(
        p.bytesAvailable() > 0 || p.state() != QProcess::Running, testutil::kProgramWait);
    QTest::qWait(500);
    const bool waited = p.state() == QProcess::Running;
    const QByteArray during = testutil::readAll(dest);
    ::close(held);
    QVERIFY(waited);
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(during, QByteArray("old contents"));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(testutil::readAll(here(QStringLiteral("other name"))).size(), 100'000);
}

void TestInPlace::lockHeldByAnotherUser_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("renamed over") << false;
    QTest::newRow("copied in place") << true;
}

// Another user who may only read the file holds a lock on it and never lets go. A rename does
// not wait for it at all; a copy in place waits a few seconds, then refuses, and the file is as
// it was.
void TestInPlace::lockHeldByAnotherUser()
{
    QFETCH(bool, inPlace);
    if (!inPlace && testutil::kPortableFileLayer)
        QSKIP("the portable back end copies into every existing file");
    if (::geteuid() != 0)
        qInfo("not root: the lock is held by another process of this user");
    QVERIFY(::chmod(native(m_work->path()).constData(), 0755) == 0);
    const QString dest = here(QStringLiteral("dest"));
    QVERIFY(testutil::writeAll(dest, "old contents"));
    QVERIFY(::chmod(native(dest).constData(), 0644) == 0);
    if (inPlace)
        QVERIFY(link(dest, here(QStringLiteral("other name"))));
    QVERIFY(testutil::writeAll(here(QStringLiteral("source")), testutil::pattern(100'000)));
    const ino_t before = inodeOf(dest);
    LockHolder holder(dest);
    QVERIFY(holder.isHolding());

    QProcess p;
    p.setWorkingDirectory(m_work->path());
    QElapsedTimer took;
    took.start();
    p.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("encrypt"), QStringLiteral("source"), QStringLiteral("dest") });
    // A commit that waits for ever is let go after a while, so that the test fails, not hangs.
    const bool ended = p.waitForFinished(15'000);
    const qint64 waited = took.elapsed();
    const QByteArray during = testutil::readAll(dest);
    holder.letGo();
    QVERIFY(ended || p.waitForFinished(testutil::kProgramWait));
    QVERIFY2(ended, "the commit waited for the lock without end");
    const QString error = QString::fromUtf8(p.readAllStandardError());
    if (inPlace) {
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(error.contains(QStringLiteral("«dest»: файл занят другой программой")),
            qPrintable(error));
        QVERIFY2(waited >= 2000, qPrintable(QString::number(waited)));
        QCOMPARE(during, QByteArray("old contents"));
        QCOMPARE(testutil::readAll(here(QStringLiteral("other name"))), QByteArray("old contents"));
        QCOMPARE(inodeOf(dest), before);
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{
                QStringLiteral("dest"), QStringLiteral("other name"), QStringLiteral("source") }));
    } else {
        QVERIFY2(p.exitCode() == 0, qPrintable(error));
        QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
        QCOMPARE(during.size(), 100'000);
    }
}

namespace {

// Makes "dest" in `folder`, holding `old`, with a second link "other name", and starts the
// companion encrypting a 128 MiB source into it; returns once the copy into it has begun (its
// first bytes changed).
bool startCopyInto(QProcess &p, const QString &folder, const QByteArray &old)
{
    const QString dest = folder + QStringLiteral("/dest");
    if (!testutil::writeAll(dest, old) || !link(dest, folder + QStringLiteral("/other name"))
        || !testutil::writeAll(folder + QStringLiteral("/source"), testutil::pattern(128 * kMiB)))
        return false;
    const int watch = ::open(native(dest).constData(), O_RDONLY | O_CLOEXEC);
    if (watch < 0)
        return false;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("encrypt"), QStringLiteral("source"), QStringLiteral("dest") });
    p.waitForStarted();
    char first[4096];
    const QByteArray oldStart = old.left(sizeof first);
    bool copying = false;
    // Watched closely, as the copy is soon over; the events let QProcess see the program end.
    const QDeadlineTimer deadline(testutil::kProgramWait);
    while (!copying && p.state() == QProcess::Running && !deadline.hasExpired()) {
        copying = ::pread(watch, first, sizeof first, 0) == qint64(sizeof first)
            && QByteArray(first, sizeof first) != oldStart;
        if (!copying) {
            QCoreApplication::processEvents();
            ::usleep(200);
        }
    }
    ::close(watch);
    return copying;
}

} // namespace

// Two signals while the result is copied into the file: the copy is finished before the
// program ends, so the file is wholly new and opens with the key printed.
void TestInPlace::secondSignalWaitsForTheCopy()
{
    const QString dest = here(QStringLiteral("dest"));
    const QByteArray old = testutil::pattern(64 * kMiB, 1);
    QProcess p;
    QVERIFY(startCopyInto(p, m_work->path(), old));
    ::kill(pid_t(p.processId()), SIGTERM);
    ::kill(pid_t(p.processId()), SIGHUP);
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    const QByteArray key = p.readAllStandardOutput().trimmed();
    QVERIFY(!key.isEmpty());

    // Decrypted in memory: a pass into a file this large would start the write-back's
    // helper, and the race detector cannot follow a thread started after QProcess's clone().
    QByteArray opened = testutil::readAll(dest);
    ShiftTable(key, Direction::Decrypt).apply(opened.data(), opened.data(), opened.size(), 1);
    QVERIFY(opened == testutil::readAll(here(QStringLiteral("source"))));
    QCOMPARE(inodeOf(dest), inodeOf(here(QStringLiteral("other name"))));
}

// A copy that nothing can wait for (kill -9, or a power cut) leaves the old content kept in a
// named file beside the file; the next run that looks into the folder puts it back, says so,
// and removes the kept file.
void TestInPlace::killedCopyIsPutBackByTheNextRun()
{
    const QString dest = here(QStringLiteral("dest"));
    const QByteArray old = testutil::pattern(64 * kMiB, 1);
    QProcess p;
    QVERIFY(startCopyInto(p, m_work->path(), old));
    p.kill();
    QVERIFY(p.waitForFinished(testutil::kProgramWait));
    const QStringList kept
        = QDir(m_work->path()).entryList({ QStringLiteral("dest.vanterel-old-*") }, QDir::Files);
    QCOMPARE(kept.size(), 1);

    // Any run that reads from the folder: here one that reads the file itself.
    const testutil::CliResult next
        = testutil::runCli(m_work->path(), { QStringLiteral("list"), QStringLiteral("dest") });
    QVERIFY2(next.err.contains(
                 QStringLiteral("Восстановлен файл «%1»").arg(QDir::toNativeSeparators(dest))),
        qPrintable(next.err));
    QVERIFY(testutil::readAll(dest) == old);
    QCOMPARE(inodeOf(dest), inodeOf(here(QStringLiteral("other name"))));
    QVERIFY(!QFileInfo::exists(here(kept.first())));
}

QTEST_GUILESS_MAIN(TestInPlace)
#include "tst_inplace.moc"
