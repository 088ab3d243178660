#include "base/amount.h"
#include "base/error.h"
#include "base/speed.h"
#include "cipher/key.h"
#include "cipher/pass.h"
#include "cipher/shifttable.h"
#include "testutil.h"

#include <QBuffer>
#include <QTest>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace vanterel;

namespace {

// The byte-by-byte rule, written out plainly as the reference for the block pass.
QByteArray referenceTransform(const QByteArray &data, const QByteArray &key, Direction direction)
{
    QByteArray out = data;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const int d = shiftForPosition(key, i + 1);
        const int b = quint8(data[i]);
        // Adding 256 before the mask keeps the difference from going negative: byte 3 with shift 5
        // gives 254.
        out[i] = char(direction == Direction::Encrypt ? (b + d) & 0xFF : (b - d + 256) & 0xFF);
    }
    return out;
}

// Runs a whole pass in memory. An exception from `runPass` goes straight through to the caller,
// which is what the tests of the limit and of cancelling catch.
QByteArray passThrough(const QByteArray &data, const ShiftTable &table, PassOptions options = {})
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    runPass(in, out, table, options);
    return out.data();
}

} // namespace

class TestCipher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void speedText_data();
    void speedText();
    void generatedKeys();
    void schedule_data();
    void schedule();
    void byteTransform();
    void blockPassMatchesByteRule_data();
    void blockPassMatchesByteRule();
    void limitAndEmptySource();
    void emptyKeyIsRefused();
    void ioFailures();
    void progressAndCancel();
    void slowSourceStillFlows();
    void copiesLandOnCacheLines_data();
    void copiesLandOnCacheLines();
};

void TestCipher::generatedKeys()
{
    for (int length : { 1, 3, 6, 200 })
        QCOMPARE(generateKey(length).size(), length);
    // Two keys of 200 digits drawn from nine agree by chance once in 9^200 tries, so equal ones
    // mean a generator that repeats itself.
    QVERIFY(generateKey(200) != generateKey(200));

    // The digits 0…8, each as likely as the others: Pearson's chi-squared over 450,000 digits
    // (8 degrees of freedom). The bound is passed by chance about once in 2*10^11 runs, so the
    // check never flakes; a digit favoured by a twenty-eighth (a random byte taken modulo 9)
    // gives about 145.
    constexpr int kKeys = 450;
    constexpr int kLength = 1000;
    std::array<qint64, 9> counts{};
    for (int i = 0; i < kKeys; ++i)
        for (const char c : generateKey(kLength)) {
            // Must come before the count: a character outside the range would index past the
            // array's nine places.
            QVERIFY2(c >= '0' && c <= '8', "only the digits 0…8 are generated");
            ++counts[size_t(c - '0')];
        }
    // Here 450 * 1000 / 9 = 50,000 of each digit; a digit counted 50,500 times would add 500 * 500
    // / 50,000 = 5 to the sum.
    const double expected = double(kKeys) * kLength / 9;
    double chiSquared = 0;
    for (const qint64 count : counts)
        chiSquared += (double(count) - expected) * (double(count) - expected) / expected;
    QVERIFY2(chiSquared < 70, qPrintable(QStringLiteral("chi-squared %1").arg(chiSquared)));
}

void TestCipher::schedule_data()
{
    // With N the key's length in bytes, position p takes the character at zero-based index p mod
    // N, and the last index means no shift. For "123", position 1 gives index 1, digit 2; position
    // 2 gives index 2, unshifted; position 3 gives index 0, digit 1.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QList<int>>("shifts"); // for positions 1, 2, 3, …
    // Three characters: positions 1…6 use characters 2, none, 1, 2, none, 1.
    QTest::newRow("three digits") << QByteArray("123") << QList<int>{ 2, 0, 1, 2, 0, 1 };
    // The last character never takes part; every N-th byte from byte N-1 is unshifted.
    QTest::newRow("six digits") << QByteArray("123456")
                                << QList<int>{ 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1 };
    QTest::newRow("typed nine") << QByteArray("999") << QList<int>{ 9, 0, 9, 9, 0, 9 };
    QTest::newRow("non-digits count 0") << QByteArray("a5b") << QList<int>{ 5, 0, 0, 5, 0, 0 };
    QTest::newRow("one character shifts nothing") << QByteArray("7") << QList<int>{ 0, 0, 0 };
    QTest::newRow("two characters") << QByteArray("45") << QList<int>{ 0, 4, 0, 4 };
    // The last two bytes form one character, yet N is 3 and the digit 1 comes at position 3;
    // counted in characters N would be 2 and it would come at position 2.
    QTest::newRow("utf-8 bytes count 0")
        << QByteArray("1\xd0\x96") << QList<int>{ 0, 0, 1, 0, 0, 1 };
}

void TestCipher::schedule()
{
    QFETCH(QByteArray, key);
    QFETCH(QList<int>, shifts);
    for (int p = 1; p <= shifts.size(); ++p)
        QCOMPARE(shiftForPosition(key, p), shifts[p - 1]);
}

void TestCipher::byteTransform()
{
    // Key "089": position 1 uses "8", position 2 is unshifted.
    const ShiftTable enc(QByteArray("089"), Direction::Encrypt);
    // Both ends of the range: 255 + 8 wraps to 7 here, and below 3 - 5 wraps to 254. The same
    // buffer is passed twice, so the transform has to work in place.
    char b[2] = { char(255), char(255) };
    enc.apply(b, b, 2, 1);
    QCOMPARE(quint8(b[0]), quint8(7));
    QCOMPARE(quint8(b[1]), quint8(255));

    const ShiftTable dec(QByteArray("050"), Direction::Decrypt);
    char c = 3;
    dec.apply(&c, &c, 1, 1);
    QCOMPARE(quint8(c), quint8(254));
}

void TestCipher::blockPassMatchesByteRule_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("blockSize");
    QTest::addColumn<bool>("readAhead");
    for (bool ahead : { false, true }) {
        const QByteArray tag = ahead ? " (reading ahead)" : "";
        QTest::newRow(QByteArray("short file, default blocks" + tag).constData())
            << QByteArray("381726") << qsizetype(1000) << kBlockSize << ahead;
        // 4099 leaves 4 when divided by 7, so each block begins at another point of the key than
        // the one before, and an error in carrying the position over shows up.
        QTest::newRow(QByteArray("blocks not a multiple of N" + tag).constData())
            << QByteArray("8172635") << qsizetype(100003) << qsizetype(4099) << ahead;
        QTest::newRow(QByteArray("one-byte blocks" + tag).constData())
            << QByteArray("8172") << qsizetype(517) << qsizetype(1) << ahead;
        QTest::newRow(QByteArray("200-digit key, 3 MiB" + tag).constData())
            << generateKey(200) << qsizetype(3 * 1024 * 1024 + 17) << kBlockSize << ahead;
        QTest::newRow(QByteArray("key longer than a chunk" + tag).constData())
            << generateKey(40000) << qsizetype(200000) << qsizetype(65536) << ahead;
        QTest::newRow(QByteArray("typed text key" + tag).constData())
            << QByteArray("пароль9") << qsizetype(5000) << qsizetype(777) << ahead;
    }
}

void TestCipher::blockPassMatchesByteRule()
{
    QFETCH(QByteArray, key);
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, blockSize);
    QFETCH(bool, readAhead);
    const QByteArray data = testutil::pattern(size);
    PassOptions options;
    options.blockSize = blockSize;
    options.readAhead = readAhead;
    const QByteArray encrypted = passThrough(data, ShiftTable(key, Direction::Encrypt), options);
    QCOMPARE(encrypted.size(), data.size());
    // Checked against the rule before the round trip: decrypting back to the source would also
    // succeed with a pass that changes nothing.
    QVERIFY(encrypted == referenceTransform(data, key, Direction::Encrypt));
    const QByteArray decrypted
        = passThrough(encrypted, ShiftTable(key, Direction::Decrypt), options);
    QVERIFY(decrypted == data);
}

void TestCipher::limitAndEmptySource()
{
    const ShiftTable table(QByteArray("123"), Direction::Encrypt);
    QCOMPARE(passThrough({}, table), QByteArray());

    PassOptions options;
    options.limit = 4;
    QCOMPARE(passThrough("abcdefgh", table, options),
        referenceTransform("abcd", "123", Direction::Encrypt));
    options.limit = 0;
    QCOMPARE(passThrough("abc", table, options), QByteArray());
    // The limit is a demand as well as a cap: a source that ends after 3 of 10 bytes is an error,
    // while the limit of 0 above is met at once.
    options.limit = 10;
    QVERIFY_THROWS_EXCEPTION(Error, passThrough("abc", table, options));
}

void TestCipher::emptyKeyIsRefused()
{
    QVERIFY_THROWS_EXCEPTION(Error, ShiftTable(QByteArray(), Direction::Decrypt));
}

void TestCipher::ioFailures()
{
    const ShiftTable table(QByteArray("123"), Direction::Encrypt);
    for (bool ahead : { false, true }) {
        PassOptions options;
        options.blockSize = 10;
        options.readAhead = ahead;
        {
            testutil::FailingDevice in(testutil::FailingDevice::OnRead, 25, testutil::pattern(100));
            in.open(QIODevice::ReadOnly);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            const QString error = testutil::errorOf([&] { runPass(in, out, table, options); });
            QVERIFY2(error.contains(QStringLiteral("injected read failure")), qPrintable(error));
        }
        {
            QBuffer in;
            in.setData(testutil::pattern(100));
            in.open(QIODevice::ReadOnly);
            // Three blocks of 10 fit under 35 and the fourth would reach 40, so that one must
            // leave nothing behind.
            testutil::FailingDevice out(testutil::FailingDevice::OnWrite, 35);
            out.open(QIODevice::WriteOnly);
            QVERIFY_THROWS_EXCEPTION(Error, runPass(in, out, table, options));
            QCOMPARE(out.data().size(), 30); // whole blocks written before the failure
        }
    }
}

void TestCipher::progressAndCancel()
{
    const ShiftTable table(QByteArray("123"), Direction::Encrypt);
    QList<qint64> seen;
    PassOptions options;
    options.blockSize = 40;
    options.progress = [&seen](qint64 done) {
        seen.append(done);
        return true;
    };
    passThrough(testutil::pattern(100), table, options);
    QCOMPARE(seen, (QList<qint64>{ 40, 80, 100 }));

    // Returning false cancels: the first report, 40, passes, and 80 stops the pass. The test is
    // "less than", so a report that jumps past 80 cancels too.
    options.progress = [](qint64 done) { return done < 80; };
    QVERIFY_THROWS_EXCEPTION(Cancelled, passThrough(testutil::pattern(100), table, options));
    options.readAhead = true;
    QVERIFY_THROWS_EXCEPTION(Cancelled, passThrough(testutil::pattern(100 * 1024), table, options));
}

namespace {

// A source whose second block comes only once the first has been written, as from a pipe
// whose writer waits for an answer to what it sent.
class AnswerAwaitingSource : public QIODevice {
    Q_OBJECT
public:
    AnswerAwaitingSource(QByteArray data, qint64 block)
        : m_data(std::move(data))
        , m_block(block)
    {
    }
    bool isSequential() const override { return true; }
    void answered()
    {
        // The flag is set under the mutex and stays set, so a wait that begins after the answer
        // ends at once and no notification can be missed.
        const std::lock_guard<std::mutex> held(m_mutex);
        m_answered = true;
        m_changed.notify_all();
    }
    bool waitedInVain()
    {
        const std::lock_guard<std::mutex> held(m_mutex);
        return m_inVain;
    }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // The position equals one block when the second is asked for. `wait_for` returns the
        // flag's value, so after 10 seconds unanswered `m_inVain` becomes true and the read goes
        // on: the test then fails instead of hanging.
        if (m_pos == m_block) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_inVain = !m_changed.wait_for(
                lock, std::chrono::seconds(10), [this] { return m_answered; });
        }
        const qint64 n = qMin(qMin(max, m_block), qint64(m_data.size()) - m_pos);
        memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
    const qint64 m_block;
    // Touched by `readData` alone, so it needs no mutex, unlike the two flags below.
    qint64 m_pos = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false;
    bool m_inVain = false;
};

} // namespace

// Reading ahead, the writer takes blocks in batches, but a block that came before the source
// paused is written at once, not when the next ones come.
void TestCipher::slowSourceStillFlows()
{
    const qint64 block = 16;
    const QByteArray data = testutil::pattern(4 * block);
    AnswerAwaitingSource source(data, block);
    // Unbuffered, or `QIODevice` would fill a buffer of its own and ask for more than the pass
    // wants.
    source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PassOptions options;
    options.blockSize = block;
    options.readAhead = true;
    // While the source waits there are only 16 bytes to write, so the first report is exactly one
    // block; that report is what lets the second block go.
    options.progress = [&](qint64 done) {
        if (done == block)
            source.answered();
        return true;
    };
    runPass(source, out, ShiftTable(QByteArray("123"), Direction::Encrypt), options);
    QVERIFY2(!source.waitedInVain(), "the first block was held back until more came");
    QVERIFY(out.data() == referenceTransform(data, "123", Direction::Encrypt));
}

namespace {

// A file in memory that keeps where each read was asked to put its bytes and at what offset.
class AddressKeepingSource : public QIODevice {
    Q_OBJECT
public:
    explicit AddressKeepingSource(QByteArray data)
        : m_data(std::move(data))
    {
    }
    qint64 size() const override { return m_data.size(); }
    std::vector<std::pair<quintptr, qint64>> reads; // address, offset

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = qMin(max, m_data.size() - pos());
        if (n > 0)
            reads.emplace_back(quintptr(out), pos());
        memcpy(out, m_data.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
};

// Keeps the size of every write.
class WriteSizesSink : public QBuffer {
    Q_OBJECT
public:
    std::vector<qint64> sizes;

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        sizes.push_back(size);
        return QBuffer::writeData(data, size);
    }
};

} // namespace

void TestCipher::copiesLandOnCacheLines_data()
{
    QTest::addColumn<bool>("readAhead");
    QTest::addColumn<qint64>("sourceStart");
    QTest::addColumn<qint64>("destinationOffset");
    for (const bool ahead : { true, false }) {
        const QByteArray tag = ahead ? " (reading ahead)" : "";
        QTest::newRow(QByteArray("a file to a file" + tag).constData()) << ahead << 0ll << 0ll;
        QTest::newRow(QByteArray("a file into an archive" + tag).constData())
            << ahead << 0ll << 4096ll * 9 + 5;
        QTest::newRow(QByteArray("a member out of an archive" + tag).constData())
            << ahead << 70ll << 0ll;
    }
}

// The kernel's copy to memory or to a file offset off a cache line is several times slower:
// every read lands at a place in its buffer that stands to a line as its source offset does,
// and every write after the first starts on a page of the destination file.
void TestCipher::copiesLandOnCacheLines()
{
    QFETCH(bool, readAhead);
    QFETCH(qint64, sourceStart);
    QFETCH(qint64, destinationOffset);
    const QByteArray data = testutil::pattern(sourceStart + 5 * kBlockSize + 99);
    AddressKeepingSource source(data);
    source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QVERIFY(source.seek(sourceStart));
    WriteSizesSink out;
    out.open(QIODevice::WriteOnly);
    PassOptions options;
    options.readAhead = readAhead;
    options.destinationOffset = destinationOffset;
    runPass(source, out, ShiftTable(QByteArray("123"), Direction::Encrypt), options);
    QVERIFY(out.data() == referenceTransform(data.mid(sourceStart), "123", Direction::Encrypt));
    QVERIFY(!source.reads.empty());
    for (const auto &[address, offset] : source.reads)
        QCOMPARE((address - quintptr(offset)) % 64, quintptr(0));
    qint64 at = destinationOffset + out.sizes.front();
    for (size_t i = 1; i < out.sizes.size(); ++i) {
        QCOMPARE(at % 4096, 0ll);
        at += out.sizes[i];
    }
}

void TestCipher::speedText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("shown");
    // A megabyte is 10^6 bytes: in mebibytes the first row would read 4.8.
    QTest::newRow("megabytes") << qint64(5'000'000) << qint64(1000) << QStringLiteral("5.0 МБ/с");
    QTest::newRow("below ten, a decimal")
        << qint64(19'880'000) << qint64(2000) << QStringLiteral("9.9 МБ/с");
    QTest::newRow("ten and above, whole")
        << qint64(250'400'000) << qint64(1000) << QStringLiteral("250 МБ/с");
    // Zero time gives the speed of one millisecond, 3 MB in 0.001 s, rather than a division by
    // zero.
    QTest::newRow("no time gone yet")
        << qint64(3'000'000) << qint64(0) << QStringLiteral("3000 МБ/с");
}

void TestCipher::speedText()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, milliseconds);
    QFETCH(QString, shown);
    // The qualifier is needed: inside this class the bare name means the test slot.
    QCOMPARE(vanterel::speedText(bytes, milliseconds), shown);
    // The same amount in a second, without the "per second".
    if (milliseconds == 1000)
        QCOMPARE(vanterel::amountText(bytes) + QStringLiteral("/с"), shown);
}

QTEST_APPLESS_MAIN(TestCipher)
#include "tst_cipher.moc"
