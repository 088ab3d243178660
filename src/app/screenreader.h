#pragma once

#include <QString>

class QWidget;

namespace vanterel::gui {

// What a screen reader is told about a window: that it is a window (the toolkit would present
// a plain widget window as an unnamed filler), its Russian name, and a name for its background
// picture. The controls carry their own names in the Designer files.
void describeForScreenReaders(QWidget *window, const QString &name);

} // namespace vanterel::gui
