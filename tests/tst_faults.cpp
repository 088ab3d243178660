// Faults under real files: a full file system (a 1 MiB tmpfs, mounted when the test runs as
// root), a read-only destination folder, an archive that changes after its scan, a password
// file that is a folder. Every operation must fail with a clear error and lose nothing that
// existed before.

#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "cipher/error.h"
#include "cipher/fileio.h"
#include "cipher/key.h"
#include "filecrypt/filecrypt.h"
#include "security/passwordfile.h"
#include "testutil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace vanterel;

namespace {

bool runAsRoot()
{
#ifdef Q_OS_WIN
    return false;
#else
    return ::geteuid() == 0;
#endif
}

bool mountTmpfs(const QString &dir, const QString &options)
{
    return QProcess::execute(QStringLiteral("mount"),
               { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                   QStringLiteral("tmpfs"), dir })
        == 0;
}

// Fills the file system that holds `dir` to the last byte.
void fillUp(const QString &dir)
{
    QFile filler(QDir(dir).filePath(QStringLiteral("filler")));
    filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const QByteArray chunk(4096, 'f');
    while (filler.write(chunk) == chunk.size()) { }
    const QByteArray one(1, 'f');
    while (filler.write(one) == 1) { }
}

QString errorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void fullDisk();
    void readOnlyFolder();
    void archiveChangesAfterScan();
    void passwordFileIsAFolder();

private:
    QString here(const char *name) const { return m_work.filePath(QString::fromUtf8(name)); }
    QString full(const char *name) const
    {
        return QDir(m_full.path()).filePath(QString::fromUtf8(name));
    }
    QString readOnly(const char *name) const
    {
        return QDir(m_readOnly.path()).filePath(QString::fromUtf8(name));
    }

    QTemporaryDir m_work;
    QTemporaryDir m_full;
    QTemporaryDir m_readOnly;
    bool m_fullMounted = false;
    bool m_readOnlyMounted = false;
};

void TestFaults::initTestCase()
{
    QVERIFY(m_work.isValid() && m_full.isValid() && m_readOnly.isValid());
    if (runAsRoot()) {
        m_fullMounted = mountTmpfs(m_full.path(), QStringLiteral("size=1M"));
        m_readOnlyMounted = mountTmpfs(m_readOnly.path(), QStringLiteral("ro,size=1M"));
    } else {
        QFile::setPermissions(m_readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
}

void TestFaults::cleanupTestCase()
{
    for (const auto &[mounted, dir] : { std::pair{ m_fullMounted, m_full.path() },
             std::pair{ m_readOnlyMounted, m_readOnly.path() } })
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { dir });
    QFile::setPermissions(m_readOnly.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestFaults::init()
{
    QVERIFY(testutil::writeAll(here("big"), testutil::pattern(2 * 1024 * 1024)));
    QVERIFY(testutil::writeAll(here("piece"), testutil::pattern(300 * 1024, 7)));
}

void TestFaults::fullDisk()
{
    if (!m_fullMounted)
        QSKIP("a 1 MiB tmpfs is mounted only when the test runs as root");
    QVERIFY(testutil::writeAll(full("old.enc"), "old contents"));
    QVERIFY(testutil::writeAll(full("member"), "old member"));
    writePasswordFile(QStringLiteral("1234"), full("md5"));
    const QByteArray md5 = testutil::readAll(full("md5"));
    const ShiftTable enc(generateKey(6), Direction::Encrypt);

    // A single file that does not fit: the old destination stays, nothing else is left.
    FileTransform job(here("big"), full("old.enc"));
    job.open();
    QString error = errorOf([&] { job.run(enc); });
    QVERIFY2(error.contains(QStringLiteral("old.enc")), qPrintable(error));
    QCOMPARE(testutil::readAll(full("old.enc")), QByteArray("old contents"));

    // An archive grows until the disk is full: it keeps every whole member.
    {
        QFile archive(full("arc"));
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        ArchiveWriter writer(archive);
        error.clear();
        for (int i = 0; i < 5 && error.isEmpty(); ++i) {
            QFile piece(here("piece"));
            openForReading(piece);
            error = errorOf([&] { writer.appendMember(piece, enc); });
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(archive.size(), writer.size());
        QVERIFY(writer.memberCount() >= 1);
        archive.close();
        const BoundaryTable table = scanArchive(full("arc"));
        QCOMPARE(table.memberCount(), writer.memberCount());
        QCOMPARE(QFileInfo(full("arc")).size(), qint64(writer.memberCount()) * (300 * 1024 + 5));

        // A member extracted onto the full disk: the old file at that name stays.
        ArchiveReader reader(full("arc"), table);
        error = errorOf([&] {
            reader.extractMember(
                1, full("member"), ShiftTable(QByteArray("1"), Direction::Decrypt));
        });
        QVERIFY2(error.contains(QStringLiteral("member")), qPrintable(error));
        QCOMPARE(testutil::readAll(full("member")), QByteArray("old member"));
    }

    // The password file on a disk without a single free byte: the old one still unlocks.
    fillUp(m_full.path());
    error = errorOf([&] { writePasswordFile(QStringLiteral("5678"), full("md5")); });
    QVERIFY2(error.contains(QStringLiteral("md5")), qPrintable(error));
    QCOMPARE(testutil::readAll(full("md5")), md5);
    QVERIFY(verifyPassword(QStringLiteral("1234"), full("md5")));

    // The companion says so in one line and exits with 1.
    QProcess cli;
    cli.start(
        QStringLiteral(VANTEREL_CLI), { QStringLiteral("encrypt"), here("big"), full("cli.enc") });
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError()).trimmed();
    QVERIFY2(err.contains(QStringLiteral("cli.enc")) && !err.contains(u'\n'), qPrintable(err));
    QVERIFY(!QFile::exists(full("cli.enc")));
}

void TestFaults::readOnlyFolder()
{
    if (!m_readOnlyMounted && runAsRoot())
        QSKIP("could not mount a read-only tmpfs");
    FileTransform job(here("piece"), readOnly("out"));
    const QString error = errorOf([&] { job.open(); });
    if (error.isEmpty() && runAsRoot() == false)
        QSKIP("folder permissions are not enforced here");
    QVERIFY2(error.contains(QStringLiteral("out")), qPrintable(error));
    QVERIFY(!QFile::exists(readOnly("out")));
    QVERIFY(!errorOf([&] { writePasswordFile(QStringLiteral("1"), readOnly("md5")); }).isEmpty());
    QCOMPARE(QDir(m_readOnly.path()).entryList(QDir::Files), QStringList());
}

void TestFaults::archiveChangesAfterScan()
{
    const ShiftTable key(QByteArray("12"), Direction::Decrypt);
    QVERIFY(testutil::writeAll(here("arc"), "abc|end|defgh|end|"));
    BoundaryTable table = scanArchive(here("arc"));

    // Gone before the first extraction.
    QVERIFY(QFile::remove(here("arc")));
    ArchiveReader gone(here("arc"), table);
    QString error = errorOf([&] { gone.extractMember(1, here("m1"), key); });
    QVERIFY2(error.contains(QStringLiteral("arc")), qPrintable(error));
    QVERIFY(!QFile::exists(here("m1")));

    // Cut short between two extractions.
    QVERIFY(testutil::writeAll(here("arc"), "abc|end|defgh|end|"));
    ArchiveReader shrinking(here("arc"), table);
    shrinking.extractMember(1, here("m1"), key);
    QVERIFY(QFile::resize(here("arc"), 12));
    error = errorOf([&] { shrinking.extractMember(2, here("m2"), key); });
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
