/*
 * Drives the encrypting window Form7 and the decrypting window Form8 through their controls and
 * checks texts, visibility and the files on disk. Every test starts on a fresh fixture with Form7
 * already unlocked, so a test of Form8 first goes back to the menu, Form1, and unlocks the other
 * window. File dialog answers are queued before the clicks that use them, and the fixture gathers
 * error messages and questions for the whole test, so the counts checked are running totals.
 */
#include "app/designedlook.h"
#include "app/unit1.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "testutil.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

class TestGuiFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // another's files or messages.
    void init();
    void cleanup() { m_fx.reset(); }

    void encryptThenDecrypt();
    void keyLengthIsCorrected_data();
    void keyLengthIsCorrected();
    void failedStartRecovers_data();
    void failedStartRecovers();
    void decryptRefusals();

private:
    // Unlocks Form7, picks the source and destination through the dialogs, and encrypts.
    bool encrypt(const QString &source, const QString &destination);
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiFiles::init()
{
    m_fx = std::make_unique<GuiFixture>();
    // A failed check here makes Qt Test skip the test function, so the tests can rely on Form7
    // being open.
    QVERIFY(click(Form1, "Button1"));
    QVERIFY(unlock(Form7));
}

// Returns bool because QVERIFY would only leave this function, not the calling test. True means
// that the boxes took both paths and Button3 was clicked, not that encryption succeeded: callers
// check that themselves.
bool TestGuiFiles::encrypt(const QString &source, const QString &destination)
{
    // The answers are used in order, so the source button must be clicked before the destination
    // button.
    m_fx->answerFileDialogs({ source, destination });
    return click(Form7, "BitBtn1") && click(Form7, "BitBtn2") && shows(Form7, "Edit2", source)
        && shows(Form7, "Edit4", destination) && click(Form7, "Button3");
}

void TestGuiFiles::encryptThenDecrypt()
{
    // 2097155 bytes: the odd 3 leave a partial last block for any even block size.
    const QByteArray data = testutil::pattern(2 * 1024 * 1024 + 3);
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("исходный.bin")), data));
    // Recording starts before the click, since the passing states are gone once it returns.
    const auto status = recordStatus(Form7);
    QVERIFY(encrypt(
        m_fx->path(QStringLiteral("исходный.bin")), m_fx->path(QStringLiteral("шифр.bin"))));
    QCOMPARE(m_fx->errors, QStringList());
    QCOMPARE(*status,
        (QStringList{ QStringLiteral("Подготовка"), QStringLiteral("Выполнение"),
            QStringLiteral("Успешно") }));
    // Read now because Button4 hides the box further down, and decrypting needs this key.
    const QString key = text(Form7, "Edit5");
    // With Edit3 untouched the key has six digits, each from 0 to 8; a 9 fails the match.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^[0-8]{6}$")).match(key).hasMatch(), qPrintable(key));
    QVERIFY(visible(Form7, "Label8") && visible(Form7, "Button4") && visible(Form7, "Button5"));
    QVERIFY(!visible(Form7, "Button3"));
    // The encrypted file carries no header or padding: its size equals the source's.
    QCOMPARE(QFileInfo(m_fx->path(QStringLiteral("шифр.bin"))).size(), data.size());

    QVERIFY(click(Form7, "Button5"));
    QCOMPARE(QGuiApplication::clipboard()->text(), key);
    // Clipboard managers that honour this hint keep the key out of their history.
    QCOMPARE(
        QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
        QByteArray("secret"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Скопировано в буфер обмена"));
    QVERIFY(click(Form7, "Button4"));
    QVERIFY(!visible(Form7, "Edit5") && visible(Form7, "Button3"));
    QCOMPARE(text(Form7, "Edit2"), m_fx->path(QStringLiteral("исходный.bin")));

    QVERIFY(click(Form7, "Button2"));
    QVERIFY(click(Form1, "Button2"));
    QVERIFY(unlock(Form8));
    const auto status8 = recordStatus(Form8);
    // Here BitBtn2 asks for the source and BitBtn1 for the destination, the reverse of Form7.
    m_fx->answerFileDialogs(
        { m_fx->path(QStringLiteral("шифр.bin")), m_fx->path(QStringLiteral("снова.bin")) });
    QVERIFY(click(Form8, "BitBtn2"));
    QVERIFY(click(Form8, "BitBtn1"));
    type(Form8, "Edit3", key);
    QVERIFY(click(Form8, "Button3"));
    QCOMPARE(m_fx->errors, QStringList());
    QCOMPARE(*status8, (QStringList{ QStringLiteral("Выполнение"), QStringLiteral("Успешно") }));
    QVERIFY(visible(Form8, "Button3"));
    QVERIFY(testutil::readAll(m_fx->path(QStringLiteral("снова.bin"))) == data);

    // A key with one character more is another key: different bytes, still "Успешно".
    type(Form8, "Edit3", key + QLatin1Char('1'));
    // Must come before the click: the first decryption already made the destination. The single
    // question counted below also shows that the earlier passes, writing to new files, asked
    // nothing.
    m_fx->agreeToReplace();
    QVERIFY(click(Form8, "Button3"));
    QCOMPARE(m_fx->questions.size(), 1);
    QCOMPARE(text(Form8, "Edit6"), QStringLiteral("Успешно"));
    QVERIFY(testutil::readAll(m_fx->path(QStringLiteral("снова.bin"))) != data);
}

void TestGuiFiles::keyLengthIsCorrected_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("note"); // what the window says of the correction, seen and heard
    const QString range = QStringLiteral(": ключ бывает от 3 до 200 цифр");
    QTest::newRow("250") << "250"
                         << "200" << 200
                         << QStringLiteral("Длина ключа «250» исправлена на 200") + range;
    QTest::newRow("2") << "2"
                       << "3" << 3 << QStringLiteral("Длина ключа «2» исправлена на 3") + range;
    QTest::newRow("abc") << "abc"
                         << "3" << 3 << QStringLiteral("Длина ключа «abc» исправлена на 3") + range;
    QTest::newRow("empty") << ""
                           << "3" << 3 << QStringLiteral("Длина ключа не указана, взята 3") + range;
    // Too big for a 32-bit int, this ends at 3 like text that is no number, while 250 ends at 200.
    // The note quotes only its first digits.
    QTest::newRow("long, told by its start")
        << "99999999999999"
        << "3" << 3 << QStringLiteral("Длина ключа «99999999999…» исправлена на 3") + range;
    // An empty note stands for no correction, so the label must stay hidden.
    QTest::newRow("12 stays") << "12"
                              << "12" << 12 << QString();
}

void TestGuiFiles::keyLengthIsCorrected()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, length);
    QFETCH(QString, note);
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("empty.txt")), QByteArray()));
    // Typed before encrypt(), whose last click makes a key of this length.
    type(Form7, "Edit3", typed);
    QVERIFY(
        encrypt(m_fx->path(QStringLiteral("empty.txt")), m_fx->path(QStringLiteral("out.txt"))));
    QCOMPARE(text(Form7, "Edit3"), shown);
    QCOMPARE(text(Form7, "Edit5").size(), length);
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Успешно"));
    const auto *shownNote = control<QLabel>(Form7, "Label9");
    QCOMPARE(shownNote->isVisible(), !note.isEmpty());
    if (!note.isEmpty()) {
        QCOMPARE(shownNote->text(), note);
        // Comparing text() would pass even for a label too small to draw all of it.
        QVERIFY(vanterel::gui::showsWholeText(shownNote));
        // Gone once the box is edited again.
        QTest::keyClick(edit(Form7, "Edit3"), Qt::Key_5);
        QVERIFY(!shownNote->isVisible());
    }
    // Checked first because QFileInfo also gives size 0 for a file that does not exist.
    QVERIFY(QFile::exists(m_fx->path(QStringLiteral("out.txt"))));
    QCOMPARE(QFileInfo(m_fx->path(QStringLiteral("out.txt"))).size(), 0);
}

void TestGuiFiles::failedStartRecovers_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("named"); // what the error message names
    QTest::newRow("missing source") << "нет.bin"
                                    << "out.bin"
                                    << "нет.bin";
    QTest::newRow("destination in a missing folder") << "in.bin"
                                                     << "no/out.bin"
                                                     << "out.bin";
    QTest::newRow("output is the input") << "in.bin"
                                         << "in.bin"
                                         << "in.bin";
    QTest::newRow("no destination") << "in.bin"
                                    << ""
                                    << "файл результата";
}

void TestGuiFiles::failedStartRecovers()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, named);
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("in.bin")), "precious"));
    // An empty name is typed as it is, so the box stays blank instead of holding what path() makes
    // of it.
    type(Form7, "Edit2", source.isEmpty() ? source : m_fx->path(source));
    type(Form7, "Edit4", destination.isEmpty() ? destination : m_fx->path(destination));
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(m_fx->errors.size(), 1);
    QVERIFY2(m_fx->errors.first().contains(named), qPrintable(m_fx->errors.first()));
    // After a refusal the window is back at its start: button shown, status waiting, no key.
    QVERIFY(visible(Form7, "Button3"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Ожидание"));
    QVERIFY(!visible(Form7, "Edit5"));
    QCOMPARE(testutil::readAll(m_fx->path(QStringLiteral("in.bin"))), QByteArray("precious"));
    QCOMPARE(QDir(m_fx->dir()).entryList(QDir::Files).size(), 2); // md5 and in.bin only

    // Corrected, the same window encrypts.
    type(Form7, "Edit2", m_fx->path(QStringLiteral("in.bin")));
    type(Form7, "Edit4", m_fx->path(QStringLiteral("fixed.bin")));
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Успешно"));
    // Still the one message from the failed start, so the second attempt added none.
    QCOMPARE(m_fx->errors.size(), 1);
}

void TestGuiFiles::decryptRefusals()
{
    QVERIFY(click(Form7, "Button2"));
    QVERIFY(click(Form1, "Button2"));
    QVERIFY(unlock(Form8));
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("in.bin")), "data"));
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("old.bin")), "old"));
    const struct {
        const char *key, *source, *dest;
    } cases[] = {
        { "", "in.bin", "old.bin" }, // no key
        { "123", "in.bin", "in.bin" }, // output is the input
        { "123", "none.bin", "old.bin" } // missing source
    };
    // One window serves all the cases, so each also shows that it recovered from the refusal
    // before.
    for (const auto &c : cases) {
        type(Form8, "Edit3", QString::fromLatin1(c.key));
        type(Form8, "Edit2", m_fx->path(QString::fromLatin1(c.source)));
        type(Form8, "Edit4", m_fx->path(QString::fromLatin1(c.dest)));
        QVERIFY(click(Form8, "Button3"));
        QVERIFY(visible(Form8, "Button3"));
        QCOMPARE(text(Form8, "Edit6"), QStringLiteral("Ожидание"));
    }
    // One message for each case, counted over the whole loop.
    QCOMPARE(m_fx->errors.size(), 3);
    // This file is the destination of the first and last cases; its old content shows that they
    // were refused before replacing it.
    QCOMPARE(testutil::readAll(m_fx->path(QStringLiteral("old.bin"))), QByteArray("old"));
    QCOMPARE(testutil::readAll(m_fx->path(QStringLiteral("in.bin"))), QByteArray("data"));
}

// Creates the application object and runs the slots. The .moc include below has to stay, as the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestGuiFiles)
#include "tst_gui_files.moc"
