#pragma once

#include <QString>

class QWidget;

namespace vanterel::gui {

// Makes `window` read as a window: the toolkit presents a plain widget window with the role
// of a client area, which screen readers announce as a nameless filler. Start-up marks every
// window it makes, from its one list of windows; what class a window is plays no part.
void presentAsWindow(QWidget *window);

// What a screen reader is told about a window: its Russian name, and a name for its
// background picture. The controls carry their own names in the Designer files.
void describeForScreenReaders(QWidget *window, const QString &name);

} // namespace vanterel::gui
