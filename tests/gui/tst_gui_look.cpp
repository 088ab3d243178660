// How the windows look: every text whole and legible, pictures in the screen's resolution,
// fixed sizes, and a name for every control. Run at 100 % and again at 200 %.

#include "app/designedlook.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "security/unit9.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace vanterel::gui;

namespace {

QList<QWidget *> operationWindows()
{
    return { Form7, Form8, Form10, Form11 };
}

// The buttons that show a picture and no text: the browse buttons beside the path boxes.
QList<QToolButton *> pictureButtons()
{
    QList<QToolButton *> out;
    for (QWidget *window : allWindows())
        for (QToolButton *button : window->findChildren<QToolButton *>())
            if (button->text().isEmpty() && !button->icon().isNull())
                out.append(button);
    return out;
}

QString describe(const QWidget *w)
{
    return w->window()->objectName() + u'.' + w->objectName();
}

// Whole and not below 8 pt; a warning says which it is not.
bool legible(const QWidget *w)
{
    if (!showsWholeText(w)) {
        qWarning("%s is cut off", qPrintable(describe(w)));
        return false;
    }
    if (QFontInfo(w->font()).pixelSize() < smallestPixelSize(w)) {
        qWarning("%s is too small", qPrintable(describe(w)));
        return false;
    }
    return true;
}

// Drawn in the font shipped inside the program, or its condensed cut, as the font database of
// this system resolves the control's font: never a fallback of the system's.
bool inShippedFont(const QWidget *w)
{
    const QString family = QFontInfo(w->font()).family();
    if (family == designedFamily() || family == condensedFamily())
        return true;
    qWarning("%s is drawn in %s", qPrintable(describe(w)), qPrintable(family));
    return false;
}

} // namespace

class TestGuiLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_fx = std::make_unique<GuiFixture>(); }
    void cleanup() { m_fx.reset(); }

    void everyWindowIsChecked();

    void designedTextsWholeAndLegible();
    void statusTextsWholeAndLegible_data();
    void statusTextsWholeAndLegible();
    void statusBoxOverlapsNothing();
    void memberNumbersWhole();
    void picturesInTheScreensResolution();
    void windowsKeepTheirSize();
    void everyControlHasAName();
    void everyWindowReadsAsAWindow();
    void labelsLegibleOnADarkDesktop();

private:
    std::unique_ptr<GuiFixture> m_fx;
};

// The checks below go through the list of windows: one made beside it would escape them.
void TestGuiLook::everyWindowIsChecked()
{
    const QList<QWidget *> listed = allWindows();
    QVERIFY(listed.contains(Form1));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName().startsWith(QLatin1String("Form")))
            QVERIFY2(
                listed.contains(w), qPrintable(w->objectName() + QStringLiteral(" is not listed")));
}

void TestGuiLook::designedTextsWholeAndLegible()
{
    for (QWidget *window : allWindows()) {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            auto *label = qobject_cast<QLabel *>(w);
            if ((label && !label->text().isEmpty()) || qobject_cast<QAbstractButton *>(w)) {
                QVERIFY(legible(w));
                QVERIFY(inShippedFont(w));
            }
        }
    }
}

void TestGuiLook::statusTextsWholeAndLegible_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("status");
    const QStringList statuses = { QStringLiteral("Ожидание"), QStringLiteral("Подготовка"),
        QStringLiteral("Выполнение"), QStringLiteral("Успешно"),
        QStringLiteral("Скопировано в буфер обмена"), QStringLiteral("Ожидание ответа"),
        QStringLiteral("Архив не найден"), QStringLiteral("Файл не добавлен") };
    for (const char *window : { "Form7", "Form8", "Form10", "Form11" })
        for (const QString &status : statuses)
            QTest::addRow("%s %s", window, qPrintable(status)) << window << status;
}

void TestGuiLook::statusTextsWholeAndLegible()
{
    QFETCH(QString, window);
    QFETCH(QString, status);
    QWidget *form = windowNamed(window);
    QLineEdit *box = edit(form, "Edit6");
    setStatus(box, status);
    QCOMPARE(box->text(), status);
    QVERIFY(legible(box));
    // A short text gets its full size back after a long one.
    setStatus(box, QStringLiteral("Успешно"));
    QCOMPARE(box->font().pixelSize(), QFontInfo(form->font()).pixelSize());
}

void TestGuiLook::statusBoxOverlapsNothing()
{
    for (QWidget *form : operationWindows()) {
        QWidget *box = control(form, "Edit6");
        QVERIFY(form->rect().contains(box->geometry()));
        for (QWidget *other : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other != box && other->objectName() != u"Image1")
                QVERIFY2(
                    !other->geometry().intersects(box->geometry()), qPrintable(describe(other)));
        }
    }
}

void TestGuiLook::memberNumbersWhole()
{
    // An archive of 100 empty members: the number box counts up to "100".
    QByteArray markers;
    for (int i = 0; i < 100; ++i)
        markers += "|end|";
    QVERIFY(testutil::writeAll(m_fx->path(QStringLiteral("a.arc")), markers));
    QVERIFY(openArchive(m_fx->path(QStringLiteral("a.arc"))));
    type(Form11, "Edit7", QStringLiteral("123"));
    for (int member = 1; member < 100 && text(Form11, "Edit4") != u"100"; ++member) {
        type(Form11, "Edit5", m_fx->path(QStringLiteral("member") + text(Form11, "Edit4")));
        QVERIFY(click(Form11, "Button4"));
    }
    QCOMPARE(text(Form11, "Edit4"), QStringLiteral("100"));
    QVERIFY(m_fx->errors.isEmpty());
    QVERIFY(legible(edit(Form11, "Edit4")));
    // Up to five digits fit.
    setFittedText(edit(Form11, "Edit4"), QStringLiteral("99999"));
    QVERIFY(legible(edit(Form11, "Edit4")));
}

void TestGuiLook::picturesInTheScreensResolution()
{
    QSet<qint64> decoded; // one picture for all the windows at one resolution
    for (QWidget *window : allWindows()) {
        const qreal ratio = window->devicePixelRatioF();
        const QPixmap background = control<QLabel>(window, "Image1")->pixmap();
        QCOMPARE(background.devicePixelRatio(), ratio);
        QCOMPARE(background.size(), QSize(302, 400) * ratio);
        decoded.insert(background.cacheKey());
    }
    QCOMPARE(decoded.size(), 1);
    // The browse buttons' folder: drawn at twice the size for a screen at 200 %.
    for (QToolButton *button : pictureButtons()) {
        const qreal ratio = button->devicePixelRatioF();
        const QSize size = button->iconSize();
        QCOMPARE(button->icon().pixmap(size, ratio).size(), size * ratio);
    }
}

void TestGuiLook::windowsKeepTheirSize()
{
    for (QWidget *window : allWindows()) {
        window->resize(500, 600);
        QCOMPARE(window->size(), QSize(300, 400));
        QCOMPARE(window->minimumSize(), window->maximumSize());
    }
}

void TestGuiLook::everyControlHasAName()
{
    for (QWidget *window : allWindows()) {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w)
                && !qobject_cast<QListWidget *>(w))
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(describe(w)));
        }
    }
    // A mouse user learns what a picture button does from its tooltip: two browse buttons in
    // each file window and in Crypt archive, one in Uncrypt archive.
    const QList<QToolButton *> pictures = pictureButtons();
    QCOMPARE(pictures.size(), 7);
    for (QToolButton *picture : pictures)
        QCOMPARE(picture->toolTip(), QStringLiteral("Выбрать файл…"));
}

// Each window class carries its meta-object; the role comes from the list of windows all the
// same, and only the windows have it.
void TestGuiLook::everyWindowReadsAsAWindow()
{
    for (QWidget *window : allWindows()) {
        QVERIFY2(window->metaObject() != &QWidget::staticMetaObject, qPrintable(describe(window)));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(describe(window)));
        for (QWidget *w : window->findChildren<QWidget *>())
            QVERIFY2(QAccessible::queryAccessibleInterface(w)->role() != QAccessible::Window,
                qPrintable(describe(w)));
    }
}

namespace {

// The relative luminance of a colour, and the contrast of two, as the web's accessibility
// guidelines define them.
double luminance(const QColor &colour)
{
    const auto linear
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The mean colour of the background picture under `w`.
QColor backgroundUnder(const QWidget *w)
{
    const QImage picture = control<QLabel>(w->window(), "Image1")
                               ->pixmap()
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    const QRect area(w->mapTo(w->window(), QPoint()) * ratio, w->size() * ratio);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (picture.rect().contains(x, y)) {
                const QColor c = picture.pixelColor(x, y);
                r += c.redF();
                g += c.greenF();
                b += c.blueF();
                ++n;
            }
    return n ? QColor::fromRgbF(float(r / n), float(g / n), float(b / n)) : QColor(Qt::white);
}

} // namespace

// A dark desktop: the labels over the light picture keep their dark text, at least 4.5:1.
void TestGuiLook::labelsLegibleOnADarkDesktop()
{
    m_fx.reset();
    const QPalette previous = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    QApplication::setPalette(dark);
    m_fx = std::make_unique<GuiFixture>();
    int checked = 0;
    double lowest = 21;
    for (QWidget *window : allWindows()) {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->objectName() == u"Image1" || label->text().isEmpty())
                continue;
            const QColor text = label->palette().color(QPalette::Active, QPalette::WindowText);
            const double ratio = contrast(text, backgroundUnder(label));
            lowest = qMin(lowest, ratio);
            ++checked;
            QVERIFY2(ratio >= 4.5,
                qPrintable(QStringLiteral("%1: %2:1").arg(describe(label)).arg(ratio, 0, 'f', 1)));
        }
        // Boxes follow the system: light text on their dark ground.
        for (QLineEdit *box : window->findChildren<QLineEdit *>())
            QCOMPARE(box->palette().color(QPalette::Text), QColor(0xf0, 0xf0, 0xf0));
    }
    qInfo("%d labels, the lowest contrast %.1f:1", checked, lowest);
    QVERIFY(checked > 20);
    QApplication::setPalette(previous);
}

QTEST_MAIN(TestGuiLook)
#include "tst_gui_look.moc"
