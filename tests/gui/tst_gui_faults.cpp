// The windows' error messages: in Russian, naming the file and the reason; and on a full disk
// (a 1 MiB tmpfs, mounted when the test runs as root) the error reaches the error dialog, the
// window is ready again, and nothing that existed is lost.

#include "app/unit1.h"
#include "filecrypt/unit7.h"
#include "guifixture.h"
#include "security/passwordfile.h"
#include "security/unit9.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

// There is no init() here: both tests make their own GuiFixture as a local, so messagesInRussian
// gets a new one for each row.
class TestGuiFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messagesInRussian_data();
    void messagesInRussian();
    void fullDisk();

private:
    // Built with the test object, so one mount serves the whole run; without root, isMounted() is
    // false and fullDisk is skipped.
    testutil::TmpfsMount m_full{ QStringLiteral("size=1M") };
};

void TestGuiFaults::messagesInRussian_data()
{
    // The boxes to fill ("Box=text", where "@" stands for the test's folder), the button that
    // fails, and the file the message names.
    QTest::addColumn<QString>("menuButton");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("named");
    // Takes plain literals so that a row fits on a line or two. They are read as UTF-8, which
    // keeps the Cyrillic in names such as "@/нет" intact.
    const auto row
        = [](const char *name, const char *menu, const char *window,
              std::initializer_list<const char *> boxes, const char *button, const char *named) {
              QStringList filled;
              for (const char *box : boxes)
                  filled.append(QString::fromUtf8(box));
              QTest::newRow(name) << menu << window << filled << button << named;
          };
    // The one row that fails at the password itself: "Button1" makes the test delete the password
    // file instead of unlocking the window.
    row("no password file", "Button1", "Form7", { "Edit1=1234" }, "Button1", "@/md5");
    row("missing source", "Button1", "Form7", { "Edit2=@/нет", "Edit4=@/out" }, "Button3", "@/нет");
    // With no file to name, the last column is empty and the check for a name is skipped.
    row("no source named", "Button1", "Form7", { "Edit2=", "Edit4=@/out" }, "Button3", "");
    row("a folder as the source", "Button1", "Form7", { "Edit2=@", "Edit4=@/out" }, "Button3", "@");
    // On Linux this file can be opened, but a read at its start fails because nothing is mapped at
    // address 0. The error thus comes from reading, not from opening.
    row("a source that cannot be read", "Button1", "Form7",
        { "Edit2=/proc/self/mem", "Edit4=@/out" }, "Button3", "/proc/self/mem");
    row("destination in a missing folder", "Button1", "Form7",
        { "Edit2=@/source", "Edit4=@/нет/out" }, "Button3", "@/нет/out");
    row("a folder as the destination", "Button2", "Form8",
        { "Edit2=@/source", "Edit3=123", "Edit4=@" }, "Button3", "@");
    row("no key", "Button2", "Form8", { "Edit2=@/source", "Edit3=", "Edit4=@/out" }, "Button3", "");
    row("no archive named", "Button6", "Form10", { "Edit2=@/source", "Edit3=" }, "Button3", "");
    row("missing archive", "Button7", "Form11", { "Edit2=@/нет" }, "Button3", "@/нет");
}

void TestGuiFaults::messagesInRussian()
{
    QFETCH(QString, menuButton);
    QFETCH(QString, window);
    QFETCH(QStringList, boxes);
    QFETCH(QString, button);
    QFETCH(QString, named);
    GuiFixture fx;
    QVERIFY(testutil::writeAll(fx.path(QStringLiteral("source")), "1234"));
    QWidget *form = windowNamed(window);
    QVERIFY(click(Form1, menuButton.toLatin1().constData()));
    // The file is removed after the window has opened but before the password is submitted.
    if (button == QLatin1String("Button1"))
        QVERIFY(QFile::remove(fx.path(QStringLiteral("md5"))));
    else
        QVERIFY(unlock(form));
    for (const QString &box : boxes) {
        // Splits at the first "=": "Edit2=@/out" gives the box "Edit2" and the text "@/out", while
        // "Edit2=" gives an empty text, which leaves the box blank.
        const qsizetype eq = box.indexOf(QLatin1Char('='));
        type(form, box.left(eq).toLatin1().constData(),
            box.mid(eq + 1).replace(QLatin1Char('@'), fx.dir()));
    }
    QVERIFY(click(form, button.toLatin1().constData()));
    // Exactly one message: a failure reported twice fails the test as well.
    QCOMPARE(fx.errors.size(), 1);
    const QString message = fx.errors.first();
    if (!named.isEmpty()) {
        // The name is matched with both quotes, so the folder "@" is not mistaken for the start of
        // a longer path inside it.
        const QString file = QDir::toNativeSeparators(named.replace(QLatin1Char('@'), fx.dir()));
        QVERIFY2(message.contains(QStringLiteral("«%1»").arg(file)), qPrintable(message));
    }
    // Outside the file's name, not a word of English.
    QString words = message;
    // Paths hold Latin letters, as in "source", so quoted names are cut out first. Each match
    // stops at the nearest closing quote, which keeps the words between two names.
    words.remove(QRegularExpression(QStringLiteral("«[^»]*»")));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(message));
}

void TestGuiFaults::fullDisk()
{
    if (!m_full.isMounted())
        QSKIP("a 1 MiB tmpfs is mounted only when the test runs as root");
    GuiFixture fx;
    const QString full = m_full.path();
    // The source lies outside the small disk: 2097152 bytes cannot fit into its 1048576, so the
    // pass fails after it has started to write.
    QVERIFY(testutil::writeAll(fx.path(QStringLiteral("big")), testutil::pattern(2 * 1024 * 1024)));
    QVERIFY(testutil::writeAll(full + QStringLiteral("/old.enc"), "old contents"));

    QVERIFY(click(Form1, "Button1"));
    QVERIFY(unlock(Form7));
    type(Form7, "Edit2", fx.path(QStringLiteral("big")));
    type(Form7, "Edit4", full + QStringLiteral("/old.enc"));
    fx.agreeToReplace();
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(fx.errors.size(), 1);
    QVERIFY2(fx.errors.first().contains(QStringLiteral("old.enc")), qPrintable(fx.errors.first()));
    // The replacement was agreed to, yet the old file must survive when the new one cannot be
    // completed.
    QCOMPARE(testutil::readAll(full + QStringLiteral("/old.enc")), QByteArray("old contents"));
    QVERIFY(visible(Form7, "Button3"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Ожидание"));
    QVERIFY(click(Form7, "Button2"));

    // Change password with the password file on a disk that has no byte left.
    QDir::setCurrent(full);
    // Goes to the current folder, now the small disk, and has to be written before the filler
    // takes the remaining room.
    vanterel::writePasswordFile(QStringLiteral("1234"));
    const QString filler = testutil::fillUp(full);
    QVERIFY(click(Form1, "Button5"));
    type(Form9, "Edit1", QStringLiteral("1234"));
    QVERIFY(click(Form9, "Button1"));
    type(Form9, "Edit1", QStringLiteral("5678"));
    QVERIFY(click(Form9, "Button3"));
    // The list still holds the error from the encryption above, so this failure adds the second.
    QCOMPARE(fx.errors.size(), 2);
    QVERIFY(visible(Form9, "Button3") && !visible(Form9, "Label4")); // it may be tried again
    // The failed write must not have emptied or cut short the password file: the old password
    // still opens it.
    QVERIFY(vanterel::verifyPassword(QStringLiteral("1234")));
    QVERIFY(QFile::remove(filler));
    // Only the room on the disk has changed; the new password is still in its box, so a second
    // click is enough.
    QVERIFY(click(Form9, "Button3"));
    QVERIFY(visible(Form9, "Label4"));
    QVERIFY(vanterel::verifyPassword(QStringLiteral("5678")));
    // Leaves the mount, since a file system cannot be plainly unmounted while it holds a process's
    // current folder.
    QDir::setCurrent(fx.dir());
}

QTEST_MAIN(TestGuiFaults)
#include "tst_gui_faults.moc"
