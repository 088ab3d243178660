#pragma once

#include <QThread>

#include <memory>
#include <utility>

namespace vanterel {

// Starts `work` on a thread of its own. The helpers only read, search and commit: a small
// stack is all they need, and keeps the process within tight memory limits.
template <typename Work> std::unique_ptr<QThread> startHelperThread(Work &&work)
{
    std::unique_ptr<QThread> thread(QThread::create(std::forward<Work>(work)));
    thread->setStackSize(256 * 1024);
    thread->start();
    return thread;
}

} // namespace vanterel
