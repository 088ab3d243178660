/*
 * Checks the password file: one line holding the 32 lower-case hexadecimal digits of the
 * password's MD5 digest, then three further characters. The digest is first compared with known
 * values, then hand-written files go through verifyPassword, which has three outcomes here: a
 * match, no match, or an error for a damaged or unreadable file. The last tests run
 * writePasswordFile and verifyPassword against each other, the final one with a write that fails.
 * Everything happens at one path in a temporary folder that init() renews, so no case sees
 * another's file.
 */
#include "base/error.h"
#include "security/passwordfile.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace vanterel;

class TestPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void digestMatchesRfc1321_data();
    void digestMatchesRfc1321();
    void verify_data();
    void verify();
    void damagedFileIsAnError_data();
    void damagedFileIsAnError();
    void unreadableFileIsAnError();
    void writeThenVerify();
    void failedWriteKeepsOldFile();

private:
    // Held by pointer so that init() can swap in a new folder; the old one is deleted from disk
    // when its object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only builds the name; the file exists once a test has written it. Needs init() to have run.
    QString path() const { return m_dir->filePath(QStringLiteral("md5")); }
};

// Qt Test calls this before every test function and again before each data row.
void TestPassword::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPassword::digestMatchesRfc1321_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << ""
                           << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("a") << "a"
                       << "0cc175b9c0f1b6a831c399e269772661";
    QTest::newRow("abc") << "abc"
                         << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("message digest") << "message digest"
                                    << "f96b697d7cb7938d525a2f31aaf161d0";
    QTest::newRow("a-z") << "abcdefghijklmnopqrstuvwxyz"
                         << "c3fcd3d76192e4007dfb496cca67e13b";
    // 62 bytes: with MD5's padding byte and 8-byte length that makes 71, so a second 64-byte block
    // is needed although the text fits in one.
    QTest::newRow("A-Za-z0-9") << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                               << "d174ab98d277d9f5a5611c2c9f419d9f";
    QTest::newRow("8 x 1234567890")
        << "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
        << "57edf4a22be3c955ac49da2e2107b67a";
    // The digest that the hand-written files below are built from.
    QTest::newRow("1234") << "1234"
                          << "81dc9bdb52d04dc20036dbd8313ed055";
}

void TestPassword::digestMatchesRfc1321()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(passwordDigest(text), digest);
}

void TestPassword::verify_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");
    const QByteArray d1234 = "81dc9bdb52d04dc20036dbd8313ed055";
    const QByteArray dEmpty = "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("digest and letters") << d1234 + "qwe"
                                        << "1234" << true;
    QTest::newRow("wrong password") << d1234 + "qwe"
                                    << "1235" << false;
    QTest::newRow("trailing LF") << d1234 + "abc\n"
                                 << "1234" << true;
    QTest::newRow("trailing CR LF and more lines") << d1234 + "abc\r\nxyz\n"
                                                   << "1234" << true;
    // The tail is counted in characters, not bytes: in UTF-8 "1!Ж" is three characters in four
    // bytes and matches, while "abcd", also four bytes, does not.
    QTest::newRow("any three characters") << d1234 + "1!Ж"
                                          << "1234" << true;
    // An intact digest with a wrong tail is a plain mismatch, not an error as in the damaged files
    // below.
    QTest::newRow("digest alone") << d1234 << "1234" << false;
    QTest::newRow("upper-case digest") << d1234.toUpper() + "abc"
                                       << "1234" << false;
    QTest::newRow("four letters") << d1234 + "abcd"
                                  << "1234" << false;
    QTest::newRow("empty password") << dEmpty + "zzz"
                                    << "" << true;
    QTest::newRow("empty password, other file") << d1234 + "zzz"
                                                << "" << false;
    // The expected digest comes from passwordDigest itself, so this row shows that file and typed
    // text are encoded alike, not which encoding is used.
    QTest::newRow("cyrillic password")
        << passwordDigest(QStringLiteral("пароль")).toLatin1() + "abc" << QStringLiteral("пароль")
        << true;
    // A first line of 100,032 bytes with no line break must end in an ordinary refusal.
    QTest::newRow("long first line") << d1234 + QByteArray(100000, 'a') << "1234" << false;
}

void TestPassword::verify()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    QVERIFY(testutil::writeAll(path(), file));
    QCOMPARE(verifyPassword(typed, path()), match);
}

void TestPassword::damagedFileIsAnError_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray d1234 = "81dc9bdb52d04dc20036dbd8313ed055";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("ab");
    QTest::newRow("digest cut short") << d1234.left(20);
    // Still 35 characters long; only the first digit is wrong, so a check of the length alone
    // would let it through.
    QTest::newRow("not hexadecimal") << QByteArray("g") + d1234.mid(1) + "abc";
    // The first line is empty, and the sound digest below it must not be picked up.
    QTest::newRow("digest on the second line") << QByteArray("\n") + d1234 + "abc";
    QTest::newRow("zeros") << QByteArray(35, '\0');
}

// A file that no password can match is not a silent lockout: the gate says that the file is
// damaged, names it and says how to get the default password back; the file stays as it is.
void TestPassword::damagedFileIsAnError()
{
    QFETCH(QByteArray, file);
    QVERIFY(testutil::writeAll(path(), file));
    // The error must not depend on what was typed, an empty password included.
    for (const QString &typed : { QStringLiteral("1234"), QString() }) {
        const QString error = testutil::errorOf([&] { verifyPassword(typed, path()); });
        QVERIFY2(error.contains(QStringLiteral("повреждён")), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path())), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("удалите этот файл")), qPrintable(error));
    }
    QCOMPARE(testutil::readAll(path()), file);
}

void TestPassword::unreadableFileIsAnError()
{
    // The order matters: the new folder has no such file at first, and the second pass puts a
    // directory under that name, which exists but cannot be read as a file.
    for (bool asDirectory : { false, true }) {
        if (asDirectory)
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("md5")));
        const QString error
            = testutil::errorOf([&] { verifyPassword(QStringLiteral("1234"), path()); });
        QVERIFY2(!error.isEmpty(), "a missing or unreadable password file must be an error");
        QVERIFY2(error.contains(QDir::toNativeSeparators(path())), qPrintable(error));
    }
}

void TestPassword::writeThenVerify()
{
    for (const QString &password : { QStringLiteral("новый"), QString() }) {
        // The digest, then three letters a…z drawn afresh for every write: over five writes of
        // one password at least two differ (all five alike by chance: once in 17576^4).
        QSet<QByteArray> letters;
        for (int write = 0; write < 5; ++write) {
            writePasswordFile(password, path());
            const QByteArray content = testutil::readAll(path());
            QCOMPARE(content.size(), 35);
            QCOMPARE(content.left(32), passwordDigest(password).toLatin1());
            for (char c : content.mid(32))
                QVERIFY2(c >= 'a' && c <= 'z', content.constData());
            QVERIFY(verifyPassword(password, path()));
            // Neither password in the loop is "1234", so a check that accepted everything would
            // fail here.
            QVERIFY(!verifyPassword(QStringLiteral("1234"), path()));
            letters.insert(content.mid(32));
        }
        QVERIFY2(letters.size() >= 2, "the letters are the same in every write");
    }
}

void TestPassword::failedWriteKeepsOldFile()
{
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    writePasswordFile(QStringLiteral("1234"), path());
    const QByteArray before = testutil::readAll(path());
    // The disk fills up half-way through the new digest, as it does for root too (a folder
    // that is not writable would not do: the file in it is then replaced in place).
    QString error;
    {
        // Half of 35 bytes is 17, so the new content cannot be written whole. The inner block
        // keeps the limit to this one write, before the checks that follow.
        const testutil::FileSizeLimit full(before.size() / 2);
        error = testutil::errorOf([&] { writePasswordFile(QStringLiteral("5678"), path()); });
    }
    QVERIFY2(error.contains(QStringLiteral("md5")), qPrintable(error));
    // Compares the three random letters too, so even a rewrite with the old password would almost
    // surely show.
    QCOMPARE(testutil::readAll(path()), before);
    QVERIFY(verifyPassword(QStringLiteral("1234"), path()));
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestPassword)
#include "tst_password.moc"
