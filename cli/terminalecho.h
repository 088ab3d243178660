#pragma once

namespace vanterel::cli {

// Turns off the echo of the terminal on standard input for as long as it lives, so that a
// key typed there is not shown and does not stay in the scrollback. Typed-ahead input, which
// was shown, is dropped. Does nothing when standard input is not a terminal.
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;
};

// Gives the terminal back the echo that an EchoOff turned off, if one is alive. Safe in a
// signal handler.
void restoreTerminalEcho() noexcept;

} // namespace vanterel::cli
