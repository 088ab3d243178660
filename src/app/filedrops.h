#pragma once

#include <QList>

class QLineEdit;
class QWidget;

namespace vanterel::gui {

// A file dropped onto one of the path boxes puts its full path there; a file dropped elsewhere
// on the window goes into the first of them. Hidden boxes take nothing, and the window's other
// boxes refuse every drop, of a file or of text.
void acceptFileDrops(QWidget *window, QList<QLineEdit *> boxes);

} // namespace vanterel::gui
