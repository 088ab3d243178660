#pragma once

#include <QSize>

class QWidget;

namespace vanterel::gui {

// The room a control has for its text at its current size: inside a line edit's frame and
// margins, beside a button's icon, or a label's contents.
QSize textRoom(const QWidget *w);

} // namespace vanterel::gui
