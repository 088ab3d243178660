// A thousand members of random sizes (0 … 64 KiB), packed and unpacked byte for byte, once
// through the core and once through the companion.
//
// Unpacking commits a thousand files, each flushed to disk with its folder, and a disk busy
// with others' writes may take a second a flush: the files live in memory where the system
// has a file system there for everyone, so that the test's time is not the disk's.

#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "cipher/key.h"
#include "cliprocess.h"
#include "fileio/outputfile.h"
#include "numberedarchive.h"
#include "testutil.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace vanterel;

class TestSoak : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void throughTheCore();
    void throughTheCompanion();
#ifdef Q_OS_UNIX
    void manyMembersUnderTightLimits_data();
    void manyMembersUnderTightLimits();
#endif

private:
    // Held by pointer because the location is chosen at run time; the folder and its files go when
    // the test object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QByteArray> m_members;
};

void TestSoak::initTestCase()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    m_dir = memory.isDir() && memory.isWritable()
        ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_soak-XXXXXX"))
        : std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The fixed seed gives the same sizes and bytes on every run, so a failure can be repeated.
    QRandomGenerator random(20261221);
    for (int i = 0; i < 1000; ++i) {
        // The upper bound is exclusive, so the + 1 lets 65,536 occur, and 0 gives an empty member.
        // The bytes may start uninitialized because the loop below sets each one.
        QByteArray m(random.bounded(64 * 1024 + 1), Qt::Uninitialized);
        for (char &c : m)
            c = char(random.bounded(256));
        m_members.append(m);
    }
}

void TestSoak::throughTheCore()
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray key = generateKey(200);
    const QString path = m_dir->filePath(QStringLiteral("core.arc"));
    {
        // The inner block destroys the writer and the output file before the archive is opened
        // again for reading.
        OutputFile archive(path);
        archive.open(QStringLiteral("create"));
        ArchiveWriter writer(archive);
        const ShiftTable enc(key, Direction::Encrypt);
        for (const QByteArray &m : m_members) {
            QBuffer source;
            source.setData(m);
            source.open(QIODevice::ReadOnly);
            writer.appendMember(source, enc);
        }
        archive.commit(QStringLiteral("commit"));
    }
    QCOMPARE(scanArchive(path), 1000);
    ArchiveReader reader(path);
    const ShiftTable dec(key, Direction::Decrypt);
    while (reader.findNext()) {
        const qint64 i = reader.member().number;
        // Member numbers count from 1, so member 1000 is m_members[999]. A larger number must end
        // the test here, before it indexes past the list.
        QVERIFY(i <= 1000);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        reader.extractMember(reader.member(), out, dec);
        QVERIFY2(out.data() == m_members[i - 1], qPrintable(QStringLiteral("member %1").arg(i)));
    }
    // Checked after the loop, so that a search ending early, say at member 400, fails instead of
    // passing on the members it did compare.
    QCOMPARE(reader.member().number, 1000);
    qInfo(
        "core: %lld bytes through the archive in %lld ms", QFileInfo(path).size(), timer.elapsed());
}

void TestSoak::throughTheCompanion()
{
    QElapsedTimer timer;
    timer.start();
    // Names relative to the folder the companion runs in: a thousand full paths would pass
    // the 32,767 characters that Windows allows a command line.
    QStringList inputs, outputs;
    for (int i = 0; i < m_members.size(); ++i) {
        inputs.append(QStringLiteral("in/%1").arg(i));
        outputs.append(QStringLiteral("out/%1").arg(i));
    }
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("in"))
        && QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    for (int i = 0; i < m_members.size(); ++i)
        QVERIFY(testutil::writeAll(m_dir->filePath(inputs[i]), m_members[i]));
    const QString archive = m_dir->filePath(QStringLiteral("cli.arc"));

    QProcess pack;
    pack.setWorkingDirectory(m_dir->path());
    pack.start(QStringLiteral(VANTEREL_CLI),
        QStringList{
            QStringLiteral("pack"), QStringLiteral("--length"), QStringLiteral("50"), archive }
            + inputs);
    QVERIFY(pack.waitForFinished(testutil::kProgramWait));
    QVERIFY2(pack.exitStatus() == QProcess::NormalExit && pack.exitCode() == 0,
        pack.readAllStandardError().constData());
    const QByteArray key = pack.readAllStandardOutput();
    QCOMPARE(key.trimmed().size(), 50);

    QProcess list;
    list.start(QStringLiteral(VANTEREL_CLI), { QStringLiteral("list"), archive });
    QVERIFY(list.waitForFinished(testutil::kProgramWait));
    QVERIFY2(list.exitStatus() == QProcess::NormalExit && list.exitCode() == 0,
        list.readAllStandardError().constData());
    const QList<QByteArray> lines = list.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 1000);
    QCOMPARE(lines[999], QByteArray("1000\t") + QByteArray::number(m_members[999].size()));

    QProcess unpack;
    unpack.setWorkingDirectory(m_dir->path());
    unpack.start(
        QStringLiteral(VANTEREL_CLI), QStringList{ QStringLiteral("unpack"), archive } + outputs);
    unpack.write(key);
    unpack.closeWriteChannel();
    QVERIFY(unpack.waitForFinished(testutil::kProgramWait));
    QVERIFY2(unpack.exitStatus() == QProcess::NormalExit && unpack.exitCode() == 0,
        unpack.readAllStandardError().constData());
    for (int i = 0; i < m_members.size(); ++i)
        QVERIFY2(
            testutil::readAll(m_dir->filePath(outputs[i])) == m_members[i], qPrintable(outputs[i]));
    qInfo("companion: pack, list, unpack of %lld bytes in %lld ms", QFileInfo(archive).size(),
        timer.elapsed());
}

#ifdef Q_OS_UNIX
void TestSoak::manyMembersUnderTightLimits_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("descriptors");
    QTest::newRow("as few as a stingy service gets") << 100'000 << 64;
    // Where the limit lets many small files wait, they wait in large batches.
    QTest::newRow("a desktop's usual limit") << 20'000 << 1024;
}

// Members of a few bytes, unpacked with few descriptors allowed: what waits for its commit is
// bounded by the limit, not by the archive's member count. The peak memory is measured by GNU
// time, whose own is small: a child's peak counts what its parent held when it was started.
void TestSoak::manyMembersUnderTightLimits()
{
    QFETCH(int, members);
    QFETCH(int, descriptors);
    const QDir dir(m_dir->path());
    QVERIFY(QDir(dir.filePath(QStringLiteral("many"))).removeRecursively()); // the row before
    QVERIFY(dir.mkpath(QStringLiteral("many")));
    const QByteArray key = generateKey(6);
    QVERIFY(testutil::writeAll(dir.filePath(QStringLiteral("many.key")), key + '\n'));
    const QString archive = dir.filePath(QStringLiteral("many.arc"));
    const bool measured = QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable();
    testutil::writeNumberedArchive(archive, key, members);
    // Relative names keep the command line within the system's limit.
    const auto unpackWith = [&](const QString &keyFile, int names, qint64 &peakKib) {
        QStringList args{ QStringLiteral("unpack"), QStringLiteral("--key-file"), keyFile,
            QStringLiteral("many.arc") };
        for (int i = 0; i < names; ++i)
            args.append(QStringLiteral("many/%1").arg(i));
        QProcess unpack;
        unpack.setWorkingDirectory(dir.path());
        unpack.setChildProcessModifier([descriptors] {
            const rlimit limit{ rlim_t(descriptors), rlim_t(descriptors) };
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        QFile::remove(dir.filePath(QStringLiteral("many.rss")));
        if (measured)
            unpack.start(QStringLiteral("/usr/bin/time"),
                QStringList{ QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"),
                    QStringLiteral("many.rss"), QStringLiteral(VANTEREL_CLI) }
                    + args);
        else
            unpack.start(QStringLiteral(VANTEREL_CLI), args);
        const bool ended = unpack.waitForFinished(testutil::kProgramWait);
        peakKib = testutil::readAll(dir.filePath(QStringLiteral("many.rss")))
                      .trimmed()
                      .split('\n')
                      .constLast() // a failed command's status comes first
                      .toLongLong();
        return std::pair{ ended && unpack.exitStatus() == QProcess::NormalExit ? unpack.exitCode()
                                                                               : -1,
            unpack.readAllStandardError().right(2000) };
    };
    // The same names refused once they have been checked (the key file is missing): what the
    // command line itself costs, against one name refused alike.
    qint64 namesKib = 0;
    const auto [refused, why] = unpackWith(QStringLiteral("missing.key"), members, namesKib);
    QVERIFY2(refused == 1, why.constData());
    qint64 oneNameKib = 0;
    const auto [refusedToo, whyToo] = unpackWith(QStringLiteral("missing.key"), 1, oneNameKib);
    QVERIFY2(refusedToo == 1, whyToo.constData());
    qint64 peakKib = 0;
    const auto [status, error] = unpackWith(QStringLiteral("many.key"), members, peakKib);
    QVERIFY2(status == 0, error.constData());
    for (int i = 0; i < members; i += 997)
        QCOMPARE(testutil::readAll(dir.filePath(QStringLiteral("many/%1").arg(i))),
            QByteArray::number(i));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("many"))).count(), uint(members + 2));
    if (testutil::kSanitized)
        QSKIP("a sanitizer's shadow memory is no measure of the program's own");
    if (!measured)
        QSKIP("no GNU time (/usr/bin/time) to measure the peak memory with");
    qInfo("unpack of %d members: peak memory %lld KiB, %lld KiB with the names refused, %lld KiB "
          "with one name",
        members, peakKib, namesKib, oneNameKib);
    // The names stay in the command line where the system put them, and what is kept beside
    // them is a few bytes a name (as text, each would take some 180).
    QVERIFY(oneNameKib > 0);
    QVERIFY2(namesKib - oneNameKib < 6 * 1024,
        qPrintable(QStringLiteral("%1 KiB for the names").arg(namesKib - oneNameKib)));
    // Unpacking itself (the buffers, the helpers, the files in flight) stays within a few MiB
    // beyond its command line, whatever the number of members.
    QVERIFY(namesKib > 0);
    QVERIFY2(peakKib - namesKib < 4096,
        qPrintable(QStringLiteral("%1 KiB beyond the names").arg(peakKib - namesKib)));
}
#endif

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
