#pragma once

#include <QByteArray>

namespace vanterel {

// The names of the named temporary files that outputs have not committed or removed yet,
// kept where a signal handler can reach them without allocating or locking. Each output
// reserves a slot of its own when it names its file, however many are open at once; slots
// are reused, never freed, so the memory follows the most outputs ever open together.
class TemporaryNames {
public:
    // Remembers `name` until forget(); returns the slot. A name that no path can be
    // (PATH_MAX or longer) is not remembered: -1.
    static int remember(const QByteArray &name);
    static void forget(int slot) noexcept;
};

// Removes the named temporary files of the outputs not committed yet, for a program that a
// signal is about to end at once. Safe in a signal handler.
void removeUncommittedTemporaryFiles() noexcept;

// Ends the program by `signal` (its default action) after removing the named temporary files,
// at once, or, while a HeldEnding lives, as soon as the last one goes. Safe in a signal
// handler.
void endBySignal(int signal) noexcept;

// While one lives, endBySignal() waits: for a copy into an existing file that must not stop
// half-way. Any thread may hold one; they nest.
class HeldEnding {
public:
    HeldEnding() noexcept;
    ~HeldEnding();
    HeldEnding(const HeldEnding &) = delete;
    HeldEnding &operator=(const HeldEnding &) = delete;
};

} // namespace vanterel
