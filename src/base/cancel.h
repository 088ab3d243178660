#pragma once

namespace vanterel {

// Asks every running pass and scan to stop at its next block with Cancelled, as a progress
// hook returning false does, and a file being opened to give up. Safe to call from a signal
// handler; the request stays until the program ends.
void requestCancel() noexcept;
bool cancelRequested() noexcept;

} // namespace vanterel
