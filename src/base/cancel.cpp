/*
 * Keeps one process-wide flag that is set and then polled; nothing here clears it.
 */
#include "cancel.h"

#include <atomic>

namespace vanterel {

namespace {
std::atomic<bool> cancelAsked{ false };
static_assert(std::atomic<bool>::is_always_lock_free, "requestCancel() runs in signal handlers");
} // namespace

void requestCancel() noexcept
{
    // Relaxed order is enough because the flag publishes no other data.
    cancelAsked.store(true, std::memory_order_relaxed);
}

bool cancelRequested() noexcept
{
    return cancelAsked.load(std::memory_order_relaxed);
}

} // namespace vanterel
