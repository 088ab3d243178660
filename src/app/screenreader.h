#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace vanterel::gui {

// Makes `window` read as a window: the toolkit presents a plain widget window with the role
// of a client area, which screen readers announce as a nameless filler. Start-up marks every
// window it makes, from its one list of windows; what class a window is plays no part.
void presentAsWindow(QWidget *window);

// Marks `object` with the property `mark`, for which `factory` makes the object an accessible
// interface of its own; installs `factory` the first time. `isOwn` tells an interface of the
// factory's from one the toolkit made before.
void giveOwnInterface(QObject *object, const char *mark, QAccessible::InterfaceFactory factory,
    bool (*isOwn)(QAccessibleInterface *));

// What a screen reader is told about a window: its Russian name, a name for its background
// picture, and of every text box, while it is empty, that it is. The controls carry their own
// names in the Designer files.
void describeForScreenReaders(QWidget *window, const QString &name);

// Makes the focus reach a screen reader before what the control that takes it reports of its
// caret (see screenreader.cpp). Called once, before any window is made.
void tellFocusBeforeCaret();

// Hands `event` on to `next`, the accessibility handler installed before the caller's (see
// QAccessible::installUpdateHandler), or to the screen reader when there is none.
void passOnToScreenReader(QAccessible::UpdateHandler next, QAccessibleEvent *event);

} // namespace vanterel::gui
