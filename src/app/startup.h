#pragma once

#include <QList>

#include <functional>

class QObject;
class QWidget;

namespace vanterel::gui {

// Sets the application's title and icon; only closing the main menu ends the program.
void setUpApplication();

// Runs `work` once the first window has been drawn and the program waits for the user: what
// the start can leave until the menu is on the screen. Nothing runs once `context` is gone.
void whenFirstDrawn(QObject *context, std::function<void()> work);

// Makes the main menu (`Form1`); each window it opens is made the first time it is asked for
// (`Form2` … `Form11`, see windowslot.h). The windows live until the program ends;
// destroyWindows() destroys them all, the menu last, and is for the end of the program and of
// each test.
void createWindows();
void destroyWindows();
// Makes every window not made yet, in the fixed order: `Form2`, `Form7`, `Form8`, `Form9`,
// `Form10`, `Form11` (what goes through every window, such as the tests, calls it first).
void makeEveryWindow();
// Every window made so far, in the order it was made, the menu first.
QList<QWidget *> windows();

} // namespace vanterel::gui
