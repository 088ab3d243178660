#include "base/error.h"
#include "fileio/mappedread.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vanterel;

// How a file is read through windows mapped into memory, and what happens to a window whose
// file changes under it.
class TestMappedRead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readsTheWholeFile_data();
    void readsTheWholeFile();
    void cutShorterWhileMapped();
    void notMapped();

private:
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }
    // What readMapped() handed over, in order, with `during` called at the first window; the
    // Error it threw, if any, in `error`.
    QByteArray read(const QString &file, const std::function<void()> &during, QString *error);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMappedRead::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestMappedRead::read(
    const QString &name, const std::function<void()> &during, QString *error)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return "not opened";
    QByteArray seen;
    try {
        const bool mapped
            = readMapped(file, QStringLiteral("Ошибка чтения"), [&](QByteArrayView w) {
                  if (seen.isEmpty() && during)
                      during();
                  if (w.size() > kMappedWindow)
                      throw Error(QStringLiteral("window too large"));
                  seen += w; // every byte of the window touched
              });
        if (!mapped)
            return "not mapped";
    } catch (const Error &e) {
        *error = e.message();
    }
    return seen;
}

void TestMappedRead::readsTheWholeFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("added");
    QTest::newRow("one byte") << qint64(1) << qint64(0);
    QTest::newRow("one window") << kMappedWindow << qint64(0);
    QTest::newRow("windows and a piece") << 2 * kMappedWindow + 12345 << qint64(0);
    // Bytes added while the first window is read are read too, as read() would.
    QTest::newRow("growing") << kMappedWindow + 1 << kMappedWindow;
}

void TestMappedRead::readsTheWholeFile()
{
    QFETCH(qint64, size);
    QFETCH(qint64, added);
    const QByteArray bytes = testutil::pattern(size + added);
    QVERIFY(testutil::writeAll(path("f"), bytes.left(size)));
    QString error;
    const QByteArray seen = read(
        path("f"),
        [&] {
            QFile more(path("f"));
            QVERIFY(more.open(QIODevice::Append));
            QCOMPARE(more.write(bytes.sliced(size)), added);
        },
        &error);
    QCOMPARE(error, QString());
    QCOMPARE(seen.size(), bytes.size());
    QVERIFY(seen == bytes);
}

void TestMappedRead::cutShorterWhileMapped()
{
    // Cut inside a page of the window being read, and to nothing: the program goes on, the
    // window reads as zeros from the page after the cut, and the read fails naming the file.
    for (const qint64 cut : { 10000, 0 }) {
        const QByteArray bytes = testutil::pattern(2 * kMappedWindow, 3);
        QVERIFY(testutil::writeAll(path("cut"), bytes));
        QString error;
        const QByteArray seen = read(
            path("cut"), [&] { QVERIFY(QFile::resize(path("cut"), cut)); }, &error);
        QVERIFY2(error.startsWith(QStringLiteral("Ошибка чтения «")) && error.contains(u"cut")
                && error.endsWith(QStringLiteral("файл стал короче, пока его читали")),
            qPrintable(error));
        QCOMPARE(seen.size(), kMappedWindow);
        QVERIFY(seen.startsWith(bytes.left(cut)));
        const qint64 page = (cut + 4095) / 4096 * 4096; // the rest of the cut's page stays
        QVERIFY(seen.sliced(page) == QByteArray(kMappedWindow - page, '\0'));
    }
}

void TestMappedRead::notMapped()
{
    // Nothing to map: the caller reads instead.
    QVERIFY(testutil::writeAll(path("empty"), {}));
    QString error;
    QCOMPARE(read(path("empty"), {}, &error), QByteArray("not mapped"));
    QCOMPARE(read(QStringLiteral("/dev/zero"), {}, &error), QByteArray("not mapped"));
    QCOMPARE(error, QString());
}

QTEST_APPLESS_MAIN(TestMappedRead)
#include "tst_mappedread.moc"
