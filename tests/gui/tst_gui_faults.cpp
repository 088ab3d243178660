// The windows on a full disk (a 1 MiB tmpfs, mounted when the test runs as root): the error
// reaches the error dialog, the window is ready again, and nothing that existed is lost.

#include "app/unit1.h"
#include "filecrypt/unit7.h"
#include "guifixture.h"
#include "security/passwordfile.h"
#include "security/unit9.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QDir>
#include <QTest>

class TestGuiFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullDisk();

private:
    testutil::TmpfsMount m_full{ QStringLiteral("size=1M") };
};

void TestGuiFaults::fullDisk()
{
    if (!m_full.isMounted())
        QSKIP("a 1 MiB tmpfs is mounted only when the test runs as root");
    GuiFixture fx;
    const QString full = m_full.path();
    QVERIFY(testutil::writeAll(fx.path(QStringLiteral("big")), testutil::pattern(2 * 1024 * 1024)));
    QVERIFY(testutil::writeAll(full + QStringLiteral("/old.enc"), "old contents"));

    QVERIFY(click(Form1, "Button1"));
    QVERIFY(unlock(Form7));
    type(Form7, "Edit2", fx.path(QStringLiteral("big")));
    type(Form7, "Edit4", full + QStringLiteral("/old.enc"));
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(fx.errors.size(), 1);
    QVERIFY2(fx.errors.first().contains(QStringLiteral("old.enc")), qPrintable(fx.errors.first()));
    QCOMPARE(testutil::readAll(full + QStringLiteral("/old.enc")), QByteArray("old contents"));
    QVERIFY(visible(Form7, "Button3"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Ожидание"));
    QVERIFY(click(Form7, "Button2"));

    // Change password with the password file on a disk that has no byte left.
    QDir::setCurrent(full);
    vanterel::writePasswordFile(QStringLiteral("1234"));
    const QString filler = testutil::fillUp(full);
    QVERIFY(click(Form1, "Button5"));
    type(Form9, "Edit1", QStringLiteral("1234"));
    QVERIFY(click(Form9, "Button1"));
    type(Form9, "Edit1", QStringLiteral("5678"));
    QVERIFY(click(Form9, "Button3"));
    QCOMPARE(fx.errors.size(), 2);
    QVERIFY(visible(Form9, "Button3") && !visible(Form9, "Label4")); // it may be tried again
    QVERIFY(vanterel::verifyPassword(QStringLiteral("1234")));
    QVERIFY(QFile::remove(filler));
    QVERIFY(click(Form9, "Button3"));
    QVERIFY(visible(Form9, "Label4"));
    QVERIFY(vanterel::verifyPassword(QStringLiteral("5678")));
    QDir::setCurrent(fx.dir());
}

QTEST_MAIN(TestGuiFaults)
#include "tst_gui_faults.moc"
