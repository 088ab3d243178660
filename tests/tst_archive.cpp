#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "archive/markersearch.h"
#include "base/error.h"
#include "cipher/key.h"
#include "fileio/outputfile.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <random>

using namespace vanterel;

namespace {

// The members a scan of the whole archive reports, in order.
QList<ArchiveMember> members(QIODevice &archive)
{
    QList<ArchiveMember> out;
    const qint64 count = scanArchive(archive, [&out](const ArchiveMember &m) { out.append(m); });
    if (count != out.size())
        out.clear();
    return out;
}

QList<ArchiveMember> members(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? members(file) : QList<ArchiveMember>{};
}

// The marker ends after a leading 0 for the archive's start, as found by a scan of the whole
// archive and, member by member, as the reader finds them; both must agree.
QList<qint64> ends(const QByteArray &bytes)
{
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    QList<qint64> scanned{ 0 };
    for (const ArchiveMember &m : members(whole)) {
        if (m.offset != scanned.last() || m.number != scanned.size())
            return { -1 };
        scanned.append(m.markerEnd);
    }

    QList<qint64> lazily{ 0 };
    NextMemberFinder search(whole);
    ArchiveMember previous, next;
    while (search.findNext(previous, next)) {
        lazily.append(next.markerEnd);
        previous = next;
    }
    return scanned == lazily ? scanned : QList<qint64>{ -2 };
}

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
    void markerSearchesAgree();
    void scanOfLargeFiles_data();
    void scanOfLargeFiles();
    void largeScanStops();
    void roundTrip();
    void manyMembers();
    void forgedMarkerIsRefused_data();
    void forgedMarkerIsRefused();
    void failedAppendRollsBack();
    void badMembersAreErrors();
    void hostileArchives();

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
    QCOMPARE(::ends(bytes), ends);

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
        QCOMPARE(::ends(bytes), (QList<qint64>{ 0, at + 5, at + 9 }));
    }
}

void TestArchive::markerSearchesAgree()
{
    // Every search this processor can run (not only the one it is given) finds each place
    // where two bars stand four bytes apart, and no other, across its steps and up to the end.
    // Bars close together at first, then far apart, so that a step finds its first pair
    // anywhere within it.
    std::mt19937 random(7);
    QByteArray bytes(6000, 'e');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (random() % (i < 600 ? 3 : 20) == 0)
            bytes[i] = '|';
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (const qsizetype end : { 0, 1, 63, 64, 65, 127, 128, 129, 255, 1000, 5996 }) {
        QList<qsizetype> expected;
        for (qsizetype i = 0; i < end; ++i)
            if (p[i] == '|' && p[i + 4] == '|')
                expected.append(i);
        for (const NamedMarkerSearch &s : markerCandidateSearches()) {
            QList<qsizetype> got;
            for (qsizetype i = s.search(p, 0, end); i < end; i = s.search(p, i + 1, end))
                got.append(i);
            QVERIFY2(got == expected,
                qPrintable(QStringLiteral("%1 up to %2").arg(QLatin1StringView(s.name)).arg(end)));
        }
    }
}

void TestArchive::scanOfLargeFiles_data()
{
    // Large enough to be searched by several threads at once, each taking its own stretches.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("filler");
    QTest::newRow("whole blocks") << 48 * kScanBlockSize << QByteArray("x");
    QTest::newRow("ending inside a block") << 48 * kScanBlockSize + 777 << QByteArray("x");
    QTest::newRow("ending in a marker's bytes") << 47 * kScanBlockSize + 3 << QByteArray("x");
    // More stretches than the threads keep searched ahead of the caller: their places are
    // used again and again.
    QTest::newRow("many stretches") << 1100 * kScanBlockSize + 777 << QByteArray("x");
    // A marker every four bytes, overlapping: more than a stretch keeps in its list.
    QTest::newRow("markers everywhere") << 48 * kScanBlockSize + 2 << QByteArray("|end");
}

void TestArchive::scanOfLargeFiles()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, filler);
    // Overlapping pairs of markers at every offset around a block's boundary, one boundary
    // after another, and a marker closing the file.
    QByteArray bytes = filler.repeated(size / filler.size() + 1).left(size);
    for (qint64 block = 1; block * kScanBlockSize + 2 < size - 5; ++block)
        bytes.replace(block * kScanBlockSize - 9 + block % 11, 9, "|end|end|");
    bytes.replace(size - 5, 5, "|end|");
    QVERIFY(testutil::writeAll(path("large.bin"), bytes));

    QList<qint64> found{ 0 };
    qint64 offset = 0, reached = 0;
    const qint64 count = scanArchive(
        path("large.bin"),
        [&](const ArchiveMember &m) {
            if (m.offset == offset)
                found.append(m.markerEnd);
            offset = m.markerEnd;
        },
        [&reached](qint64 done) {
            // Slow at first, so that the threads fill every stretch they may keep.
            if (reached == 0)
                QThread::msleep(100);
            reached = done;
            return true;
        });
    QCOMPARE(found, ::ends(bytes));
    QCOMPARE(count, found.size() - 1);
    QCOMPARE(reached, size);
}

void TestArchive::largeScanStops()
{
    QVERIFY(testutil::writeAll(path("large.bin"), QByteArray("|end|").repeated(1 << 20)));
    // Asked to stop by the progress hook, or by the callee of a member, the scan ends there.
    QVERIFY_THROWS_EXCEPTION(Cancelled,
        scanArchive(path("large.bin"), {}, [](qint64 done) { return done < (1 << 20); }));
    qint64 seen = 0;
    QVERIFY_THROWS_EXCEPTION(Error, scanArchive(path("large.bin"), [&seen](const ArchiveMember &) {
        if (++seen == 1000)
            throw Error(QStringLiteral("stop"));
    }));
    QCOMPARE(seen, 1000);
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

    const QList<ArchiveMember> found = ::members(archive.fileName());
    QCOMPARE(found.size(), members.size());
    ArchiveReader reader(archive.fileName());
    const ShiftTable dec(key, Direction::Decrypt);
    for (const ArchiveMember &m : found) {
        // The reader finds the same members on its own, one after another.
        QVERIFY(reader.findNext());
        QCOMPARE(reader.member().markerEnd, m.markerEnd);
        const QString out = path("member");
        QCOMPARE(reader.extractMember(m, out, dec), qint64(members[m.number - 1].size()));
        QCOMPARE(testutil::readAll(out), members[m.number - 1]);
    }
    QVERIFY(!reader.findNext());
    // Out of order works too, and the archive itself is never a member's destination.
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    reader.extractMember(found[2], again, dec);
    QCOMPARE(again.data(), members[2]);
    QVERIFY_THROWS_EXCEPTION(Error, reader.extractMember(found[0], archive.fileName(), dec));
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
    const QList<ArchiveMember> found = ::members(archive.fileName());
    QCOMPARE(found.size(), 250);
    QCOMPARE(found.last().checkedLength(QStringLiteral("a.arc")), qint64(249 % 7));
}

void TestArchive::forgedMarkerIsRefused_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("inFirstBlock"); // else only the member's own marker completes it
    QTest::addColumn<bool>("readAhead"); // the blocks are then checked on the helper thread
    // Key "00" shifts nothing, so the plaintext is the ciphertext.
    for (const bool ahead : { false, true }) {
        const char *how = ahead ? ", read ahead" : "";
        QTest::addRow("marker inside the member%s", how)
            << QByteArray("ok") << QByteArray("ab|end|cd") << true << ahead;
        QTest::addRow("head joins the previous marker%s", how)
            << QByteArray("ok") << QByteArray("end|xyz") << true << ahead;
        QTest::addRow("tail joins its own marker%s", how)
            << QByteArray("ok") << QByteArray("xyz|end") << false << ahead;
        QTest::addRow("first member holds a marker%s", how)
            << QByteArray() << QByteArray("|end|") << true << ahead;
    }
}

void TestArchive::forgedMarkerIsRefused()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, inFirstBlock);
    QFETCH(bool, readAhead);
    const ShiftTable enc(QByteArray("00"), Direction::Encrypt);
    OutputFile archive(path("forged.bin"));
    archive.open(QStringLiteral("create"));
    ArchiveWriter writer(archive);
    writer.setReadAhead(readAhead);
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
    QCOMPARE(scanArchive(archive.fileName()), 2);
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
            const testutil::FileSizeLimit full(limit);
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
            QCOMPARE(scanArchive(archive.fileName()), 1);
    }
}

void TestArchive::badMembersAreErrors()
{
    const ShiftTable dec(QByteArray("123"), Direction::Decrypt);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);

    // Overlapping markers give member 2 a negative length.
    QVERIFY(testutil::writeAll(path("overlap.bin"), "|end|end|"));
    const QList<ArchiveMember> overlapping = ::members(path("overlap.bin"));
    QCOMPARE(overlapping.size(), 2);
    ArchiveReader overlap(path("overlap.bin"));
    QCOMPARE(overlap.extractMember(overlapping[0], sink, dec), qint64(0));
    const QString error
        = testutil::errorOf([&] { overlapping[1].checkedLength(QStringLiteral("a.arc")); });
    QVERIFY2(error.startsWith(QStringLiteral("Член №2 архива повреждён «a.arc»: его маркер конца")),
        qPrintable(error));
    QVERIFY_THROWS_EXCEPTION(Error, overlap.extractMember(overlapping[1], sink, dec));
    QVERIFY_THROWS_EXCEPTION(Error, overlap.extractMember(overlapping[1], path("never"), dec));
    QVERIFY(!QFile::exists(path("never")));

    // The archive shrinks or changes after the scan.
    QVERIFY(testutil::writeAll(path("changed.bin"), "abcdef|end|ghijkl|end|"));
    const QList<ArchiveMember> before = ::members(path("changed.bin"));
    ArchiveReader changed(path("changed.bin"));
    QVERIFY(testutil::writeAll(path("changed.bin"), "abcdef|end|ghi"));
    QVERIFY_THROWS_EXCEPTION(Error, changed.extractMember(before[1], sink, dec));
    QVERIFY(testutil::writeAll(path("changed.bin"), "abcdefXXXXXghijkl|end|"));
    QVERIFY_THROWS_EXCEPTION(Error, changed.extractMember(before[0], path("out"), dec));
    QVERIFY(!QFile::exists(path("out")));
}

void TestArchive::hostileArchives()
{
    // A million empty members, and markers four bytes apart: the reader walks either one
    // member at a time, numbering as it goes, whatever the count.
    const qsizetype count = 1 << 20;
    QVERIFY(testutil::writeAll(path("empty.bin"), QByteArray("|end|").repeated(count)));
    ArchiveReader empty(path("empty.bin"));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const ShiftTable dec(QByteArray("123"), Direction::Decrypt);
    qint64 seen = 0;
    while (empty.findNext()) {
        if (++seen % 4096 == 0) // extracting every one is the same work a million times
            QCOMPARE(empty.extractMember(empty.member(), sink, dec), qint64(0));
    }
    QCOMPARE(seen, count);
    QCOMPARE(empty.member().number, count);
    QCOMPARE(empty.member().markerEnd, count * 5);

    QVERIFY(testutil::writeAll(path("bars.bin"), QByteArray("|end").repeated(count) + '|'));
    ArchiveReader bars(path("bars.bin"));
    QVERIFY(bars.findNext());
    QCOMPARE(bars.extractMember(bars.member(), sink, dec), qint64(0));
    QVERIFY(bars.findNext());
    QCOMPARE(bars.member().markerEnd, 9);
    QVERIFY_THROWS_EXCEPTION(Error, bars.extractMember(bars.member(), sink, dec));
    QCOMPARE(sink.data(), QByteArray());
    QCOMPARE(scanArchive(path("bars.bin")), count);
}

QTEST_APPLESS_MAIN(TestArchive)
#include "tst_archive.moc"
