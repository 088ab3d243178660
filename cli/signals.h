#pragma once

namespace vanterel::cli {

// Makes SIGINT, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break and a closed console on Windows)
// cancel the running command as the window's cancel button does: the pass stops at its next
// block and its unfinished output is thrown away, and a key being typed is given up with
// the terminal's echo back on. A second signal ends the program at once, for a pass that
// waits on a pipe that gives nothing; the unfinished output goes with it.
//
// SIGPIPE is ignored: a write to a pipe whose reader has gone fails with its reason (and the
// output whose key could not be printed is not committed) instead of ending the program
// unannounced, with a named temporary file left behind.
void cancelOnSignals();

// The signal that cancelled the command, 0 while none came.
int cancellingSignal() noexcept;
// The signal's name for a message ("SIGINT").
const char *signalName(int signal) noexcept;

} // namespace vanterel::cli
