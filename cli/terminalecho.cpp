#include "terminalecho.h"

#include <QtGlobal>

#include <csignal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace vanterel::cli {

namespace {

// Set while the echo is off; the saved settings are then what to give back.
volatile std::sig_atomic_t g_echoIsOff = 0;
#ifdef Q_OS_WIN
DWORD g_savedConsoleMode = 0;
#else
termios g_savedTerminal{};
#endif

} // namespace

EchoOff::EchoOff()
{
#ifdef Q_OS_WIN
    const HANDLE console = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(console, &g_savedConsoleMode))
        return;
    g_echoIsOff = 1;
    ::SetConsoleMode(console, g_savedConsoleMode & ~DWORD(ENABLE_ECHO_INPUT));
#else
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0)
        return;
    g_savedTerminal = settings;
    settings.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
    g_echoIsOff = 1; // before the change, so that a signal during it puts the echo back
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings);
#endif
}

EchoOff::~EchoOff()
{
    restoreTerminalEcho();
}

void restoreTerminalEcho() noexcept
{
    if (!g_echoIsOff)
        return;
#ifdef Q_OS_WIN
    ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), g_savedConsoleMode);
#else
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
#endif
    g_echoIsOff = 0;
}

} // namespace vanterel::cli
