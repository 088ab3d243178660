#pragma once

namespace vanterel::gui {

// The program's end, asked for by closing the main menu or by the error dialog's "Завершить
// программу": passes still running stop at their next block, and a window that closes no longer
// brings the menu back. One flag for the whole process, since it is the process that ends.
void requestQuit();
bool quitRequested();

// For tests, which run the windows again and again in one process: the next run is not ending.
void withdrawQuitRequest();

} // namespace vanterel::gui
