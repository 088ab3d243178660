#include "textroom.h"

#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

namespace vanterel::gui {

QSize textRoom(const QWidget *w)
{
    // A line edit draws a 2-pixel frame and a 2-pixel margin on each side.
    if (qobject_cast<const QLineEdit *>(w))
        return w->size() - QSize(8, 4);
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return w->size() - QSize(icon + 10, 4);
    }
    return w->contentsRect().size();
}

} // namespace vanterel::gui
