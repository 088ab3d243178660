// A key leaves its box only with the clipboard's secret mark, whichever way the toolkit offers
// to copy it: Ctrl+C, the box's own menu, part of the key, or a selection (the X primary
// selection, where the platform has one). A screen reader reads a key box digit by digit, and
// what it selects there copies as the key's own digits.

#include "app/unit1.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "testutil.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace {

enum class Way { CtrlC, BoxMenu, PartOfKey, ReaderSelection };

bool marked(QClipboard::Mode mode, const QString &expected)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || data->text() != expected) {
        qWarning("the clipboard holds \"%s\"", data ? qPrintable(data->text()) : "nothing");
        return false;
    }
    return data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

} // namespace

class TestGuiKeyCopies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_fx.reset(); }

    void copiesAreMarked_data();
    void copiesAreMarked();

private:
    // Reaches the step where the window's key box holds a key; returns the box.
    QLineEdit *keyBox(const QString &which);
    QString file(const char *name) const { return m_fx->path(QString::fromUtf8(name)); }
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiKeyCopies::init()
{
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(testutil::writeAll(file("a"), "1234"));
    QGuiApplication::clipboard()->clear();
}

QLineEdit *TestGuiKeyCopies::keyBox(const QString &which)
{
    if (which == QLatin1String("Crypt file")) {
        if (!click(Form1, "Button1") || !unlock(Form7))
            return nullptr;
        type(Form7, "Edit2", file("a"));
        type(Form7, "Edit4", file("a.enc"));
        return click(Form7, "Button3") ? edit(Form7, "Edit5") : nullptr;
    }
    if (which == QLatin1String("Crypt archive")) {
        return startArchive(file("a"), file("arc")) && click(Form10, "BitBtn4")
            ? edit(Form10, "Edit2")
            : nullptr;
    }
    QLineEdit *box = nullptr;
    if (which == QLatin1String("Uncrypt file")) {
        if (!click(Form1, "Button2") || !unlock(Form8))
            return nullptr;
        box = edit(Form8, "Edit3");
    } else {
        if (!startArchive(file("a"), file("arc")) || !click(Form10, "BitBtn4")
            || !click(Form10, "Button2") || !openArchive(file("arc")))
            return nullptr;
        box = edit(Form11, "Edit7");
    }
    box->setText(QStringLiteral("314159"));
    return box;
}

void TestGuiKeyCopies::copiesAreMarked_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<Way>("way");
    for (const char *w : { "Crypt file", "Crypt archive", "Uncrypt file", "Uncrypt archive" }) {
        QTest::addRow("%s: Ctrl+C", w) << QString::fromLatin1(w) << Way::CtrlC;
        QTest::addRow("%s: the box's menu", w) << QString::fromLatin1(w) << Way::BoxMenu;
        QTest::addRow("%s: part of the key", w) << QString::fromLatin1(w) << Way::PartOfKey;
    }
    for (const char *w : { "Crypt file", "Crypt archive", "Uncrypt file", "Uncrypt archive" })
        QTest::addRow("%s: selected by a screen reader", w)
            << QString::fromLatin1(w) << Way::ReaderSelection;
}

void TestGuiKeyCopies::copiesAreMarked()
{
    QFETCH(QString, which);
    QFETCH(Way, way);
    QLineEdit *box = keyBox(which);
    QVERIFY(box && box->isVisible());
    const QString key = box->text();
    QVERIFY(key.size() >= 6);
    box->setFocus();
    QString expected = key;
    if (way == Way::ReaderSelection) {
        // "7 1 8 …": the first two digits and the space between, as a screen reader's user
        // selects them.
        QAccessibleTextInterface *told
            = QAccessible::queryAccessibleInterface(box)->textInterface();
        QVERIFY(told);
        QStringList digits;
        for (const QChar digit : key)
            digits.append(digit);
        QCOMPARE(told->text(0, told->characterCount()), digits.join(u' '));
        told->setSelection(0, 0, 3);
        expected = key.left(2);
    } else if (way == Way::PartOfKey) {
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        expected = key.left(2);
    } else {
        box->selectAll();
    }
    QVERIFY(box->selectedText() == expected);

    // Each change of the clipboard must already be the marked key: where the system tells of
    // a change only later (Windows), an unmarked copy replaced afterwards may have been kept.
    QTest::qWait(200); // the clipboard's earlier changes (its clearing) told first
    int changes = 0;
    bool everUnmarked = false;
    const QMetaObject::Connection watching = connect(
        QGuiApplication::clipboard(), &QClipboard::changed, this, [&](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            ++changes;
            const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
            if (!data || !data->hasFormat(QStringLiteral("x-kde-passwordManagerHint")))
                everUnmarked = true;
        });
    if (way == Way::BoxMenu) {
        // The menu the user gets with a right click on the box.
        QContextMenuEvent request(
            QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(box, &request);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *copy = nullptr;
        for (QAction *action : menu->actions())
            if (action->text().contains(QKeySequence(QKeySequence::Copy).toString()))
                copy = action;
        QVERIFY(copy && copy->isEnabled());
        copy->trigger();
        menu->close();
    } else {
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    }
    // Windows tells of the change through the event loop; then nothing more may follow.
    QTRY_VERIFY(changes > 0);
    QTest::qWait(200);
    disconnect(watching);
    QCOMPARE(changes, 1);
    QVERIFY(!everUnmarked);
    QVERIFY(marked(QClipboard::Clipboard, expected));
    if (QGuiApplication::clipboard()->supportsSelection())
        QVERIFY(marked(QClipboard::Selection, expected));
}

QTEST_MAIN(TestGuiKeyCopies)
#include "tst_gui_key_copies.moc"
