// The small things a user trips over: where the focus and the file dialogs start, what the
// status and the progress strip say.

#include "app/progressstrip.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "testutil.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

// Covers focus, starting folders, status texts and the time estimate. All but the last go through
// the windows; timeLeft calls the calculation directly.
class TestGuiSmallSlips : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_fx = std::make_unique<GuiFixture>(); }
    void cleanup() { m_fx.reset(); }

    void aboutStartsOnBack();
    void dialogsStartInTheLastFolderUsed();
    void statusFollowsTheStep();
    void stripNeverContradictsTheStatus();
    void timeLeft_data();
    void timeLeft();

private:
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiSmallSlips::aboutStartsOnBack()
{
    QVERIFY(click(Form1, "Button3"));
    // focusWidget() gives the control that holds or would get the focus within the window, so the
    // check does not depend on the window being active on the desktop.
    QCOMPARE(Form2->focusWidget(), control(Form2, "Button1"));
}

void TestGuiSmallSlips::dialogsStartInTheLastFolderUsed()
{
    QVERIFY(QDir(m_fx->dir()).mkpath(QStringLiteral("elsewhere")));
    const QString picked = m_fx->path(QStringLiteral("elsewhere/a.enc"));
    QVERIFY(testutil::writeAll(picked, "1234"));
    // Picked in one window, an empty box of another starts there.
    QVERIFY(click(Form1, "Button1") && unlock(Form7));
    // One answer for one dialog: the later dialog in Form8 has none left and counts as cancelled,
    // yet its starting folder is still recorded.
    m_fx->answerFileDialogs({ picked });
    QVERIFY(click(Form7, "BitBtn1"));
    QVERIFY(click(Form7, "Button2"));
    QVERIFY(click(Form1, "Button2") && unlock(Form8));
    QVERIFY(click(Form8, "BitBtn2")); // cancelled
    // The first dialog opens in the home folder, as nothing was picked before. The second opens in
    // the folder of the file picked in Form7, so the memory is shared between windows.
    QCOMPARE(m_fx->dialogStarts,
        (QStringList{ QDir::homePath(), m_fx->path(QStringLiteral("elsewhere")) }));
}

void TestGuiSmallSlips::statusFollowsTheStep()
{
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("a")), "1234"));
    QVERIFY(click(Form1, "Button1") && unlock(Form7));
    type(Form7, "Edit2", m_fx->path(QStringLiteral("a")));
    type(Form7, "Edit4", m_fx->path(QStringLiteral("a.enc")));
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(click(Form7, "Button5"));
    QVERIFY(shows(Form7, "Edit6", QStringLiteral("Скопировано в буфер обмена")));
    // The key hidden, the window waits for the next file.
    QVERIFY(click(Form7, "Button4"));
    QVERIFY(shows(Form7, "Edit6", QStringLiteral("Ожидание")));
    // Declining to replace: the window waits again, whatever was shown before.
    QVERIFY(click(Form7, "Button2"));
    QVERIFY(click(Form1, "Button2") && unlock(Form8));
    // Form7's output and key feed Form8, so success here also depends on the encryption above
    // having worked.
    type(Form8, "Edit2", m_fx->path(QStringLiteral("a.enc")));
    type(Form8, "Edit3", text(Form7, "Edit5"));
    type(Form8, "Edit4", m_fx->path(QStringLiteral("a.dec")));
    QVERIFY(click(Form8, "Button3"));
    QVERIFY(shows(Form8, "Edit6", QStringLiteral("Успешно")));
    // The first run created a.dec, so this one finds its output already there and asks. The
    // fixture was not told to agree, which makes the answer a refusal.
    QVERIFY(click(Form8, "Button3"));
    // Exactly one question in total also proves that the first run, with no file to replace, asked
    // nothing.
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY(shows(Form8, "Edit6", QStringLiteral("Ожидание")));
}

void TestGuiSmallSlips::stripNeverContradictsTheStatus()
{
    // 4 << 20 is 4194304 bytes, that is 4 MiB.
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("big")), testutil::pattern(4 << 20)));
    QVERIFY(click(Form1, "Button1") && unlock(Form7));
    type(Form7, "Edit2", m_fx->path(QStringLiteral("big")));
    type(Form7, "Edit4", m_fx->path(QStringLiteral("big.enc")));
    QString status;
    QString info;
    // The zero timer fires once events are processed during the click below, so it captures the
    // status and the strip at the same moment of the pass. Had it not fired by then, status would
    // be empty and the comparison would fail.
    QTimer::singleShot(0, Form7, [&] {
        status = text(Form7, "Edit6");
        info = control<QLabel>(Form7, "ProgressInfo")->text();
    });
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(status, QStringLiteral("Выполнение"));
    QVERIFY2(!info.contains(QStringLiteral("Подготовка")), qPrintable(info));
}

void TestGuiSmallSlips::timeLeft_data()
{
    // The first three columns are the bytes still to go, the bytes done and the milliseconds they
    // took. The qint64 casts below are needed because a row's value must have exactly the column's
    // type.
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("done") << qint64(0) << qint64(100) << qint64(1000) << qint64(0);
    // The exact result is a tiny fraction of a second, but while a byte remains the estimate must
    // not fall to 0.
    QTest::newRow("a byte left at a high speed")
        << qint64(1) << qint64(1000000000) << qint64(1) << qint64(1);
    // 1000 bytes in 1000 ms is 1000 bytes a second, so 1500 bytes need 1.5 s, rounded up to 2. The
    // next row divides evenly and must stay at 3.
    QTest::newRow("rounded up") << qint64(1500) << qint64(1000) << qint64(1000) << qint64(2);
    QTest::newRow("exactly") << qint64(3000) << qint64(1000) << qint64(1000) << qint64(3);
    // With no bytes and no time measured there is no speed to divide by, and the expected answer
    // is 1.
    QTest::newRow("nothing measured") << qint64(10) << qint64(0) << qint64(0) << qint64(1);
    // At one byte a second, 2^40 bytes take 2^40 seconds, a result far beyond 32 bits.
    QTest::newRow("terabytes at a crawl")
        << (qint64(1) << 40) << qint64(1) << qint64(1000) << (qint64(1) << 40);
}

void TestGuiSmallSlips::timeLeft()
{
    QFETCH(qint64, remaining);
    QFETCH(qint64, bytes);
    QFETCH(qint64, ms);
    QFETCH(qint64, seconds);
    QCOMPARE(vanterel::gui::secondsLeft(remaining, bytes, ms), seconds);
}

QTEST_MAIN(TestGuiSmallSlips)
#include "tst_gui_small_slips.moc"
