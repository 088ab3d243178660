// Leaving a window or ending the program never throws work away without a question: not a
// running pass, not an archive whose key was never shown. Nothing is asked when nothing is lost.

#include "app/dialogs.h"
#include "app/programend.h"
#include "app/unit1.h"
#include "archive/unit10.h"
#include "filecrypt/unit7.h"
#include "guifixture.h"
#include "testutil.h"

#include <QDir>
#include <QTest>
#include <QTimer>

namespace gui = vanterel::gui;
using gui::LeaveChoice;

namespace {

// The ways the program is ended by the user.
enum class Way { Exit, MenuClose, ErrorDialog };

void addWays(const char *name, QList<LeaveChoice> answers)
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<LeaveChoice>("answer");
    const char *answerNames[] = { "stay", "leave", "show the key" };
    for (const auto &[way, wayName] :
        { std::pair{ Way::Exit, "Выход" }, std::pair{ Way::MenuClose, "the menu's close control" },
            std::pair{ Way::ErrorDialog, "Завершить программу" } }) {
        for (LeaveChoice answer : answers)
            QTest::addRow("%s: %s, %s", name, wayName, answerNames[int(answer)]) << way << answer;
    }
}

// Ends the program as `way` does; true when the program is ending. (The end of the event
// loop is the toolkit's; an ended loop stays ended for the rest of the process, so it is not
// run here.)
bool endProgram(Way way, const QString &missing)
{
    if (way == Way::Exit) {
        click(Form1, "Button4");
    } else if (way == Way::MenuClose) {
        Form1->close();
    } else if (click(Form1, "Button1") && unlock(Form7)) {
        // An error in another window, answered by "Завершить программу".
        type(Form7, "Edit2", missing);
        gui::setNextAnswer(gui::ErrorChoice::EndProgram);
        click(Form7, "Button3");
    }
    return gui::quitRequested();
}

} // namespace

class TestGuiLeaving : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_fx.reset(); }

    void nothingToLose_data() { addWays("nothing to lose", { LeaveChoice::Stay }); }
    void nothingToLose();
    void unfinishedArchive_data();
    void unfinishedArchive();
    void closingDuringAPass_data();
    void closingDuringAPass();
    void endingDuringAPass_data();
    void endingDuringAPass();

private:
    QString file(const char *name) const { return m_fx->path(QString::fromUtf8(name)); }
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiLeaving::init()
{
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(testutil::writeAll(file("a"), "1234"));
    QVERIFY(testutil::writeAll(file("big"), testutil::pattern(8 * 1024 * 1024)));
}

void TestGuiLeaving::nothingToLose()
{
    QFETCH(Way, way);
    QVERIFY(endProgram(way, file("missing")));
    QCOMPARE(m_fx->questions, QStringList());
}

void TestGuiLeaving::unfinishedArchive_data()
{
    addWays("archive", { LeaveChoice::Stay, LeaveChoice::Leave, LeaveChoice::ShowKey });
}

void TestGuiLeaving::unfinishedArchive()
{
    QFETCH(Way, way);
    QFETCH(LeaveChoice, answer);
    // Over an existing archive: one member written, the key not shown yet, the window left.
    QVERIFY(testutil::writeAll(file("kb.arc"), "an older archive"));
    m_fx->agreeToReplace();
    QVERIFY(startArchive(file("a"), file("kb.arc")));
    QVERIFY(click(Form10, "Button2"));
    QCOMPARE(m_fx->questions.size(), 1); // the replacement; nothing lost by leaving the window

    gui::setNextAnswer(answer);
    QCOMPARE(endProgram(way, file("missing")), answer == LeaveChoice::Leave);
    QCOMPARE(m_fx->questions.size(), 2); // the replacement, then the end
    const QString &question = m_fx->questions.last();
    QVERIFY2(question.contains(QStringLiteral("«Зашифровать архив»"))
            && question.contains(u"«" + QDir::toNativeSeparators(file("kb.arc")) + u"»")
            && question.contains(QStringLiteral("ключ ещё не показан")),
        qPrintable(question));
    if (answer == LeaveChoice::ShowKey) {
        QVERIFY(Form10->isVisible() && !Form1->isVisible());
        QVERIFY(visible(Form10, "Button5"));
        QCOMPARE(text(Form10, "Edit2").size(), 6);
        // With the key in sight, nothing is left to lose.
        QCOMPARE(QFileInfo(file("kb.arc")).size(), 4 + 5);
        QVERIFY(click(Form10, "Button2"));
        QVERIFY(endProgram(Way::Exit, {}));
        QCOMPARE(m_fx->questions.size(), 2);
        return;
    }
    // Until its key is shown, the new archive has not replaced the older file.
    QCOMPARE(testutil::readAll(file("kb.arc")), QByteArray("an older archive"));
    if (answer == LeaveChoice::Stay) {
        if (way == Way::ErrorDialog)
            QVERIFY(click(Form7, "Button2"));
        QVERIFY(click(Form1, "Button6"));
        QVERIFY(visible(Form10, "BitBtn4")); // still at the choice: add a file or finish
    }
}

void TestGuiLeaving::closingDuringAPass_data()
{
    QTest::addColumn<bool>("byFrame"); // the frame's close control, else "Назад"
    QTest::addColumn<LeaveChoice>("answer");
    QTest::newRow("Назад, stay") << false << LeaveChoice::Stay;
    QTest::newRow("Назад, cancel and close") << false << LeaveChoice::Leave;
    QTest::newRow("close control, stay") << true << LeaveChoice::Stay;
    QTest::newRow("close control, cancel and close") << true << LeaveChoice::Leave;
}

void TestGuiLeaving::closingDuringAPass()
{
    QFETCH(bool, byFrame);
    QFETCH(LeaveChoice, answer);
    QVERIFY(click(Form1, "Button1") && unlock(Form7));
    type(Form7, "Edit2", file("big"));
    type(Form7, "Edit4", file("big.enc"));
    bool wasAsked = false;
    QTimer::singleShot(0, Form7, [&] {
        gui::setNextAnswer(answer);
        if (byFrame)
            Form7->close();
        else
            click(Form7, "Button2");
        // Whatever the answer, the window stays in sight while the pass runs.
        wasAsked = m_fx->questions.size() == 1 && Form7->isVisible() && !Form1->isVisible();
    });
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(wasAsked);
    QVERIFY2(m_fx->questions.first().contains(QStringLiteral("«Зашифровать файл»")),
        qPrintable(m_fx->questions.first()));
    if (answer == LeaveChoice::Stay) {
        QVERIFY(Form7->isVisible() && visible(Form7, "Button5")); // done, the key shown
        QCOMPARE(QFileInfo(file("big.enc")).size(), 8 * 1024 * 1024);
    } else {
        QVERIFY(!Form7->isVisible() && Form1->isVisible());
        QVERIFY(!QFileInfo::exists(file("big.enc")));
    }
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiLeaving::endingDuringAPass_data()
{
    QTest::addColumn<LeaveChoice>("answer");
    QTest::newRow("stay") << LeaveChoice::Stay;
    QTest::newRow("leave") << LeaveChoice::Leave;
}

void TestGuiLeaving::endingDuringAPass()
{
    // The session's end, or an error in another window, may end the program during a pass.
    QFETCH(LeaveChoice, answer);
    QVERIFY(click(Form1, "Button1") && unlock(Form7));
    type(Form7, "Edit2", file("big"));
    type(Form7, "Edit4", file("big.enc"));
    bool mayEnd = false;
    QTimer::singleShot(0, Form7, [&] {
        gui::setNextAnswer(answer);
        mayEnd = gui::mayEndProgram();
        if (mayEnd)
            gui::requestQuit();
    });
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(mayEnd, answer == LeaveChoice::Leave);
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY2(m_fx->questions.first().contains(QStringLiteral("работа ещё идёт")),
        qPrintable(m_fx->questions.first()));
    QCOMPARE(QFileInfo::exists(file("big.enc")), answer == LeaveChoice::Stay);
}

QTEST_MAIN(TestGuiLeaving)
#include "tst_gui_leaving.moc"
