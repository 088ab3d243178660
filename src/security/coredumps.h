#pragma once

namespace vanterel {

// Keeps the process from leaving a core dump, which would hold the key and the data of a
// running pass: the soft core-size limit becomes 0 and, on Linux, the process is marked not
// dumpable, which also keeps the user's other processes from reading its memory. Called first
// thing by both programs.
void disableCoreDumps();

} // namespace vanterel
