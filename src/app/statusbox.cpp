/*
 * Draws a read-only line edit that leaves painting to QLineEdit while its text fits on one line,
 * and paints the frame and the word-wrapped text itself once it does not.
 */
#include "statusbox.h"

#include "app/textroom.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace vanterel::gui {

StatusBox::StatusBox(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
}

bool StatusBox::wraps() const
{
    return fontMetrics().horizontalAdvance(text()) > textRoom(this).width();
}

void StatusBox::paintEvent(QPaintEvent *event)
{
    if (!wraps()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    const QSize room = textRoom(this);
    // textRoom() gives only a size, so centring the area splits the margins evenly.
    QRect area(QPoint(0, 0), room);
    area.moveCenter(rect().center());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

} // namespace vanterel::gui
