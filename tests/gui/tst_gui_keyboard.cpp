// The windows driven by the keyboard alone, as a user who never takes the mouse does: the
// keys go to whichever control has the focus, so every step has to leave the focus where the
// user's typing belongs.

#include "app/unit1.h"
#include "app/unit2.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "security/passwordfile.h"
#include "security/unit9.h"
#include "testutil.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

// Opens a window from the menu and waits until it takes the keyboard.
bool openFromMenu(const QString &window)
{
    QWidget *form = windowNamed(window);
    return click(Form1, menuButtonOf(window)) && QTest::qWaitForWindowActive(form);
}

QString focused()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

// A key, or typed text, goes to the control with the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}
void typeKeys(const QString &text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}
// Replaces what the focused box holds.
void retype(const QString &text)
{
    press(Qt::Key_A, Qt::ControlModifier);
    typeKeys(text);
}

bool unlockByKeys()
{
    typeKeys(QStringLiteral("1234"));
    press(Qt::Key_Return);
    return !QApplication::focusWidget()
                ->window()
                ->findChild<QWidget *>(QStringLiteral("Button1"))
                ->isVisible();
}

} // namespace

class TestGuiKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_fx.reset(); }

    void focusAfterTheGate_data();
    void focusAfterTheGate();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void escapeGoesBack_data();
    void escapeGoesBack();
    void escapeCancelsARunningPass();
    void filesByKeyboard();
    void archiveByKeyboard();
    void enterAsksForTheBoxStillEmpty_data();
    void enterAsksForTheBoxStillEmpty();
    void enterNeverSetsAnEmptyPassword();

private:
    QString file(const char *name) const { return m_fx->path(QString::fromUtf8(name)); }
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiKeyboard::init()
{
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QVERIFY(testutil::writeAll(file("a"), "1234"));
    QVERIFY(testutil::writeAll(file("c"), "1234567"));
}

void TestGuiKeyboard::focusAfterTheGate_data()
{
    QTest::addColumn<QString>("window");
    for (const char *window : { "Form7", "Form8", "Form10", "Form11" })
        QTest::newRow(window) << window;
}

void TestGuiKeyboard::focusAfterTheGate()
{
    QFETCH(QString, window);
    QVERIFY(openFromMenu(window));
    QCOMPARE(focused(), QStringLiteral("Edit1"));
    QVERIFY(unlockByKeys());
    // The typing goes on into the first path box, and Space is a space there, not "Назад".
    QCOMPARE(focused(), QStringLiteral("Edit2"));
    typeKeys(QStringLiteral("abc d"));
    QCOMPARE(text(windowNamed(window), "Edit2"), QStringLiteral("abc d"));
    QVERIFY(windowNamed(window)->isVisible());
}

void TestGuiKeyboard::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("menu") << "Form1"
                          << "Button3"
                          << "Form2";
    QTest::newRow("about") << "Form2"
                           << "Button1"
                           << "Form1";
    QTest::newRow("change password") << "Form9"
                                     << "Button2"
                                     << "Form1";
    QTest::newRow("crypt file") << "Form7"
                                << "Button2"
                                << "Form1";
    QTest::newRow("uncrypt archive") << "Form11"
                                     << "Button2"
                                     << "Form1";
}

void TestGuiKeyboard::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, shownAfter);
    if (window != u"Form1")
        QVERIFY(openFromMenu(window));
    QWidget *form = windowNamed(window);
    control(form, qPrintable(button))->setFocus();
    QCOMPARE(focused(), button);
    press(Qt::Key_Return);
    QVERIFY(windowNamed(shownAfter)->isVisible());
    QVERIFY(!form->isVisible());
}

void TestGuiKeyboard::escapeGoesBack_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("about") << "Form2" << false;
    QTest::newRow("change password") << "Form9" << false;
    QTest::newRow("crypt file, locked") << "Form7" << false;
    QTest::newRow("crypt file") << "Form7" << true;
    QTest::newRow("uncrypt file") << "Form8" << true;
    QTest::newRow("crypt archive") << "Form10" << true;
    QTest::newRow("uncrypt archive") << "Form11" << true;
}

void TestGuiKeyboard::escapeGoesBack()
{
    QFETCH(QString, window);
    QFETCH(bool, unlocked);
    QVERIFY(openFromMenu(window));
    if (unlocked)
        QVERIFY(unlockByKeys());
    press(Qt::Key_Escape);
    QVERIFY(!windowNamed(window)->isVisible());
    // The menu takes the keyboard back, on the button that opened the window.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QCOMPARE(focused(), QString::fromLatin1(menuButtonOf(window)));
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiKeyboard::escapeCancelsARunningPass()
{
    // Esc during an archive's member: the member is dropped and the window stays, back at
    // the add/finish choice, with the first member whole (and no archive written yet).
    QVERIFY(testutil::writeAll(file("big"), testutil::pattern(8 * 1024 * 1024)));
    QVERIFY(startArchive(file("a"), file("arc")));
    QVERIFY(QTest::qWaitForWindowActive(Form10));
    QVERIFY(click(Form10, "BitBtn1"));
    type(Form10, "Edit2", file("big"));
    QTimer::singleShot(0, Form10, [] { press(Qt::Key_Escape); });
    QVERIFY(click(Form10, "Button4"));
    QVERIFY(Form10->isVisible());
    QVERIFY(!QFileInfo::exists(file("arc")));
    QCOMPARE(text(Form10, "Edit6"), QStringLiteral("Файл не добавлен"));
    QCOMPARE(focused(), QStringLiteral("BitBtn1"));
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiKeyboard::filesByKeyboard()
{
    QVERIFY(openFromMenu(QStringLiteral("Form7")));
    QVERIFY(unlockByKeys());
    typeKeys(file("a"));
    press(Qt::Key_Tab); // the key length
    QCOMPARE(focused(), QStringLiteral("Edit3"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // past the browse button to the destination
    QCOMPARE(focused(), QStringLiteral("Edit4"));
    typeKeys(file("a.enc"));
    press(Qt::Key_Return);
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Успешно"));
    const QString key = text(Form7, "Edit5");
    QCOMPARE(key.size(), 6);
    // The key is shown once: "Копировать" is next, then "Ok" and a new pass.
    QCOMPARE(focused(), QStringLiteral("Button5"));
    press(Qt::Key_Return);
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Скопировано в буфер обмена"));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focused(), QStringLiteral("Button4"));
    press(Qt::Key_Return);
    QVERIFY(!visible(Form7, "Edit5"));
    QCOMPARE(focused(), QStringLiteral("Button3"));
    press(Qt::Key_Escape);

    QVERIFY(openFromMenu(QStringLiteral("Form8")));
    QVERIFY(unlockByKeys());
    typeKeys(file("a.enc"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // past the browse button to the destination
    typeKeys(file("a.dec"));
    press(Qt::Key_Tab); // the key, last in the window's order
    QCOMPARE(focused(), QStringLiteral("Edit3"));
    typeKeys(key);
    press(Qt::Key_Return);
    QCOMPARE(text(Form8, "Edit6"), QStringLiteral("Успешно"));
    QCOMPARE(testutil::readAll(file("a.dec")), QByteArray("1234"));
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiKeyboard::archiveByKeyboard()
{
    QVERIFY(openFromMenu(QStringLiteral("Form10")));
    QVERIFY(unlockByKeys());
    typeKeys(file("a"));
    press(Qt::Key_Tab);
    typeKeys(file("arc"));
    press(Qt::Key_Tab); // the key length, the step's last box
    QCOMPARE(focused(), QStringLiteral("Edit4"));
    press(Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("BitBtn1")); // "Добавить файл в архив"
    press(Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("Edit2"));
    retype(file("c"));
    press(Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("BitBtn1"));
    press(Qt::Key_Tab); // "Закончить шифрование"
    QCOMPARE(focused(), QStringLiteral("BitBtn4"));
    press(Qt::Key_Return);
    QCOMPARE(QFileInfo(file("arc")).size(), 9 + 12);
    QCOMPARE(focused(), QStringLiteral("Button5")); // "Копировать"
    const QString key = text(Form10, "Edit2");
    press(Qt::Key_Escape);

    QVERIFY(openFromMenu(QStringLiteral("Form11")));
    QVERIFY(unlockByKeys());
    typeKeys(file("arc"));
    press(Qt::Key_Return);
    QCOMPARE(text(Form11, "Edit6"), QStringLiteral("Ожидание ответа"));
    QCOMPARE(focused(), QStringLiteral("Edit7")); // the key box
    typeKeys(key);
    press(Qt::Key_Return); // no name yet: the focus goes to the name box
    QCOMPARE(focused(), QStringLiteral("Edit5"));
    typeKeys(file("m1"));
    press(Qt::Key_Return);
    QCOMPARE(testutil::readAll(file("m1")), QByteArray("1234"));
    // The next member's name.
    QCOMPARE(text(Form11, "Edit4"), QStringLiteral("2"));
    QCOMPARE(focused(), QStringLiteral("Edit5"));
    retype(file("m2"));
    press(Qt::Key_Return);
    QCOMPARE(testutil::readAll(file("m2")), QByteArray("1234567"));
    QVERIFY(visible(Form11, "Label9"));
    QCOMPARE(focused(), QStringLiteral("Button2"));
    press(Qt::Key_Return);
    QVERIFY(!Form11->isVisible());
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiKeyboard::enterAsksForTheBoxStillEmpty_data()
{
    // Two boxes that a step needs, either of them typed last: Enter in one while the other is
    // empty takes the focus there, and nothing starts.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("typedIn");
    QTest::addColumn<QString>("stillEmpty");
    QTest::newRow("uncrypt file, destination") << "Form8"
                                               << "Edit4"
                                               << "Edit3";
    QTest::newRow("uncrypt file, key") << "Form8"
                                       << "Edit3"
                                       << "Edit4";
    QTest::newRow("uncrypt archive, name") << "Form11"
                                           << "Edit5"
                                           << "Edit7";
    QTest::newRow("uncrypt archive, key") << "Form11"
                                          << "Edit7"
                                          << "Edit5";
}

void TestGuiKeyboard::enterAsksForTheBoxStillEmpty()
{
    QFETCH(QString, window);
    QFETCH(QString, typedIn);
    QFETCH(QString, stillEmpty);
    QVERIFY(testutil::writeAll(file("arc"), "1234|end|"));
    QVERIFY(openFromMenu(window));
    QVERIFY(unlockByKeys());
    typeKeys(file("arc"));
    if (window == u"Form11")
        press(Qt::Key_Return); // the scan
    QWidget *form = windowNamed(window);
    edit(form, qPrintable(typedIn))->setFocus();
    typeKeys(typedIn == u"Edit3" || typedIn == u"Edit7" ? QStringLiteral("123") : file("out"));
    press(Qt::Key_Return);
    QCOMPARE(focused(), stillEmpty);
    QVERIFY(!QFile::exists(file("out")));
    const QString waiting
        = window == u"Form11" ? QStringLiteral("Ожидание ответа") : QStringLiteral("Ожидание");
    QCOMPARE(text(form, "Edit6"), waiting);
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiKeyboard::enterNeverSetsAnEmptyPassword()
{
    QVERIFY(openFromMenu(QStringLiteral("Form9")));
    typeKeys(QStringLiteral("1234"));
    press(Qt::Key_Return);
    QVERIFY(visible(Form9, "Button3"));
    // A second Enter in the empty box for the new password: nothing is set.
    press(Qt::Key_Return);
    QVERIFY(visible(Form9, "Button3") && !visible(Form9, "Label4"));
    QVERIFY(vanterel::verifyPassword(QStringLiteral("1234")));
    typeKeys(QStringLiteral("5678"));
    press(Qt::Key_Return);
    QVERIFY(visible(Form9, "Label4"));
    QVERIFY(vanterel::verifyPassword(QStringLiteral("5678")));
    QCOMPARE(focused(), QStringLiteral("Button2")); // "Назад"
}

QTEST_MAIN(TestGuiKeyboard)
#include "tst_gui_keyboard.moc"
