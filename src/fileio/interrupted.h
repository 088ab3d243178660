#pragma once

#include "base/cancel.h"

#include <cerrno>

namespace vanterel {

// What a system call interrupted by a signal does once a cancel was requested.
enum class OnCancel {
    Stop, // it is not made again: it fails with ECANCELED
    Finish, // it is made again, for a step that must not stop half-way (an in-place copy)
};

// Makes a system call (a lambda returning its result, -1 on failure with errno set) again for
// as long as a signal interrupts it (EINTR). A call that waits on a pipe or a device nobody
// serves is interrupted by the signal that cancels, and then sees the cancel.
template <typename Call> auto retryInterrupted(Call &&call, OnCancel onCancel = OnCancel::Stop)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
        if (onCancel == OnCancel::Stop && cancelRequested()) {
            errno = ECANCELED;
            return result;
        }
    }
}

} // namespace vanterel
