#pragma once

#include "app/handedfiles.h"

#include <functional>

namespace vanterel::gui {

// The program once the toolkit is set up and the working folder found: the arguments refused
// (see handedFiles()) are named before any window's gate, and the files are handed to the
// program already running in this session, if there is one, which ends this start; otherwise
// the windows are created, the menu or the window of the first file is shown, and the event
// loop runs. Returns the program's exit status.
int runProgram(const QList<HandedFile> &files, const QStringList &refusals);

// The whole desktop program, as main() runs it: the command line read, the toolkit set up (a
// missing display reported in Russian), the working folder found, then runProgram().
// `toolkitReady` runs once the application object exists (the start-time bench watches the
// first drawing from there).
int desktopProgram(int argc, char *argv[], const std::function<void()> &toolkitReady = {});

} // namespace vanterel::gui
