#pragma once

#include <QList>

class QWidget;

namespace vanterel::gui {

// Sets the application's title and icon; only closing the main menu ends the program.
void setUpApplication();

// Creates every window once, in the fixed order, with the main menu first.
// The windows live until the program ends; destroyWindows() is for tests.
void createWindows();
void destroyWindows();
// Every window createWindows() made, in the order of creation.
QList<QWidget *> windows();

} // namespace vanterel::gui
