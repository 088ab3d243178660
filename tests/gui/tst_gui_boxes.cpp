// The boxes of each form as the keyboard meets them: Enter in any box does what the step's
// button does, and when the work is refused for what a box holds, the focus goes back to that
// box with its text selected, so that the user types it again at once.

#include "app/unit1.h"
#include "guifixture.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QApplication>
#include <QTest>

namespace {

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list.append(QString::fromUtf8(t));
    return list;
}

// Fills boxes from "Box=text" entries, "@" standing for the test's folder.
void fill(QWidget *form, const QStringList &boxes, const QString &dir)
{
    for (const QString &entry : boxes) {
        const qsizetype eq = entry.indexOf(u'=');
        QString value = entry.mid(eq + 1);
        type(form, entry.left(eq).toLatin1().constData(), value.replace(u'@', dir));
    }
}

// Opens `window` from the menu and brings it to `step`, every box of the step holding what
// the work takes:
//   "gate"   the password gate (Change password: the old password);
//   "form"   the first form after the gate (Change password: the new password);
//   "added"  Crypt archive: a further file to add;
//   "member" Uncrypt archive: the first member's name and key;
//   "key"    Crypt file: the key shown after a pass.
bool reach(const QString &window, const QString &step, const QString &dir)
{
    QWidget *form = windowNamed(window);
    if (!click(Form1, menuButtonOf(window)) || !QTest::qWaitForWindowActive(form))
        return false;
    type(form, "Edit1", QStringLiteral("1234"));
    if (step == u"gate")
        return true;
    if (!click(form, "Button1"))
        return false;
    const QHash<QString, QStringList> filled = {
        { QStringLiteral("Form7"), strings({ "Edit2=@/a", "Edit3=6", "Edit4=@/a.enc" }) },
        { QStringLiteral("Form8"), strings({ "Edit2=@/a", "Edit3=123", "Edit4=@/a.dec" }) },
        { QStringLiteral("Form9"), strings({ "Edit1=5678" }) },
        { QStringLiteral("Form10"), strings({ "Edit2=@/a", "Edit3=@/new.arc", "Edit4=6" }) },
        { QStringLiteral("Form11"), strings({ "Edit2=@/arc" }) },
    };
    fill(form, filled.value(window), dir);
    if (step == u"added")
        return click(form, "Button3") && click(form, "BitBtn1")
            && (fill(form, strings({ "Edit2=@/c" }), dir), true);
    if (step == u"member")
        return click(form, "Button3")
            && (fill(form, strings({ "Edit5=@/m1", "Edit7=123" }), dir), true);
    if (step == u"key")
        return click(form, "Button3") && visible(form, "Edit5");
    return true;
}

QString focused()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace

class TestGuiBoxes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_fx.reset(); }

    void focusGoesToTheBoxAtFault_data();
    void focusGoesToTheBoxAtFault();
    void enterDoesWhatTheStepsButtonDoes_data();
    void enterDoesWhatTheStepsButtonDoes();

private:
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiBoxes::init()
{
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("a")), "1234"));
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("c")), "1234567"));
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("arc")), "1234|end|"));
}

void TestGuiBoxes::focusGoesToTheBoxAtFault_data()
{
    // The step, what its boxes hold instead ("Box=text", "@" the test's folder), the button
    // clicked, and where the focus is once the failure is reported: the box at fault, or the
    // button when no box is (the disk fills during the pass).
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("errors"); // a wrong password and no archive found say nothing
    QTest::addColumn<bool>("diskFills");
    const auto row = [](const char *name, const char *window, const char *step,
                         std::initializer_list<const char *> boxes, const char *button,
                         const char *focus, int errors = 1, bool diskFills = false) {
        QTest::newRow(name) << window << step << strings(boxes) << button << focus << errors
                            << diskFills;
    };
    row("crypt file: wrong password", "Form7", "gate", { "Edit1=12345" }, "Button1", "Edit1", 0);
    row("crypt file: missing source", "Form7", "form", { "Edit2=@/нет" }, "Button3", "Edit2");
    row("crypt file: a folder as the source", "Form7", "form", { "Edit2=@" }, "Button3", "Edit2");
    row("crypt file: no destination", "Form7", "form", { "Edit4=" }, "Button3", "Edit4");
    row("crypt file: the source as the destination", "Form7", "form", { "Edit4=@/a" }, "Button3",
        "Edit4");
    row("crypt file: destination in a missing folder", "Form7", "form", { "Edit4=@/нет/a.enc" },
        "Button3", "Edit4");
    row("crypt file: the password file as the destination", "Form7", "form", { "Edit4=@/md5" },
        "Button3", "Edit4");
    row("crypt file: the disk fills", "Form7", "form", { "Edit2=@/big" }, "Button3", "Button3", 1,
        true);
    row("uncrypt file: wrong password", "Form8", "gate", { "Edit1=" }, "Button1", "Edit1", 0);
    row("uncrypt file: missing source", "Form8", "form", { "Edit2=@/нет" }, "Button3", "Edit2");
    row("uncrypt file: no key", "Form8", "form", { "Edit3=" }, "Button3", "Edit3");
    row("uncrypt file: a folder as the destination", "Form8", "form", { "Edit4=@" }, "Button3",
        "Edit4");
    row("crypt archive: missing first file", "Form10", "form", { "Edit2=@/нет" }, "Button3",
        "Edit2");
    row("crypt archive: no archive path", "Form10", "form", { "Edit3=" }, "Button3", "Edit3");
    row("crypt archive: archive in a missing folder", "Form10", "form", { "Edit3=@/нет/arc" },
        "Button3", "Edit3");
    row("crypt archive: missing further file", "Form10", "added", { "Edit2=@/нет" }, "Button4",
        "Edit2");
    row("uncrypt archive: missing archive", "Form11", "form", { "Edit2=@/нет" }, "Button3",
        "Edit2");
    row("uncrypt archive: no archive found", "Form11", "form", { "Edit2=@/a" }, "Button3", "Edit2",
        0);
    row("uncrypt archive: no key", "Form11", "member", { "Edit7=" }, "Button4", "Edit7");
    row("uncrypt archive: no name", "Form11", "member", { "Edit5=" }, "Button4", "Edit5");
    row("uncrypt archive: the archive as the member's file", "Form11", "member", { "Edit5=@/arc" },
        "Button4", "Edit5");
    row("uncrypt archive: member's file in a missing folder", "Form11", "member",
        { "Edit5=@/нет/m1" }, "Button4", "Edit5");
    row("change password: wrong old password", "Form9", "gate", { "Edit1=0000" }, "Button1",
        "Edit1", 0);
}

void TestGuiBoxes::focusGoesToTheBoxAtFault()
{
    QFETCH(QString, window);
    QFETCH(QString, step);
    QFETCH(QStringList, boxes);
    QFETCH(QString, button);
    QFETCH(QString, focus);
    QFETCH(int, errors);
    QFETCH(bool, diskFills);
    QWidget *form = windowNamed(window);
    QVERIFY(reach(window, step, m_fx->dir()));
    fill(form, boxes, m_fx->dir());
    if (diskFills) {
#ifdef Q_OS_WIN
        QSKIP("the file-size limit is a POSIX one");
#endif
        QVERIFY(testutil::writeAll(
            m_fx->path(QStringLiteral("big")), testutil::pattern(2 * 1024 * 1024)));
        const testutil::FileSizeLimit full(1024 * 1024);
        QVERIFY(click(form, button.toLatin1().constData()));
    } else {
        QVERIFY(click(form, button.toLatin1().constData()));
    }
    QCOMPARE(m_fx->errors.size(), errors);
    QCOMPARE(focused(), focus);
    // The box's text is selected whole: what the user types next replaces it.
    if (auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget())) {
        QCOMPARE(box->selectionStart(), box->text().isEmpty() ? -1 : 0);
        QCOMPARE(box->selectionLength(), box->text().size());
    }
}

void TestGuiBoxes::enterDoesWhatTheStepsButtonDoes_data()
{
    // Enter in `box` of the step: the button clicked ("" none: the step's button is hidden or
    // disabled, or a box its work needs is still empty), and where the focus is then.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("focus"); // "" for wherever the button's work leaves it
    QTest::addColumn<QString>("disabled"); // a button disabled for the Enter
    const auto row = [](const char *name, const char *window, const char *step,
                         std::initializer_list<const char *> boxes, const char *box,
                         const char *pressed, const char *focus = "", const char *disabled = "") {
        QTest::newRow(name) << window << step << strings(boxes) << box << pressed << focus
                            << disabled;
    };
    row("crypt file: password", "Form7", "gate", {}, "Edit1", "Button1");
    row("crypt file: source", "Form7", "form", {}, "Edit2", "Button3");
    row("crypt file: key length", "Form7", "form", {}, "Edit3", "Button3");
    row("crypt file: destination", "Form7", "form", {}, "Edit4", "Button3");
    row("crypt file: key shown", "Form7", "key", {}, "Edit2", "", "Edit2");
    row("uncrypt file: source", "Form8", "form", {}, "Edit2", "Button3");
    row("uncrypt file: key", "Form8", "form", {}, "Edit3", "Button3");
    row("uncrypt file: destination", "Form8", "form", {}, "Edit4", "Button3");
    row("uncrypt file: source, no key yet", "Form8", "form", { "Edit3=" }, "Edit2", "", "Edit3");
    row("crypt archive: first file", "Form10", "form", {}, "Edit2", "Button3");
    row("crypt archive: archive", "Form10", "form", {}, "Edit3", "Button3");
    row("crypt archive: key length", "Form10", "form", {}, "Edit4", "Button3");
    row("crypt archive: further file", "Form10", "added", {}, "Edit2", "Button4");
    row("crypt archive: further file, its button disabled", "Form10", "added", {}, "Edit2", "",
        "Edit2", "Button4");
    row("uncrypt archive: archive", "Form11", "form", {}, "Edit2", "Button3");
    row("uncrypt archive: name", "Form11", "member", {}, "Edit5", "Button4");
    row("uncrypt archive: key", "Form11", "member", {}, "Edit7", "Button4");
    row("uncrypt archive: key, no name yet", "Form11", "member", { "Edit5=" }, "Edit7", "",
        "Edit5");
    row("change password: old password", "Form9", "gate", {}, "Edit1", "Button1");
    row("change password: new password", "Form9", "form", {}, "Edit1", "Button3");
    row("change password: no new password yet", "Form9", "form", { "Edit1=" }, "Edit1", "",
        "Edit1");
}

void TestGuiBoxes::enterDoesWhatTheStepsButtonDoes()
{
    QFETCH(QString, window);
    QFETCH(QString, step);
    QFETCH(QStringList, boxes);
    QFETCH(QString, box);
    QFETCH(QString, pressed);
    QFETCH(QString, focus);
    QFETCH(QString, disabled);
    QWidget *form = windowNamed(window);
    QVERIFY(reach(window, step, m_fx->dir()));
    fill(form, boxes, m_fx->dir());
    if (!disabled.isEmpty())
        control(form, disabled.toLatin1().constData())->setEnabled(false);
    QStringList clicked;
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>())
        connect(button, &QAbstractButton::clicked, this,
            [&clicked, button] { clicked.append(button->objectName()); });
    QLineEdit *typedIn = edit(form, box.toLatin1().constData());
    QVERIFY(typedIn->isVisible());
    typedIn->setFocus();
    QTest::keyClick(typedIn, Qt::Key_Return);
    QCOMPARE(clicked, pressed.isEmpty() ? QStringList() : QStringList{ pressed });
    if (!focus.isEmpty())
        QCOMPARE(focused(), focus);
}

QTEST_MAIN(TestGuiBoxes)
#include "tst_gui_boxes.moc"
