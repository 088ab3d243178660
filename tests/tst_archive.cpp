#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "cipher/error.h"
#include "cipher/key.h"
#include "cipher/outputfile.h"
#include "testutil.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace vanterel;

namespace {

BoundaryTable scanBytes(const QByteArray &bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return scanArchive(b);
}

QList<qint64> ends(const BoundaryTable &t)
{
    QList<qint64> out;
    for (int i = 0; i <= t.memberCount(); ++i)
        out.append(t.markerEnd(i));
    return out;
}

// Writes beyond `limit` bytes in any file fail while this lives, as on a disk that fills up
// (the file-size limit, with its signal ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 limit)
    {
#ifndef Q_OS_WIN
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_saved;
        lower.rlim_cur = rlim_t(limit);
        ::setrlimit(RLIMIT_FSIZE, &lower);
#else
        Q_UNUSED(limit);
#endif
    }
    ~FileSizeLimit()
    {
#ifndef Q_OS_WIN
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
#endif
    }

private:
#ifndef Q_OS_WIN
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
#endif
};

void append(ArchiveWriter &writer, const QByteArray &member, const ShiftTable &table)
{
    QBuffer src;
    src.setData(member);
    src.open(QIODevice::ReadOnly);
    writer.appendMember(src, table);
}

} // namespace

class TestArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void scan_data();
    void scan();
    void scanAcrossBlocks();
    void roundTrip();
    void manyMembers();
    void forgedMarkerIsRefused_data();
    void forgedMarkerIsRefused();
    void failedAppendRollsBack();
    void badMembersAreErrors();

private:
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchive::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestArchive::scan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<qint64>>("ends");
    QTest::newRow("one member of 10 bytes")
        << QByteArray("0123456789|end|") << QList<qint64>{ 0, 15 };
    QTest::newRow("two empty members") << QByteArray("|end||end|") << QList<qint64>{ 0, 5, 10 };
    QTest::newRow("no marker") << QByteArray("just a file |end without") << QList<qint64>{ 0 };
    QTest::newRow("empty file") << QByteArray() << QList<qint64>{ 0 };
    QTest::newRow("trailing bytes")
        << QByteArray("ab|end|cd|end|tail") << QList<qint64>{ 0, 7, 14 };
    QTest::newRow("overlapping markers") << QByteArray("|end|end|") << QList<qint64>{ 0, 5, 9 };
    QTest::newRow("marker split by a lone bar") << QByteArray("|en|end|") << QList<qint64>{ 0, 8 };
}

void TestArchive::scan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<qint64>, ends);
    QCOMPARE(::ends(scanBytes(bytes)), ends);

    // Fed in pieces of any size, the finder sees the same markers.
    for (qsizetype piece : { 1, 2, 3, 4, 7 }) {
        QList<qint64> found{ 0 };
        MarkerFinder finder([&found](qint64 end) { found.append(end); });
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            finder.feed(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
        QCOMPARE(found, ends);
    }
}

void TestArchive::scanAcrossBlocks()
{
    // Markers at every offset around a block boundary of the scan, overlapping pairs included.
    for (qint64 at = kScanBlockSize - 9; at <= kScanBlockSize + 1; ++at) {
        QByteArray bytes(kScanBlockSize + 20, 'x');
        bytes.replace(at, 9, "|end|end|");
        QCOMPARE(::ends(scanBytes(bytes)), (QList<qint64>{ 0, at + 5, at + 9 }));
    }
}

void TestArchive::roundTrip()
{
    const QList<QByteArray> members{ "1234", "", "abcdefg", "1234" };
    const QByteArray key = generateKey(6);
    OutputFile archive(path("archive.bin"));
    archive.open(QStringLiteral("create"));
    ArchiveWriter writer(archive);
    for (const QByteArray &m : members)
        append(writer, m, ShiftTable(key, Direction::Encrypt));
    archive.commit(QStringLiteral("commit"));
    const QByteArray bytes = testutil::readAll(archive.fileName());
    QCOMPARE(bytes.size(), 4 + 5 + 0 + 5 + 7 + 5 + 4 + 5);
    QVERIFY(bytes.endsWith("|end|"));
    QCOMPARE(bytes.mid(0, 4), bytes.mid(26, 4)); // same source, schedule restarted

    ArchiveReader reader(archive.fileName(), scanArchive(archive.fileName()));
    QCOMPARE(reader.memberCount(), members.size());
    const ShiftTable dec(key, Direction::Decrypt);
    for (int i = 1; i <= members.size(); ++i) {
        const QString out = path("member");
        QCOMPARE(reader.extractMember(i, out, dec), qint64(members[i - 1].size()));
        QCOMPARE(testutil::readAll(out), members[i - 1]);
    }
    // Out of order works too, and the archive itself is never a member's destination.
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    reader.extractMember(3, again, dec);
    QCOMPARE(again.data(), members[2]);
    QVERIFY_THROWS_EXCEPTION(Error, reader.extractMember(1, archive.fileName(), dec));
    QCOMPARE(testutil::readAll(archive.fileName()), bytes);
}

void TestArchive::manyMembers()
{
    OutputFile archive(path("many.bin"));
    archive.open(QStringLiteral("create"));
    ArchiveWriter writer(archive);
    const ShiftTable enc(QByteArray("0000"), Direction::Encrypt);
    for (int i = 0; i < 250; ++i)
        append(writer, QByteArray(i % 7, 'a'), enc);
    archive.commit(QStringLiteral("commit"));
    const BoundaryTable table = scanArchive(archive.fileName());
    QCOMPARE(table.memberCount(), 250);
    QCOMPARE(table.memberLength(250), qint64(249 % 7));
}

void TestArchive::forgedMarkerIsRefused_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("inFirstBlock"); // else only the member's own marker completes it
    // Key "00" shifts nothing, so the plaintext is the ciphertext.
    QTest::newRow("marker inside the member")
        << QByteArray("ok") << QByteArray("ab|end|cd") << true;
    QTest::newRow("head joins the previous marker")
        << QByteArray("ok") << QByteArray("end|xyz") << true;
    QTest::newRow("tail joins its own marker")
        << QByteArray("ok") << QByteArray("xyz|end") << false;
    QTest::newRow("first member holds a marker") << QByteArray() << QByteArray("|end|") << true;
}

void TestArchive::forgedMarkerIsRefused()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, inFirstBlock);
    const ShiftTable enc(QByteArray("00"), Direction::Encrypt);
    OutputFile archive(path("forged.bin"));
    archive.open(QStringLiteral("create"));
    ArchiveWriter writer(archive);
    // Every block is checked before it is written: the forged bytes never reach the file,
    // not even for a moment.
    qint64 largest = 0;
    const auto watch = [&](qint64) {
        largest = qMax(largest, QFileInfo(archive.fileName()).size());
        return true;
    };
    QBuffer a;
    a.setData(first);
    a.open(QIODevice::ReadOnly);
    writer.appendMember(a, enc);
    archive.commit(QStringLiteral("commit")); // from here on the named file grows in place
    const QByteArray whole = testutil::readAll(archive.fileName());

    QBuffer b;
    b.setData(second.repeated(100000)); // many blocks, the marker in the first
    b.open(QIODevice::ReadOnly);
    QVERIFY_THROWS_EXCEPTION(Error, writer.appendMember(b, enc, watch));
    if (inFirstBlock)
        QCOMPARE(largest, 0); // refused before the first block was written
    QCOMPARE(testutil::readAll(archive.fileName()), whole);
    QCOMPARE(writer.memberCount(), 1);

    // The archive goes on accepting members after the refusal.
    append(writer, "fine", enc);
    QCOMPARE(scanArchive(archive.fileName()).memberCount(), 2);
}

void TestArchive::failedAppendRollsBack()
{
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    const ShiftTable enc(QByteArray("123"), Direction::Encrypt);
    // Full in the first member, in its marker, in the second member, in the second marker.
    for (qint64 limit :
        { qint64(3), qint64(103), qint64(100 + 5 + 40), qint64(100 + 5 + 50 + 4) }) {
        OutputFile archive(path("full.bin"));
        archive.open(QStringLiteral("create"));
        ArchiveWriter writer(archive);
        qint64 good = 0;
        {
            const FileSizeLimit full(limit);
            for (qsizetype size : { 100, 50 }) {
                const QString error = testutil::errorOf([&] {
                    append(writer, testutil::pattern(size), enc);
                    good = writer.size();
                    archive.commit(QStringLiteral("commit"));
                });
                if (!error.isEmpty()) {
                    QVERIFY2(error.contains(QStringLiteral("full.bin"))
                            && error.contains(QStringLiteral("велик")),
                        qPrintable(error));
                    break;
                }
            }
        }
        QCOMPARE(archive.size(), good);
        QCOMPARE(QFileInfo(archive.fileName()).exists(), good > 0);
        if (good > 0)
            QCOMPARE(scanArchive(archive.fileName()).memberCount(), 1);
    }
}

void TestArchive::badMembersAreErrors()
{
    const ShiftTable dec(QByteArray("123"), Direction::Decrypt);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);

    // Overlapping markers give member 2 a negative length.
    QVERIFY(testutil::writeAll(path("overlap.bin"), "|end|end|"));
    ArchiveReader overlap(path("overlap.bin"), scanArchive(path("overlap.bin")));
    QCOMPARE(overlap.extractMember(1, sink, dec), qint64(0));
    QVERIFY_THROWS_EXCEPTION(Error, overlap.extractMember(2, sink, dec));
    QVERIFY_THROWS_EXCEPTION(Error, overlap.extractMember(3, sink, dec));
    QVERIFY_THROWS_EXCEPTION(Error, overlap.extractMember(2, path("never"), dec));
    QVERIFY(!QFile::exists(path("never")));

    // The archive shrinks or changes after the scan.
    QVERIFY(testutil::writeAll(path("changed.bin"), "abcdef|end|ghijkl|end|"));
    ArchiveReader changed(path("changed.bin"), scanArchive(path("changed.bin")));
    QVERIFY(testutil::writeAll(path("changed.bin"), "abcdef|end|ghi"));
    QVERIFY_THROWS_EXCEPTION(Error, changed.extractMember(2, sink, dec));
    QVERIFY(testutil::writeAll(path("changed.bin"), "abcdefXXXXXghijkl|end|"));
    QVERIFY_THROWS_EXCEPTION(Error, changed.extractMember(1, path("out"), dec));
    QVERIFY(!QFile::exists(path("out")));
}

QTEST_APPLESS_MAIN(TestArchive)
#include "tst_archive.moc"
