#include "designedlook.h"

#include "app/statusbox.h"
#include "app/textroom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmapCache>
#include <QPushButton>
#include <QtMath>

namespace vanterel::gui {

namespace {

QString textOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    return {};
}

int linesAllowed(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    return qobject_cast<const StatusBox *>(w) || (label && label->wordWrap()) ? 2 : 1;
}

bool fits(const QFont &font, const QString &text, QSize room, int lines)
{
    const QFontMetrics metrics(font);
    if (lines == 1)
        return metrics.horizontalAdvance(text) <= room.width();
    const QRect needed = metrics.boundingRect(QRect(QPoint(), room), Qt::TextWordWrap, text);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The designed font of a control, or its window's font where the layout names none. Fitting
// always starts again from it, so that a short text after a long one gets its full size back.
QFont designedFont(const QWidget *w)
{
    QFont font = w->parentWidget() ? w->parentWidget()->font() : w->font();
    const QString designed = w->property("designFont").toString();
    if (!designed.isEmpty()) {
        const qsizetype space = designed.indexOf(u' ');
        font.setPixelSize(designed.left(space).chopped(2).toInt());
        // The layouts name the families they were drawn in ("Ubuntu", "Sans"), which few
        // systems have and which look different where they do; the shipped font stands for all.
        font.setFamilies({ designedFamily() });
    }
    if (font.pixelSize() <= 0)
        font.setPixelSize(QFontInfo(font).pixelSize());
    return font;
}

// The fonts to try, best first: the designed one; narrower letters, then smaller ones down to
// 8 pt.
QList<QFont> candidates(const QWidget *w)
{
    QFont font = designedFont(w);
    QList<QFont> fonts{ font };
    font.setFamilies({ condensedFamily() });
    fonts.append(font);
    for (int px = font.pixelSize() - 1; px >= smallestPixelSize(w); --px) {
        font.setPixelSize(px);
        fonts.append(font);
    }
    return fonts;
}

void fitText(QWidget *w)
{
    const QString text = textOf(w);
    if (text.isEmpty())
        return;
    const QSize room = textRoom(w);
    // Most texts fit as designed: the other cuts and sizes are not even looked at.
    if (const QFont designed = designedFont(w); fits(designed, text, room, 1)) {
        w->setFont(designed);
        return;
    }
    const QList<QFont> fonts = candidates(w);
    // One line at any legible size reads better than two.
    for (int lines = 1; lines <= linesAllowed(w); ++lines) {
        for (const QFont &font : fonts) {
            if (fits(font, text, room, lines)) {
                w->setFont(font);
                return;
            }
        }
    }
    w->setFont(fonts.constLast());
}

// Registers a font shipped inside the program; gives the family as this system's font
// database names it, or `fallback` where it could not be registered.
QString registerFont(const char *file, const QString &fallback, bool condensed)
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // The condensed cut may be listed under the whole font's family as well as under its own.
    const QStringList names = QFontDatabase::applicationFontFamilies(id);
    const QStringList own = names.filter(QStringLiteral("Condensed"));
    if (names.isEmpty())
        return fallback;
    return condensed && !own.isEmpty() ? own.constFirst() : names.constFirst();
}

QString &registeredFamily()
{
    static QString family = QStringLiteral("DejaVu Sans");
    return family;
}

} // namespace

void useDesignedFont()
{
    registeredFamily()
        = registerFont(":/vanterel/fonts/DejaVuSans.ttf", QStringLiteral("DejaVu Sans"), false);
    QFont font = QApplication::font();
    font.setFamilies({ designedFamily() });
    QApplication::setFont(font);
}

QString designedFamily()
{
    return registeredFamily();
}

QString condensedFamily()
{
    // Registered when a text first needs it: most windows, the menu among them, never do, and
    // registering a font costs the start a few milliseconds.
    static const QString family = registerFont(
        ":/vanterel/fonts/DejaVuSansCondensed.ttf", QStringLiteral("DejaVu Sans Condensed"), true);
    return family;
}

int smallestPixelSize(const QWidget *w)
{
    return qCeil(8.0 * w->logicalDpiY() / 72.0);
}

bool showsWholeText(const QWidget *w)
{
    return fits(w->font(), textOf(w), textRoom(w), linesAllowed(w));
}

QColor designedTextColour()
{
    return QColor(0x1e, 0x1e, 0x1e);
}

void applyDesignedLook(QWidget *window)
{
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w))
            fitText(w);
        // A label is drawn straight onto the light background picture: its text keeps the
        // designed dark colour whatever the system's palette, which on a dark desktop would
        // make it near-white on the light picture. Buttons and boxes draw their own
        // background and follow the system.
        if (qobject_cast<QLabel *>(w) && w->objectName() != u"Image1") {
            QPalette palette = w->palette();
            for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
                palette.setColor(group, QPalette::WindowText, designedTextColour());
            palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
            w->setPalette(palette);
        }
    }
    // The background in the screen's resolution: through an icon the toolkit picks
    // background@2x.png on a screen at 200 %, which a picture loaded by its name does not.
    // Decoded once for all the windows at one resolution: the decoding was most of the start.
    if (auto *image = window->findChild<QLabel *>(QStringLiteral("Image1"))) {
        const qreal ratio = image->devicePixelRatioF();
        const QString key = QStringLiteral("vanterel-background@%1").arg(ratio);
        QPixmap background;
        if (ratio == 1.0) {
            // The picture the layout has just shown: a picture loaded by its name is kept by
            // the toolkit, so this decodes nothing again.
            background = QPixmap(QStringLiteral(":/vanterel/background.png"));
        } else if (!QPixmapCache::find(key, &background)) {
            background
                = QIcon(QStringLiteral(":/vanterel/background.png")).pixmap(QSize(302, 400), ratio);
            QPixmapCache::insert(key, background);
        }
        image->setPixmap(background);
    }
}

void setFittedText(QLineEdit *box, const QString &text)
{
    box->setText(text);
    fitText(box);
    box->setCursorPosition(0);
}

void setFittedText(QLabel *label, const QString &text)
{
    label->setText(text);
    fitText(label);
}

void setStatus(QLineEdit *box, const QString &text)
{
    setFittedText(box, text);
    box->setToolTip(text);
}

} // namespace vanterel::gui
