#pragma once

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// Helper threads and what they share with the thread that starts them: one lock, one
// condition to wait on, and the request to stop, which ends every wait. Each side changes
// the shared state with the lock held and then wakes the other, which costs nothing while
// nobody waits.
// Declare it after everything the helpers use: it is then destroyed first, and its
// destructor asks the helpers to stop and waits for them.
class HelperThreads {
public:
    using Lock = std::unique_lock<std::mutex>;

    // The longest a caller sleeps while it waits for a batch of its helpers' work: what the
    // helpers have done so far, progress and a cancel are seen at least this often.
    static constexpr std::chrono::milliseconds kLongestBatchWait{ 20 };

    HelperThreads() = default;
    ~HelperThreads();
    HelperThreads(const HelperThreads &) = delete;
    HelperThreads &operator=(const HelperThreads &) = delete;

    template <typename Work> void start(Work &&work)
    {
        m_threads.push_back(startHelperThread(std::forward<Work>(work)));
    }

    Lock lock() { return Lock(m_mutex); }
    // With the lock held: waits until `ready()` holds or a stop was asked; false on a stop.
    template <typename Ready> bool wait(Lock &lock, Ready &&ready)
    {
        while (!m_stop && !ready()) {
            ++m_waiting;
            m_changed.wait(lock);
            --m_waiting;
        }
        return !m_stop;
    }
    // As wait(), but for `timeout` at most; whether `ready()` holds.
    template <typename Ready, typename Rep, typename Period>
    bool waitFor(Lock &lock, std::chrono::duration<Rep, Period> timeout, Ready &&ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_stop && !ready()) {
            ++m_waiting;
            const std::cv_status status = m_changed.wait_until(lock, deadline);
            --m_waiting;
            if (status == std::cv_status::timeout)
                break;
        }
        return ready();
    }
    // With the lock held: wakes the threads that wait.
    void wake()
    {
        if (m_waiting > 0)
            m_changed.notify_all();
    }
    // Takes the lock, runs `change` and wakes the threads that wait.
    template <typename Change> void update(Change &&change)
    {
        const Lock held = lock();
        change();
        wake();
    }
    // Ends every wait, now and later, with false.
    void stop();
    // With the lock held: whether a stop was asked.
    bool stopping() const { return m_stop; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_stop = false;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

} // namespace vanterel
