#include "designedlook.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vanterel::gui {

namespace {

// Room for the text of a label or button at its designed size.
int roomFor(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w))
        return w->width() - 8;
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return button->width() - icon - 10;
    }
    return w->contentsRect().width();
}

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

bool fits(const QFont &font, const QString &text, int room)
{
    return QFontMetrics(font).horizontalAdvance(text) <= room;
}

void fitText(QWidget *w)
{
    const QString text = textOf(w);
    if (text.isEmpty())
        return;
    // Always start again from the window's own font, so that a short text after a long one
    // gets its full size back.
    QFont font = w->parentWidget() ? w->parentWidget()->font() : w->font();
    const QString designed = w->property("designFont").toString();
    if (!designed.isEmpty()) {
        const qsizetype space = designed.indexOf(u' ');
        font.setPixelSize(designed.left(space).chopped(2).toInt());
        font.setFamilies({ designed.mid(space + 1) });
    }
    const int room = roomFor(w);
    if (!fits(font, text, room)) {
        // The machine lacks the designed family or its stand-in is wider: narrower letters
        // first, then smaller ones.
        static const QString condensed = QStringLiteral("DejaVu Sans Condensed");
        if (QFontDatabase::families().contains(condensed))
            font.setFamilies({ condensed });
        int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        const int smallest = qMax(9, px * 7 / 10);
        font.setPixelSize(px);
        while (!fits(font, text, room) && px > smallest)
            font.setPixelSize(--px);
    }
    w->setFont(font);
}

} // namespace

void applyDesignedLook(QWidget *window)
{
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w))
            fitText(w);
    }
}

void setStatus(QLineEdit *box, const QString &text)
{
    box->setText(text);
    fitText(box);
    box->setCursorPosition(0);
    box->setToolTip(text);
}

} // namespace vanterel::gui
