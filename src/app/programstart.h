#pragma once

#include "app/handedfiles.h"

namespace vanterel::gui {

// The program once the toolkit is set up and the working folder found: the arguments refused
// (see handedFiles()) are named before any window's gate, and the files are handed to the
// program already running in this session, if there is one, which ends this start; otherwise
// the windows are created, the menu or the window of the first file is shown, and the event
// loop runs. Returns the program's exit status.
int runProgram(const QList<HandedFile> &files, const QStringList &refusals);

} // namespace vanterel::gui
