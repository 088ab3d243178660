#pragma once

#include "invocation.h"

#include <span>

namespace vanterel::cli {

// What a command does with a key, which decides the options it accepts.
enum class KeyUse {
    None,
    Makes, // a new key: --length and --key-out
    Reads, // the key typed back: --key-file
};

// One command of the companion. A command that returns has succeeded (exit status 0); it
// throws vanterel::Error for a failure (status 1) and UsageError for wrong usage (status 2).
struct Command {
    const char *name;
    const char *synopsis; // the arguments, as the help shows them
    const char *summary; // what the command does, one line of the help
    int minArguments;
    int maxArguments; // -1: no upper bound
    KeyUse key;
    void (*run)(const Invocation &);
};

// Every command, in the order the help lists them.
std::span<const Command> commands();

} // namespace vanterel::cli
