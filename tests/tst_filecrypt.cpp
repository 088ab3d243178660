/*
 * Runs FileTransform on real files and reads the results back from disk. A job is built from a
 * source and a destination path, opened, and then run with a ShiftTable. The tests cover a full
 * round trip, an output that is the input under another name, a pass stopped halfway, and paths
 * that cannot be opened. They share only the temporary folder, which is replaced before each test.
 */
#include "base/error.h"
#include "cipher/key.h"
#include "filecrypt/filecrypt.h"
#include "fileio/fileio.h"
#include "testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace vanterel;

class TestFileCrypt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void roundTrip();
    void outputThatIsTheInputIsRefused_data();
    void outputThatIsTheInputIsRefused();
    void cancelledPassLeavesDestinationAsItWas();
    void openFailuresNameTheFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Null until init() has run, so path() must not be called earlier.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileCrypt::init()
{
    // Qt Test calls init() before every data row too. Assigning the new folder deletes the
    // previous one with its files, so each row can create "sub" and the links afresh.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileCrypt::roundTrip()
{
    // 3145733 bytes is an odd size, so a pass in blocks of any even size ends on a partial block.
    const QByteArray data = testutil::pattern(3 * 1024 * 1024 + 5);
    QVERIFY(testutil::writeAll(path(QStringLiteral("исходный.bin")), data));
    const QByteArray key = generateKey(17);
    FileTransform enc(path(QStringLiteral("исходный.bin")), path(QStringLiteral("шифр.bin")));
    enc.open();
    QCOMPARE(enc.run(ShiftTable(key, Direction::Encrypt)), qint64(data.size()));
    const QByteArray cipher = testutil::readAll(path(QStringLiteral("шифр.bin")));
    QCOMPARE(cipher.size(), data.size());
    QVERIFY(cipher != data);

    FileTransform dec(path(QStringLiteral("шифр.bin")), path(QStringLiteral("снова.bin")));
    dec.open();
    dec.run(ShiftTable(key, Direction::Decrypt));
    QVERIFY(testutil::readAll(path(QStringLiteral("снова.bin"))) == data);
}

void TestFileCrypt::outputThatIsTheInputIsRefused_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("same path") << QStringLiteral("source.txt");
    // Needs the folder "sub" to exist, as POSIX systems look it up before going back through "..".
    QTest::newRow("other spelling") << QStringLiteral("./sub/../source.txt");
#ifndef Q_OS_WIN
    // Left out on Windows, where QFile::link() makes a .lnk shortcut instead.
    QTest::newRow("symbolic link") << QStringLiteral("link.txt");
#endif
    QTest::newRow("hard link") << QStringLiteral("hard.txt");
}

void TestFileCrypt::outputThatIsTheInputIsRefused()
{
    QFETCH(QString, output);
    QVERIFY(testutil::writeAll(path(QStringLiteral("source.txt")), "precious"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
#ifdef Q_OS_WIN
    // CreateHardLinkW takes the new name first, while link() below takes the existing file first.
    QVERIFY(CreateHardLinkW(reinterpret_cast<const wchar_t *>(
                                QDir::toNativeSeparators(path(QStringLiteral("hard.txt"))).utf16()),
        reinterpret_cast<const wchar_t *>(
            QDir::toNativeSeparators(path(QStringLiteral("source.txt"))).utf16()),
        nullptr));
#else
    QVERIFY(QFile::link(path(QStringLiteral("source.txt")), path(QStringLiteral("link.txt"))));
    QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("source.txt"))).constData(),
                 QFile::encodeName(path(QStringLiteral("hard.txt"))).constData()),
        0);
#endif
    // Proves that the row's name really reaches the source, so the refusal below is for that
    // reason.
    QVERIFY(isSameFile(path(QStringLiteral("source.txt")), path(output)));
    FileTransform job(path(QStringLiteral("source.txt")), path(output));
    QVERIFY_THROWS_EXCEPTION(Error, job.open());
    QCOMPARE(testutil::readAll(path(QStringLiteral("source.txt"))), QByteArray("precious"));
    QVERIFY(!isSameFile(path(QStringLiteral("source.txt")), path(QStringLiteral("missing.txt"))));
}

void TestFileCrypt::cancelledPassLeavesDestinationAsItWas()
{
    QVERIFY(testutil::writeAll(path(QStringLiteral("big.bin")), testutil::pattern(3 * kBlockSize)));
    QVERIFY(testutil::writeAll(path(QStringLiteral("old.bin")), "old contents"));
    const ShiftTable table(QByteArray("123"), Direction::Encrypt);
    for (const QString &dest : { QStringLiteral("old.bin"), QStringLiteral("new.bin") }) {
        FileTransform job(path(QStringLiteral("big.bin")), path(dest));
        job.open();
        // The callback returns false once two of the three blocks are reported, which stops the
        // pass with data still to go.
        QVERIFY_THROWS_EXCEPTION(
            Cancelled, job.run(table, [](qint64 done) { return done < 2 * kBlockSize; }));
    }
    QCOMPARE(testutil::readAll(path(QStringLiteral("old.bin"))), QByteArray("old contents"));
    QVERIFY(!QFile::exists(path(QStringLiteral("new.bin"))));
    // Just big.bin and old.bin: each job is destroyed at the end of its turn, and no partial
    // output may remain.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

void TestFileCrypt::openFailuresNameTheFile()
{
    const QString missing = path(QStringLiteral("нет такого.bin"));
    const QString dest = path(QStringLiteral("no-folder/out.bin"));
    QVERIFY(testutil::writeAll(path(QStringLiteral("in.bin")), "x"));
    const auto quoted = [](const QString &file) {
        return QStringLiteral("«%1»").arg(QDir::toNativeSeparators(file));
    };
    const struct {
        QString source, dest, says; // what the message must say: the whole name, or why none
    } cases[] = {
        { missing, path(QStringLiteral("out.bin")), quoted(missing) },
        { path(QStringLiteral("in.bin")), dest, quoted(dest) },
        { path(QStringLiteral("in.bin")), QString(), QStringLiteral("Не указан файл результата") },
    };
    for (const auto &c : cases) {
        FileTransform job(c.source, c.dest);
        const QString error = testutil::errorOf([&] { job.open(); });
        // An open() that wrongly succeeds fails here too, as the empty error text contains none of
        // the expected strings.
        QVERIFY2(error.contains(c.says), qPrintable(error));
    }
    // The first case names this destination: a missing source must not leave an empty output
    // behind.
    QVERIFY(!QFile::exists(path(QStringLiteral("out.bin"))));
}

QTEST_APPLESS_MAIN(TestFileCrypt)
#include "tst_filecrypt.moc"
