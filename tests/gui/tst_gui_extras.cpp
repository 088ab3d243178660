/*
 * Drives the windows through three things beyond plain encrypting and decrypting: the progress
 * strip, cancelling a running pass, and dropping files on the boxes. Each test gets a fresh
 * fixture folder with one large and one tiny file, opens a window from Form1 and fills its boxes.
 * Whatever has to happen in the middle of a pass is registered before the click that starts the
 * pass, and its flag is read after that click returns. Cancel tests then look at the disk as well
 * as the status box, while drop tests send synthetic drag events and compare box texts.
 */
#include "app/unit1.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "testutil.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QUrl>

namespace {

// Presses the window's "✕" from inside its next pass; the flag says whether it could.
std::shared_ptr<bool> cancelByButton(QWidget *form)
{
    // The form pointer is captured by value because the press runs later, from inside the click
    // that starts the pass, when this function has already returned.
    return duringNextPass(form, [form] { return click(form, "CancelButton"); });
}

// Drags `data` over `control` (a window: its top left corner) and drops it there, as the
// toolkit delivers it: to the widget under the cursor, or the nearest parent that takes drops.
// True when that widget took it.
bool drop(QWidget *control, const QMimeData &data)
{
    QWidget *window = control->window();
    const QPoint inWindow
        = control == window ? QPoint(5, 5) : control->mapTo(window, control->rect().center());
    // childAt gives the deepest visible child at the point, or null over bare window, which counts
    // as a refusal below. The climb stops at the window at the latest, so a label without drop
    // support passes the drop up to its nearest accepting ancestor.
    QWidget *target = window->childAt(inWindow);
    while (target && target != window && !target->acceptDrops())
        target = target->parentWidget();
    if (!target || !target->acceptDrops())
        return false;
    // Event positions are in the receiver's own coordinates, so the point is mapped again once the
    // receiver is known.
    const QPoint at = target->mapFrom(window, inWindow);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends the drag: the drop event is sent only after an accepted one, as in a
    // real drag.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

bool dropFile(QWidget *target, const QString &path)
{
    // The events hold only a pointer to this object. It may live on the stack because sendEvent
    // delivers synchronously, before drop returns.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    return drop(target, data);
}

} // namespace

class TestGuiExtras : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_fx.reset(); }

    void progressDuringALongPass();
    void cancelSingleFile();
    void cancelArchiveMember();
    void cancelExtraction();
    void droppedFilesFillPathBoxes();
    void otherBoxesRefuseDrops_data();
    void otherBoxesRefuseDrops();

private:
    // Usable only between init and cleanup, as the path comes from the current fixture.
    QString file(const char *name) const { return m_fx->path(QString::fromUtf8(name)); }
    std::unique_ptr<GuiFixture> m_fx;
    // What "big" holds, kept so that an extracted member can be compared with it byte for byte.
    QByteArray m_big;
};

// Qt Test runs this before each test function and each data row, so no file, box text or recorded
// error carries over. The 8 MiB file is the one whose passes are watched or cancelled; the 4-byte
// one keeps archive sizes easy to count.
void TestGuiExtras::init()
{
    m_fx = std::make_unique<GuiFixture>();
    m_big = testutil::pattern(8 * 1024 * 1024);
    QVERIFY(testutil::writeAll(file("big"), m_big));
    QVERIFY(testutil::writeAll(file("small"), "1234"));
}

void TestGuiExtras::progressDuringALongPass()
{
    QVERIFY(click(Form1, "Button1"));
    QVERIFY(unlock(Form7));
    QVERIFY(!visible(Form7, "ProgressStrip"));
    type(Form7, "Edit2", file("big"));
    type(Form7, "Edit4", file("big.enc"));
    QString status;
    // The status is sampled inside the pass because the final text has replaced it by the time the
    // click returns. It is captured by reference, so it must outlive that click.
    const auto shown = duringNextPass(Form7, [&status] {
        status = text(Form7, "Edit6");
        return visible(Form7, "ProgressStrip") && visible(Form7, "ProgressBar");
    });
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(*shown);
    QCOMPARE(status, QStringLiteral("Выполнение"));
    QVERIFY(!visible(Form7, "ProgressStrip"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Успешно"));
}

void TestGuiExtras::cancelSingleFile()
{
    // The destination exists beforehand, so the test can tell that a cancelled pass leaves the
    // earlier contents whole instead of a partial or missing file.
    QVERIFY(testutil::writeAll(file("old.enc"), "old contents"));
    QVERIFY(click(Form1, "Button1"));
    QVERIFY(unlock(Form7));
    type(Form7, "Edit2", file("big"));
    type(Form7, "Edit4", file("old.enc"));
    // Has to be arranged before the click, since the pass runs to its end within it.
    m_fx->agreeToReplace();
    const auto cancelled = cancelByButton(Form7);
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(*cancelled);
    QCOMPARE(testutil::readAll(file("old.enc")), QByteArray("old contents"));
    QCOMPARE(text(Form7, "Edit6"), QStringLiteral("Ожидание"));
    QVERIFY(
        visible(Form7, "Button3") && !visible(Form7, "Edit5") && !visible(Form7, "ProgressStrip"));
    QVERIFY(click(Form7, "Button2"));

    // Esc cancels a decryption; nothing is left at a new destination.
    QVERIFY(click(Form1, "Button2"));
    QVERIFY(unlock(Form8));
    // The source was never encrypted, which does not matter here: the pass only has to start and
    // last long enough to be cancelled.
    type(Form8, "Edit2", file("big"));
    type(Form8, "Edit4", file("new.dec"));
    type(Form8, "Edit3", QStringLiteral("123"));
    // Qt matches window shortcuts only in the active window, so activation is awaited before the
    // pass in which Esc is pressed.
    Form8->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form8));
    // keyClick reports nothing, so the flag shows only that the key was sent. That the pass
    // stopped is shown by the absent destination and the waiting status.
    const auto escaped = duringNextPass(Form8, [] {
        QTest::keyClick(edit(Form8, "Edit3"), Qt::Key_Escape);
        return true;
    });
    QVERIFY(click(Form8, "Button3"));
    QVERIFY(*escaped);
    QVERIFY(!QFile::exists(file("new.dec")));
    QCOMPARE(text(Form8, "Edit6"), QStringLiteral("Ожидание"));
    QVERIFY(visible(Form8, "Button3"));
    QCOMPARE(m_fx->errors, QStringList());
    // A leftover partial or temporary file would make the count five.
    QCOMPARE(QDir(m_fx->dir()).entryList(QDir::Files).size(), 4); // md5, big, small, old.enc
}

void TestGuiExtras::cancelArchiveMember()
{
    // The first member goes in whole, so that the cancelled one has something to be dropped from.
    QVERIFY(startArchive(file("small"), file("arc")));
    QVERIFY(click(Form10, "BitBtn1"));
    type(Form10, "Edit2", file("big"));
    const auto cancelled = cancelByButton(Form10);
    QVERIFY(click(Form10, "Button4"));
    QVERIFY(*cancelled);
    QVERIFY(!QFileInfo::exists(file("arc"))); // written only once its key is shown
    // Back at the add/finish choice, with the last whole member in; the cancelled file is not.
    QCOMPARE(text(Form10, "Edit6"), QStringLiteral("Файл не добавлен"));
    QVERIFY(visible(Form10, "BitBtn1") && visible(Form10, "BitBtn4"));
    QVERIFY(click(Form10, "BitBtn1"));
    type(Form10, "Edit2", file("small"));
    QVERIFY(click(Form10, "Button4"));
    QVERIFY(click(Form10, "BitBtn4"));
    // Each 4-byte member takes 4 bytes plus the 5 of "|end|", 9 in all, so the two small members
    // give 18. Any byte left from the cancelled big file would raise the sum.
    QCOMPARE(QFileInfo(file("arc")).size(), 18);
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiExtras::cancelExtraction()
{
    QVERIFY(startArchive(file("big"), file("arc")));
    QString key;
    // Fills in the key, which the extraction below needs.
    QVERIFY(finishArchive(key));

    QVERIFY(openArchive(file("arc")));
    type(Form11, "Edit5", file("member"));
    type(Form11, "Edit7", key);
    const auto cancelled = cancelByButton(Form11);
    QVERIFY(click(Form11, "Button4"));
    QVERIFY(*cancelled);
    QVERIFY(!QFile::exists(file("member")));
    // Waiting for the same member again.
    QCOMPARE(text(Form11, "Edit6"), QStringLiteral("Ожидание ответа"));
    QCOMPARE(text(Form11, "Edit4"), QStringLiteral("1"));
    // Nothing is typed again: the name and key still in the boxes must be enough for the second
    // try, which now runs to its end.
    QVERIFY(click(Form11, "Button4"));
    QVERIFY(testutil::readAll(file("member")) == m_big);
    QVERIFY(visible(Form11, "Label9"));
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiExtras::droppedFilesFillPathBoxes()
{
    QVERIFY(click(Form1, "Button1"));
    QVERIFY(!dropFile(Form7, file("small"))); // locked: the box is hidden
    QVERIFY(unlock(Form7));
    // The second path box is filled first, so the later drop on the window can show that it
    // changes Edit2 and leaves Edit4 alone.
    QVERIFY(dropFile(edit(Form7, "Edit4"), file("big")));
    QCOMPARE(text(Form7, "Edit4"), QDir::toNativeSeparators(file("big")));
    QVERIFY(dropFile(Form7, file("small")));
    QCOMPARE(text(Form7, "Edit2"), QDir::toNativeSeparators(file("small")));
    QCOMPARE(text(Form7, "Edit4"), QDir::toNativeSeparators(file("big")));
    // Elsewhere on the window, over a label, a drop goes to the first path box.
    QVERIFY(dropFile(control(Form7, "Label5"), file("big")));
    QCOMPARE(text(Form7, "Edit2"), QDir::toNativeSeparators(file("big")));
}

void TestGuiExtras::otherBoxesRefuseDrops_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("menuButton");
    // False keeps the window at its password gate, for the rows whose box is the one shown there.
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("asText"); // dragged text rather than a file
    QTest::newRow("crypt file: key length") << "Form7"
                                            << "Button1" << true << "Edit3" << false;
    QTest::newRow("crypt file: key length, text") << "Form7"
                                                  << "Button1" << true << "Edit3" << true;
    QTest::newRow("crypt file: password") << "Form7"
                                          << "Button1" << false << "Edit1" << false;
    QTest::newRow("crypt file: status") << "Form7"
                                        << "Button1" << true << "Edit6" << false;
    QTest::newRow("uncrypt file: key") << "Form8"
                                       << "Button2" << true << "Edit3" << true;
    QTest::newRow("crypt archive: key length") << "Form10"
                                               << "Button6" << true << "Edit4" << false;
    QTest::newRow("uncrypt archive: key") << "Form11"
                                          << "Button7" << true << "Edit7" << false;
    QTest::newRow("change password") << "Form9"
                                     << "Button5" << false << "Edit1" << true;
}

void TestGuiExtras::otherBoxesRefuseDrops()
{
    QFETCH(QString, window);
    QFETCH(QString, menuButton);
    QFETCH(bool, unlocked);
    QFETCH(QString, box);
    QFETCH(bool, asText);
    QWidget *form = windowNamed(window);
    QVERIFY(click(Form1, menuButton.toLatin1().constData()));
    if (unlocked)
        QVERIFY(unlock(form));
    if (form == Form11) { // the key box shows once an archive is scanned
        // One 4-byte member with its end mark is enough for the scan to find an archive and go on
        // to the step with the key box.
        QVERIFY(testutil::writeAll(file("arc"), "abcd|end|"));
        type(Form11, "Edit2", file("arc"));
        QVERIFY(click(Form11, "Button3"));
    }
    QLineEdit *target = edit(form, box.toLatin1().constData());
    QVERIFY(target->isVisible());
    // Compared with the text before the drop rather than with an empty string, as a box may
    // already hold something.
    const QString before = target->text();
    // A QLineEdit takes dropped text by default, so the text rows check that these boxes have that
    // turned off, while the file rows offer both a URL and its text.
    QMimeData data;
    const QUrl url = QUrl::fromLocalFile(file("small"));
    // A file manager offers a file's URL as text too.
    data.setText(asText ? QStringLiteral("987") : url.toString());
    if (!asText)
        data.setUrls({ url });
    QVERIFY(!drop(target, data));
    QCOMPARE(target->text(), before);
    // Not handed on to a path box either.
    for (QLineEdit *other : form->findChildren<QLineEdit *>())
        QVERIFY2(!other->text().contains(QStringLiteral("small")), qPrintable(other->objectName()));
}

// Supplies main with an application object for the widgets. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGuiExtras)
#include "tst_gui_extras.moc"
