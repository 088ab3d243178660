/*
 * Drives the program's windows by simulated clicks, typing and key presses, and checks their
 * design, the way from the menu to a window and back, the password gate, the error dialog and the
 * password change. Each check acts through helpers that find controls by object name, then
 * compares what is visible, the texts, and the messages collected in the fixture's `errors`.
 * Program and tests meet in the password file, the relative path `md5`, so both depend on the
 * current directory. An answer to the error dialog has to be set before the click that raises it.
 */
#include "app/dialogs.h"
#include "app/programend.h"
#include "app/startup.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "installation.h"
#include "security/passwordfile.h"
#include "security/unit9.h"
#include "testutil.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace vanterel;
using vanterel::gui::ErrorChoice;

// Lets QTest::addColumn and QFETCH carry an ErrorChoice. The macro specialises a template in the
// global namespace, so it stands outside the unnamed one below.
Q_DECLARE_METATYPE(ErrorChoice)

namespace {

// The product as the menu's caption and the About window name it: the build's version.
QString product()
{
    return QStringLiteral("Vanterel ") + QString::fromLatin1(installation::version);
}

// Keeps the order of allWindows(). Comparing the whole list with a single window states both that
// this window is shown and that no other is.
QList<QWidget *> visibleWindows()
{
    QList<QWidget *> out;
    for (QWidget *w : allWindows())
        if (w->isVisible())
            out.append(w);
    return out;
}

} // namespace

class TestGuiShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this before each test function and, for those with a _data function, before
    // each row. windowsMadeOnceWhenFirstOpened depends on the fresh start: it expects the menu
    // alone in the list, whatever earlier tests have opened.
    void init() { m_fx = std::make_unique<GuiFixture>(); }
    // Runs after a failed test too. Without the reset, init would build the next fixture while the
    // old one is still alive, because the assignment destroys the old object last.
    void cleanup() { m_fx.reset(); }

    void windowsAsDesigned();
    void tabOrder_data();
    void tabOrder();
    void menuOpensEachWindow_data();
    void menuOpensEachWindow();
    void windowsMadeOnceWhenFirstOpened();
    void about();
    void gate_data();
    void gate();
    void enterActsAsOk();
    // QtTest runs the slots in the order declared here. This one asks for the program's end, so a
    // test that needs a running event loop belongs before it, as windowsAsDesigned is.
    void errorDialogChoices_data();
    void errorDialogChoices();
    void changePassword();
    void windowsKeepTheirStateAcrossBack();

private:
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiShell::windowsAsDesigned()
{
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Vanterel"));
    // QCOMPARE leaves the test at the first mismatch, so the object name is compared first: a
    // wrong window in a row shows up before its other values are judged.
    const struct {
        QWidget *form;
        const char *name;
        QString caption;
        bool modal;
    } forms[] = {
        { Form1, "Form1", product(), false },
        { Form2, "Form2", QStringLiteral("About"), true },
        { Form7, "Form7", QStringLiteral("Crypt file"), false },
        { Form8, "Form8", QStringLiteral("Uncrypt file"), false },
        { Form9, "Form9", QStringLiteral("Change password"), true },
        { Form10, "Form10", QStringLiteral("Crypt archive"), true },
        { Form11, "Form11", QStringLiteral("Uncrypt archive"), true },
    };
    for (const auto &f : forms) {
        QCOMPARE(f.form->objectName(), QString::fromLatin1(f.name));
        QCOMPARE(f.form->windowTitle(), f.caption);
        QCOMPARE(f.form->size(), QSize(300, 400));
        QCOMPARE(f.form->isModal(), f.modal);
        QVERIFY(control(f.form, "Image1"));
        // The designed background: the pictures are built into the program.
        QVERIFY(!control<QLabel>(f.form, "Image1")->pixmap().isNull());
    }
    // Given once the menu is drawn and the program waits for the user.
    QEventLoop waiting;
    // The quit has to be scheduled before exec(), which returns only when the timer fires. The
    // test body does not return to an event loop by itself, so work the program has put off gets
    // its turn here.
    QTimer::singleShot(100, &waiting, &QEventLoop::quit);
    waiting.exec();
    QVERIFY(!QApplication::windowIcon().isNull());
    // The loop above has touched all seven windows; reading their properties must not have shown
    // one.
    QCOMPARE(visibleWindows(), QList<QWidget *>{ Form1 });
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    // The menu's buttons lie inside the window, none over another.
    const QList<QAbstractButton *> buttons = Form1->findChildren<QAbstractButton *>();
    // Guards the loops below, which would pass on an empty list. The seven are Button1 to Button7,
    // the ones tabOrder follows in Form1.
    QVERIFY(buttons.size() >= 7);
    for (const QAbstractButton *b : buttons) {
        // geometry() is relative to the parent widget, so this and the overlap check fit buttons
        // that are direct children of the window.
        QVERIFY2(Form1->rect().contains(b->geometry()), qPrintable(b->objectName()));
        for (const QAbstractButton *other : buttons)
            QVERIFY2(b == other || !b->geometry().intersects(other->geometry()),
                qPrintable(b->objectName() + u' ' + other->objectName()));
    }
    QCOMPARE(control<QAbstractButton>(Form1, "Button4")->text(), QStringLiteral("Выход"));
    QCOMPARE(
        control(Form7, "Label3")->property("text").toString(), QStringLiteral("По умолчанию 1234"));
    QCOMPARE(edit(Form7, "Edit1")->echoMode(), QLineEdit::Password);
    QCOMPARE(text(Form7, "Edit3"), QStringLiteral("6"));
    // Form7 is hidden here, so isVisible() would be false for each of its controls and prove
    // nothing. isVisibleTo() asks whether Edit2 would show if Form7 did: it must not before the
    // password is given.
    QVERIFY(!control(Form7, "Edit2")->isVisibleTo(Form7));
}

// The names give the expected relative order only. Other widgets in the focus chain are passed
// over by the test, so a new control goes unchecked until it is added here.
void TestGuiShell::tabOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("order");
    QTest::newRow("menu") << "Form1"
                          << "Button1 Button2 Button3 Button4 Button5 Button6 Button7";
    QTest::newRow("about") << "Form2"
                           << "Button1 ListBox1";
    QTest::newRow("crypt file") << "Form7"
                                << "Edit1 Button1 Button2 BitBtn1 Edit2 Edit3 BitBtn2 Edit4 "
                                   "Button3 Edit5 Edit6 Button4 Button5";
    QTest::newRow("uncrypt file")
        << "Form8"
        << "Button1 Edit1 BitBtn1 Edit2 BitBtn2 Edit4 Edit3 Edit6 Button3 Button2";
    QTest::newRow("change password") << "Form9"
                                     << "Button1 Edit1 Button3 Button2";
    QTest::newRow("crypt archive") << "Form10"
                                   << "Edit1 Button1 Button2 Edit2 Edit3 Edit4 Edit6 Button3 "
                                      "BitBtn2 BitBtn3 BitBtn1 BitBtn4 Button4 Button5";
    QTest::newRow("uncrypt archive")
        << "Form11"
        << "Edit2 BitBtn2 Edit1 Button1 Button2 Edit6 Button3 Edit4 Edit5 Button4 Edit7";
}

void TestGuiShell::tabOrder()
{
    QFETCH(QString, window);
    QFETCH(QString, order);
    const QStringList names = order.split(u' ');
    QWidget *w = windowNamed(window);
    // Follow the focus chain from the first designed control through the designed ones.
    QWidget *at = w->findChild<QWidget *>(names.first());
    // The focus chain is a ring, so the walk ends when it is back at `at` or has found as many
    // names as expected. For Form2 it starts with Button1 and stops at ListBox1; were ListBox1
    // missing, the walk would come full circle with one name and the comparison would fail. A ring
    // has no beginning: which control gets the focus first is checked in enterActsAsOk.
    QStringList seen{ names.first() };
    for (QWidget *next = at->nextInFocusChain(); next != at && seen.size() < names.size();
         next = next->nextInFocusChain()) {
        if (names.contains(next->objectName()))
            seen.append(next->objectName());
    }
    QCOMPARE(seen, names);
}

void TestGuiShell::menuOpensEachWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("encrypt file") << "Button1"
                                  << "Form7";
    QTest::newRow("decrypt file") << "Button2"
                                  << "Form8";
    QTest::newRow("about") << "Button3"
                           << "Form2";
    QTest::newRow("change password") << "Button5"
                                     << "Form9";
    QTest::newRow("encrypt archive") << "Button6"
                                     << "Form10";
    QTest::newRow("decrypt archive") << "Button7"
                                     << "Form11";
}

void TestGuiShell::menuOpensEachWindow()
{
    QFETCH(QString, button);
    QFETCH(QString, window);
    QWidget *w = windowNamed(window);
    // Two rounds, first the window's own button, then the frame. The second also shows that a
    // window left once can be opened again from the menu.
    for (bool byFrame : { false, true }) {
        QVERIFY(click(Form1, button.toLatin1().constData()));
        QCOMPARE(visibleWindows(), QList<QWidget *>{ w });
        // "Назад" and the frame's close control both lead back to the menu.
        const char *back = (window == u"Form2") ? "Button1" : "Button2";
        if (byFrame)
            QVERIFY(w->close());
        else
            QVERIFY(click(w, back));
        // Leaving must hide the window and bring the menu back, or the next round's click on Form1
        // has nothing to start from.
        QCOMPARE(visibleWindows(), QList<QWidget *>{ Form1 });
    }
}

void TestGuiShell::windowsMadeOnceWhenFirstOpened()
{
    // The start makes the menu alone; each window comes with the first click that opens it, is
    // the same window every later time, and the windows go in the list as they are made.
    QCOMPARE(gui::windows(), QList<QWidget *>{ Form1 });
    // The expected list, grown in step with the program's. Button7 opens Form11, Button3 Form2,
    // Button1 Form7, and Button7 Form11 again, so it ends as Form1, Form11, Form2, Form7, with
    // nothing added by the fourth opening.
    QList<QWidget *> made{ Form1 };
    const struct {
        const char *button;
        const char *back;
        const char *window;
    } opens[] = { { "Button7", "Button2", "Form11" }, { "Button3", "Button1", "Form2" },
        { "Button1", "Button2", "Form7" }, { "Button7", "Button2", "Form11" } };
    for (const auto &open : opens) {
        QVERIFY(click(Form1, open.button));
        // The menu hides while another window is open, so at most one window is found. Finding it
        // through gui::windows() also shows that it was entered in the list.
        QWidget *shown = nullptr;
        for (QWidget *w : gui::windows())
            if (w->isVisible())
                shown = w;
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), QString::fromLatin1(open.window));
        if (!made.contains(shown))
            made.append(shown);
        QCOMPARE(gui::windows(), made);
        QVERIFY(click(shown, open.back));
    }
}

void TestGuiShell::about()
{
    QVERIFY(click(Form1, "Button3"));
    auto *list = control<QListWidget>(Form2, "ListBox1");
    // Checked before any item is read: item() returns null for a row that does not exist, and the
    // lines below use rows up to 8.
    QCOMPARE(list->count(), 9);
    QCOMPARE(list->item(0)->text(), product());
    QCOMPARE(list->item(5)->text(),
        QStringLiteral("Вопросы и предложения: ") + QString::fromUtf8(installation::contact));
    // Who may pass it on: the licence the sources carry.
    QCOMPARE(list->item(7)->text(), QStringLiteral("© 2026 the Vanterel developers"));
    QVERIFY(list->item(8)->text().contains(QStringLiteral("GPL-3.0-or-later")));
    // Every line can be read whole: the list scrolls sideways as far as the longest needs.
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(list->item(i)->text()));
    // The bar's maximum plus the viewport's width is the furthest pixel that can be brought into
    // view. A 400 px line in a 260 px viewport, for example, needs a maximum of at least 140.
    QVERIFY2(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= widest,
        qPrintable(QStringLiteral("%1 px of text").arg(widest)));
    // By keyboard too: the first line is the current one, and Right and Left scroll sideways.
    QCOMPARE(list->currentRow(), 0);
    // Two steps right and two back must end at 0 again, with the current row unchanged: the keys
    // move the view, not the selection.
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Right);
    QVERIFY(list->horizontalScrollBar()->value() > 0);
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Left);
    QCOMPARE(list->horizontalScrollBar()->value(), 0);
    QCOMPARE(list->currentRow(), 0);
}

void TestGuiShell::gate_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QByteArray>("file"); // the password file; "-" for none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<bool>("error");
    // Three further bytes follow each digest, different in the two files, and the matching rows
    // must still unlock. The gate is thus expected to go by the digest alone.
    const QByteArray d1234 = passwordDigest(QStringLiteral("1234")).toLatin1() + "xyz";
    const QByteArray dEmpty = passwordDigest(QString()).toLatin1() + "abc";
    // Six rows for each of the four windows, 24 in all; every gate has to treat the password file
    // alike.
    for (const char *w : { "Form7", "Form8", "Form10", "Form11" }) {
        const QByteArray n(w);
        QTest::newRow(QByteArray(n + " match").constData())
            << w << d1234 << "1234" << true << false;
        QTest::newRow(QByteArray(n + " no match").constData())
            << w << d1234 << "4321" << false << false;
        // An empty password is a password like any other: it unlocks when the file holds its
        // digest, and the next row has it refused when the file holds another.
        QTest::newRow(QByteArray(n + " empty password").constData())
            << w << dEmpty << "" << true << false;
        QTest::newRow(QByteArray(n + " empty typed, other password").constData())
            << w << d1234 << "" << false << false;
        QTest::newRow(QByteArray(n + " no password file").constData())
            << w << QByteArray("-") << "1234" << false << true;
        // An empty file, as an interrupted copy leaves it: said to be damaged, not a lockout.
        QTest::newRow(QByteArray(n + " empty password file").constData())
            << w << QByteArray() << "1234" << false << true;
    }
}

void TestGuiShell::gate()
{
    QFETCH(QString, window);
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(bool, unlocked);
    QFETCH(bool, error);
    // Whatever password file is there goes first, or the row without one would still find it.
    QFile::remove(QStringLiteral("md5"));
    // "-" stands for no file because an empty byte array is a case of its own, the empty file.
    if (file != "-")
        QVERIFY(testutil::writeAll(QStringLiteral("md5"), file));
    QWidget *w = windowNamed(window);
    w->show();
    type(w, "Edit1", typed);
    QVERIFY(click(w, "Button1"));
    // Unlocking swaps the controls: the password box and its button go, the working controls come.
    // A row with `unlocked` false expects the reverse of all four.
    QCOMPARE(!visible(w, "Button1"), unlocked);
    QCOMPARE(visible(w, "Edit1"), !unlocked);
    QCOMPARE(visible(w, "Edit6"), unlocked);
    QCOMPARE(visible(w, "Edit2"), unlocked);
    QCOMPARE(text(w, "Edit1"), typed); // a wrong password stays, with no message
    // A password that does not match is no error. For "4321" against the digest of "1234" the gate
    // stays shut and the list stays empty; only a missing or empty file gives a message, and just
    // one.
    QCOMPARE(m_fx->errors.size(), error ? 1 : 0);
    // The password file is named by its full path, for the user to find it.
    const QString named = QStringLiteral("«%1»").arg(
        QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("md5"))));
    if (error)
        QVERIFY2(m_fx->errors.first().contains(named), qPrintable(m_fx->errors.first()));
}

// focusWidget() names the child that will have the focus once its window is active, so windows not
// yet shown can be asked. Tab order does not settle it: in Form8 Button1 comes before Edit1 in
// tabOrder's list.
void TestGuiShell::enterActsAsOk()
{
    // Every gate takes the typing first, in whatever tab order the window has.
    for (QWidget *w : { static_cast<QWidget *>(Form7), static_cast<QWidget *>(Form8),
             static_cast<QWidget *>(Form9), static_cast<QWidget *>(Form10),
             static_cast<QWidget *>(Form11) })
        QCOMPARE(w->focusWidget(), edit(w, "Edit1"));
    Form8->show();
    type(Form8, "Edit1", QStringLiteral("1234"));
    QTest::keyClick(edit(Form8, "Edit1"), Qt::Key_Return);
    QVERIFY(visible(Form8, "Button3"));
}

void TestGuiShell::errorDialogChoices_data()
{
    QTest::addColumn<ErrorChoice>("choice");
    // This row comes first on purpose of its loop: once the program's end is requested, a later
    // exec() in the same process may return at once.
    QTest::newRow("continue") << ErrorChoice::Continue;
    QTest::newRow("end the program") << ErrorChoice::EndProgram;
}

void TestGuiShell::errorDialogChoices()
{
    QFETCH(ErrorChoice, choice);
    const bool ends = choice == ErrorChoice::EndProgram;
    QVERIFY(click(Form1, "Button1"));
    QVERIFY(unlock(Form7));
    // This file is never written, so the pass fails at its start and the error dialog comes up.
    type(Form7, "Edit2", m_fx->path(QStringLiteral("нет.bin")));
    type(Form7, "Edit4", m_fx->path(QStringLiteral("out.bin")));
    gui::setNextAnswer(choice);
    // A failed start inside a running event loop, as in the program: "Продолжить" lets the
    // loop go on (this test then ends it with 7), "Завершить программу" ends it with 1.
    QEventLoop loop;
    bool clicked = false;
    // Runs the click inside loop.exec(), because a request to end reaches only a loop that is
    // already running.
    QTimer::singleShot(0, &loop, [&] {
        clicked = click(Form7, "Button3");
        // After "Завершить программу" the loop already has its exit code 1; calling exit(7) then
        // would overwrite it.
        if (!gui::quitRequested())
            loop.exit(7);
    });
    // The -1 equals neither expected status, so a hang fails the comparison instead of blocking
    // the run.
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(-1); }); // neither came
    const int status = loop.exec();
    QVERIFY(clicked);
    QCOMPARE(m_fx->errors.size(), 1);
    QVERIFY2(
        m_fx->errors.first().contains(QStringLiteral("нет.bin")), qPrintable(m_fx->errors.first()));
    QCOMPARE(gui::quitRequested(), ends);
    QCOMPARE(status, ends ? 1 : 7);
    // A program that is ending does not bring the menu back when a window closes.
    QVERIFY(click(Form7, "Button2"));
    QCOMPARE(Form1->isVisible(), !ends);
}

void TestGuiShell::changePassword()
{
    // Form7 is unlocked with the old password and left, to be looked at again after the change.
    QVERIFY(click(Form1, "Button1"));
    QVERIFY(unlock(Form7));
    QVERIFY(click(Form7, "Button2"));
    QVERIFY(click(Form1, "Button5"));

    type(Form9, "Edit1", QStringLiteral("0000"));
    QVERIFY(click(Form9, "Button1"));
    QVERIFY(visible(Form9, "Label2") && !visible(Form9, "Button3")); // wrong: nothing happens

    // The right password moves the window to its second step: Edit1 is emptied and now takes the
    // new password, and Button3 takes the place of Button1.
    type(Form9, "Edit1", QStringLiteral("1234"));
    QVERIFY(click(Form9, "Button1"));
    QVERIFY(!visible(Form9, "Label2") && visible(Form9, "Label3") && visible(Form9, "Button3"));
    QCOMPARE(text(Form9, "Edit1"), QString());
    QVERIFY(click(Form9, "Button3")); // the empty password
    QVERIFY(visible(Form9, "Label4") && !visible(Form9, "Edit1") && !visible(Form9, "Button3"));
    QCOMPARE(
        testutil::readAll(QStringLiteral("md5")).left(32), passwordDigest(QString()).toLatin1());
    // The 32 characters of the digest and three more, the same shape as the files gate_data makes.
    QCOMPARE(testutil::readAll(QStringLiteral("md5")).size(), 35);

    // Done stays done; the unlocked window stays unlocked; every other gate takes "".
    QVERIFY(click(Form9, "Button2"));
    QVERIFY(click(Form1, "Button5"));
    QVERIFY(visible(Form9, "Label4") && visible(Form9, "Button2") && !visible(Form9, "Button1"));
    QVERIFY(click(Form9, "Button2"));
    QVERIFY(click(Form1, "Button1"));
    QVERIFY(visible(Form7, "Button3"));
    QVERIFY(click(Form7, "Button2"));
    // Form8 has not been unlocked yet, so it must read the changed file: "1234" is refused now,
    // and the empty password opens it.
    QVERIFY(click(Form1, "Button2"));
    type(Form8, "Edit1", QStringLiteral("1234"));
    QVERIFY(click(Form8, "Button1"));
    QVERIFY(visible(Form8, "Button1"));
    type(Form8, "Edit1", QString());
    QVERIFY(click(Form8, "Button1"));
    QVERIFY(visible(Form8, "Button3"));
    QVERIFY(m_fx->errors.isEmpty());
}

void TestGuiShell::windowsKeepTheirStateAcrossBack()
{
    QVERIFY(click(Form1, "Button2"));
    QVERIFY(unlock(Form8));
    // No pass is started, so the file need not exist; only the text has to last.
    type(Form8, "Edit2", QStringLiteral("a.bin"));
    type(Form8, "Edit3", QStringLiteral("123"));
    QVERIFY(click(Form8, "Button2"));
    QVERIFY(click(Form1, "Button2"));
    QCOMPARE(text(Form8, "Edit2"), QStringLiteral("a.bin"));
    QCOMPARE(text(Form8, "Edit3"), QStringLiteral("123"));
    // The unlocking lasts as well: coming back does not ask for the password again.
    QVERIFY(visible(Form8, "Button3") && !visible(Form8, "Button1"));
}

// Makes the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestGuiShell)
#include "tst_gui_shell.moc"
