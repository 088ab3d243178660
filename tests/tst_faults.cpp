// Faults under real files: a full file system (a 1 MiB tmpfs, mounted when the test runs as
// root), a read-only destination folder, an archive that changes after its scan, a password
// file that is a folder. Every operation must fail with a clear error and lose nothing that
// existed before.

#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "base/error.h"
#include "cipher/shifttable.h"
#include "cliprocess.h"
#include "filecrypt/filecrypt.h"
#include "fileio/fileio.h"
#include "fileio/outputfile.h"
#include "security/passwordfile.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vanterel;
using testutil::errorOf;

namespace {

const ShiftTable kEncrypt(QByteArray("123456"), Direction::Encrypt);

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Each way a full disk meets an operation, on an emptied tmpfs.
    void fullDiskKeepsTheOldDestination();
    void fullDiskKeepsTheArchiveWholeMembers();
    void fullDiskKeepsTheOldMemberFile();
    void fullDiskKeepsThePasswordFile();
    void fullDiskIsOneLineOfTheCompanion();
    void fullDiskForTheKeyCommitsNothing();
    void readOnlyFolder();
    void archiveChangesAfterScan();
    void passwordFileIsAFolder();

private:
    QString here(const char *name) const { return m_work.filePath(QString::fromUtf8(name)); }
    QString full(const char *name) const { return m_full.filePath(QString::fromUtf8(name)); }
    QString readOnly(const char *name) const
    {
        return m_readOnly.filePath(QString::fromUtf8(name));
    }

    QTemporaryDir m_work;
    testutil::TmpfsMount m_full{ QStringLiteral("size=1M") };
    testutil::TmpfsMount m_readOnly{ QStringLiteral("ro,size=1M") };
};

void TestFaults::initTestCase()
{
    QVERIFY(m_work.isValid() && m_full.isValid() && m_readOnly.isValid());
    if (!m_readOnly.isMounted())
        QFile::setPermissions(m_readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

void TestFaults::cleanupTestCase()
{
    QFile::setPermissions(m_readOnly.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestFaults::init()
{
    // The full-disk tests start on an emptied tmpfs.
    if (QByteArray(QTest::currentTestFunction()).startsWith("fullDisk")) {
        if (!m_full.isMounted())
            QSKIP("a 1 MiB tmpfs is mounted only when the test runs as root");
        m_full.clear();
    }
    QVERIFY(testutil::writeAll(here("big"), testutil::pattern(2 * 1024 * 1024)));
    QVERIFY(testutil::writeAll(here("piece"), testutil::pattern(300 * 1024, 7)));
}

void TestFaults::fullDiskKeepsTheOldDestination()
{
    // A single file that does not fit: the old destination stays, nothing else is left.
    QVERIFY(testutil::writeAll(full("old.enc"), "old contents"));
    FileTransform job(here("big"), full("old.enc"));
    job.open();
    const QString error = errorOf([&] { job.run(kEncrypt); });
    QVERIFY2(
        error.contains(QStringLiteral("old.enc")) && error.contains(QStringLiteral("нет места")),
        qPrintable(error));
    QCOMPARE(testutil::readAll(full("old.enc")), QByteArray("old contents"));
    QCOMPARE(QDir(m_full.path()).entryList(QDir::Files), QStringList{ QStringLiteral("old.enc") });
}

void TestFaults::fullDiskKeepsTheArchiveWholeMembers()
{
    // An archive grows until the disk is full: it keeps every whole member.
    // As the archive window writes it: the first member committed, the rest in place.
    OutputFile archive(full("arc"));
    archive.open(QStringLiteral("Не удалось создать архив"));
    ArchiveWriter writer(archive);
    QString error;
    for (int i = 0; i < 5 && error.isEmpty(); ++i) {
        QFile piece(here("piece"));
        openForReading(piece);
        error = errorOf([&] {
            writer.appendMember(piece, kEncrypt);
            archive.commit(QStringLiteral("Не удалось сохранить архив"));
        });
    }
    QVERIFY2(error.contains(QStringLiteral("нет места")), qPrintable(error));
    QCOMPARE(archive.size(), writer.size());
    QVERIFY(writer.memberCount() >= 1);
    QCOMPARE(scanArchive(full("arc")), writer.memberCount());
    QCOMPARE(QFileInfo(full("arc")).size(), qint64(writer.memberCount()) * (300 * 1024 + 5));
}

void TestFaults::fullDiskKeepsTheOldMemberFile()
{
    // A member extracted onto the full disk: the old file at that name stays.
    QVERIFY(testutil::writeAll(full("member"), "old member"));
    {
        OutputFile archive(full("arc"));
        archive.open(QStringLiteral("Не удалось создать архив"));
        ArchiveWriter writer(archive);
        QFile piece(here("piece"));
        openForReading(piece);
        writer.appendMember(piece, kEncrypt);
        archive.commit(QStringLiteral("Не удалось сохранить архив"));
    }
    testutil::fillUp(m_full.path());
    ArchiveReader reader(full("arc"));
    QVERIFY(reader.findNext());
    const QString error = errorOf([&] {
        reader.extractMember(
            reader.member(), full("member"), ShiftTable(QByteArray("1"), Direction::Decrypt));
    });
    QVERIFY2(error.contains(QStringLiteral("member")), qPrintable(error));
    QCOMPARE(testutil::readAll(full("member")), QByteArray("old member"));
}

void TestFaults::fullDiskKeepsThePasswordFile()
{
    // The password file on a disk without a single free byte: the old one still unlocks.
    writePasswordFile(QStringLiteral("1234"), full("md5"));
    const QByteArray md5 = testutil::readAll(full("md5"));
    testutil::fillUp(m_full.path());
    const QString error = errorOf([&] { writePasswordFile(QStringLiteral("5678"), full("md5")); });
    QVERIFY2(error.contains(QStringLiteral("md5")), qPrintable(error));
    QCOMPARE(testutil::readAll(full("md5")), md5);
    QVERIFY(verifyPassword(QStringLiteral("1234"), full("md5")));
}

void TestFaults::fullDiskIsOneLineOfTheCompanion()
{
    // The companion says so in one line and exits with 1.
    QProcess cli;
    cli.start(
        QStringLiteral(VANTEREL_CLI), { QStringLiteral("encrypt"), here("big"), full("cli.enc") });
    QVERIFY(cli.waitForFinished(testutil::kProgramWait));
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError()).trimmed();
    QVERIFY2(err.contains(QStringLiteral("cli.enc")) && !err.contains(u'\n'), qPrintable(err));
    QVERIFY(!QFile::exists(full("cli.enc")));
}

void TestFaults::fullDiskForTheKeyCommitsNothing()
{
    // A key that does not fit: the command fails and leaves neither the key file nor the
    // output it would open, though the output's disk has room.
    testutil::fillUp(m_full.path());
    QProcess cli;
    cli.start(QStringLiteral(VANTEREL_CLI),
        { QStringLiteral("encrypt"), QStringLiteral("--key-out"), full("key"), here("piece"),
            here("piece.enc") });
    QVERIFY(cli.waitForFinished(testutil::kProgramWait));
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError()).trimmed();
    QVERIFY2(err.contains(QStringLiteral("key")) && err.contains(QStringLiteral("нет места")),
        qPrintable(err));
    QVERIFY(cli.readAllStandardOutput().isEmpty());
    QVERIFY(!QFile::exists(full("key")));
    QVERIFY(!QFile::exists(here("piece.enc")));
}

void TestFaults::readOnlyFolder()
{
    if (!m_readOnly.isMounted() && testutil::runsAsRoot())
        QSKIP("could not mount a read-only tmpfs");
    FileTransform job(here("piece"), readOnly("out"));
    const QString error = errorOf([&] { job.open(); });
    if (error.isEmpty() && !testutil::runsAsRoot())
        QSKIP("folder permissions are not enforced here");
    QVERIFY2(error.contains(QStringLiteral("out")), qPrintable(error));
    const QString reason = m_readOnly.isMounted() ? QStringLiteral("только для чтения")
                                                  : QStringLiteral("нет прав доступа");
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!QFile::exists(readOnly("out")));
    QVERIFY(!errorOf([&] { writePasswordFile(QStringLiteral("1"), readOnly("md5")); }).isEmpty());
    QCOMPARE(QDir(m_readOnly.path()).entryList(QDir::Files), QStringList());
}

void TestFaults::archiveChangesAfterScan()
{
    const ShiftTable key(QByteArray("12"), Direction::Decrypt);
    QVERIFY(testutil::writeAll(here("arc"), "abc|end|defgh|end|"));
    QList<ArchiveMember> members;
    scanArchive(here("arc"), [&](const ArchiveMember &m) { members.append(m); });
    QCOMPARE(members.size(), 2);

    // Gone before the first extraction.
    QVERIFY(QFile::remove(here("arc")));
    ArchiveReader gone(here("arc"));
    QString error = errorOf([&] { gone.extractMember(members[0], here("m1"), key); });
    QVERIFY2(error.contains(QStringLiteral("arc")), qPrintable(error));
    QVERIFY(!QFile::exists(here("m1")));

    // Cut short between two extractions.
    QVERIFY(testutil::writeAll(here("arc"), "abc|end|defgh|end|"));
    ArchiveReader shrinking(here("arc"));
    shrinking.extractMember(members[0], here("m1"), key);
    QVERIFY(QFile::resize(here("arc"), 12));
    error = errorOf([&] { shrinking.extractMember(members[1], here("m2"), key); });
    QVERIFY2(error.contains(QStringLiteral("изменился")), qPrintable(error));
    QVERIFY(!QFile::exists(here("m2")));
}

void TestFaults::passwordFileIsAFolder()
{
    QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("md5/inside")));
    for (const auto &operation :
        { std::function<void()>([&] { verifyPassword(QStringLiteral("1234"), here("md5")); }),
            std::function<void()>(
                [&] { writePasswordFile(QStringLiteral("1234"), here("md5")); }) }) {
        const QString error = errorOf(operation);
        QVERIFY2(error.contains(QStringLiteral("md5")), qPrintable(error));
    }
    QVERIFY(QFileInfo(here("md5/inside")).isDir());
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
