#pragma once

#include <QStringList>

namespace vanterel::gui {

// The program's end, asked for by closing the main menu, by the error dialog's "Завершить
// программу" or by the session's end: passes still running stop at their next block, and a
// window that closes no longer brings the menu back. One flag for the whole process, since it
// is the process that ends.
void requestQuit();
bool quitRequested();

// For tests, which run the windows again and again in one process: the next run is not ending.
void withdrawQuitRequest();

// A window whose work the program's end would throw away.
class WorkAtRisk {
public:
    virtual ~WorkAtRisk() = default;
    // What ending the program now would lose, a sentence each; empty when nothing.
    virtual QStringList lostOnEnd() const = 0;
    // Whether the window can still give the user a key that the end would lose, and doing so.
    virtual bool canShowKey() const { return false; }
    virtual void showKey() { }
};

// Before the program ends: when a window would lose work, asks whether to end all the same,
// saying what would be lost; staying is the default, and a key that would be lost can be shown
// instead. True when the program may end.
bool mayEndProgram();
// Ends the event loop with `status`, once mayEndProgram() agrees.
void endProgram(int status);
// At the end of the desktop session, asks in the same way where the session lets the program
// ask, and keeps the session from ending when the user stays.
void askAtSessionEnd();

} // namespace vanterel::gui
