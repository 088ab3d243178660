#include "signals.h"

#include "base/cancel.h"
#include "base/error.h"
#include "fileio/temporarynames.h"
#include "terminalecho.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace vanterel::cli {

namespace {

// The signal that asked for the end. Handlers run on whichever thread the signal finds, and
// on Windows on a thread of their own: an atomic that needs no lock is safe in all of them.
std::atomic<int> g_signal{ 0 };
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers store it");

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleEvent(DWORD event)
{
    g_signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    requestCancel();
    return TRUE;
}
#else
// The signals handled so far, counted in one step: two signals may be handled at the same
// moment on two threads (the one that waits for the pass and the one that reads ahead), and
// each must see the other.
std::atomic<int> g_signalsSeen{ 0 };
static_assert(std::atomic<int>::is_always_lock_free, "onSignal() counts in a signal handler");

void onSignal(int signal)
{
    const int savedErrno = errno; // the interrupted code may be about to read it
    restoreTerminalEcho();
    if (g_signalsSeen.fetch_add(1) > 0) {
        // Asked again: the pass did not stop (it waits on a pipe). Nothing unfinished is left,
        // and a copy into an existing file is finished first.
        endBySignal(signal);
    }
    g_signal = signal;
    requestCancel();
    errno = savedErrno;
}
#endif

} // namespace

void cancelOnSignals()
{
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action { };
    action.sa_handler = onSignal;
    // One handler at a time: a second signal is seen as the second.
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&action.sa_mask, signal);
    // No SA_RESTART: a read waiting for the key returns to see the request.
    action.sa_flags = 0;
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        struct sigaction before { };
        // A signal ignored when the program started (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    // A write beyond the file-size limit (ulimit -f) then fails with its reason instead.
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

int cancellingSignal() noexcept
{
    return g_signal;
}

const char *signalName(int signal) noexcept
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
#ifndef Q_OS_WIN
    case SIGHUP:
        return "SIGHUP";
#endif
    default:
        return "?";
    }
}

} // namespace vanterel::cli
