#pragma once

#include <QThread>

class QAbstractEventDispatcher;

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vanterel {

// Readies a helper thread before its start: a small stack, and no event loop of its own.
void prepareHelperThread(QThread &thread);
// An event dispatcher that watches nothing and opens nothing, for a thread that never runs an
// event loop: each helper, and the companion's main thread.
QAbstractEventDispatcher *newNoEventLoop();

// Starts `work` on a thread of its own; null when the system would not make one. The helpers only
// read, search and commit: a small stack is all they need, and keeps the process within tight
// memory limits. They run no event loop either, so they need no descriptor: Qt's own event loop
// would open one for each thread, and ends the process when none is left to open.
template <typename Work> std::unique_ptr<QThread> startHelperThread(Work &&work)
{
    std::unique_ptr<QThread> thread(QThread::create(std::forward<Work>(work)));
    prepareHelperThread(*thread);
    thread->start();
    // The system may refuse another thread (a limit on processes, no room for its stack):
    // the work then never runs, and the caller does without it.
    if (!thread->isRunning() && !thread->isFinished())
        return nullptr;
    return thread;
}

// Helper threads and what they share with the thread that starts them: one lock, one
// condition to wait on, and the request to stop, which ends every wait. Each side changes
// the shared state with the lock held and then wakes the other, which costs nothing while
// nobody waits. The waiters are woken once the lock is let go, not while it is held: a
// waiter woken under the lock would only wait again for the lock, a second sleep and wake
// for every hand-off, each of which on a busy machine waits for a processor.
// Declare it after everything the helpers use: it is then destroyed first, and its
// destructor asks the helpers to stop and waits for them.
class HelperThreads {
public:
    // The lock, held from its making until unlock() or its end; letting it go wakes the
    // threads that wait if wake() was called while it was held.
    class Lock {
    public:
        explicit Lock(HelperThreads &owner)
            : m_owner(owner)
            , m_held(owner.m_mutex)
        {
        }
        ~Lock()
        {
            if (m_held.owns_lock())
                unlock();
        }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

        void lock() { m_held.lock(); }
        void unlock()
        {
            const bool wake = std::exchange(m_owner.m_wakeAsked, false);
            m_held.unlock();
            if (wake)
                m_owner.m_changed.notify_all();
        }

    private:
        friend class HelperThreads;
        HelperThreads &m_owner;
        std::unique_lock<std::mutex> m_held;
    };

    // The longest a caller sleeps while it waits for a batch of its helpers' work: what the
    // helpers have done so far, progress and a cancel are seen at least this often.
    static constexpr std::chrono::milliseconds kLongestBatchWait{ 20 };

    HelperThreads() = default;
    ~HelperThreads();
    HelperThreads(const HelperThreads &) = delete;
    HelperThreads &operator=(const HelperThreads &) = delete;

    // Runs `work` on a helper; false when the system would not make the thread, and `work`
    // does not run.
    template <typename Work> [[nodiscard]] bool start(Work &&work)
    {
        std::unique_ptr<QThread> thread
            = startHelperThread([this, work = std::forward<Work>(work)]() mutable {
                  work();
                  // Its last wake-up went after it let the lock go; taking the lock once more
                  // puts that wake-up before the destructor's own taking of it, and so before
                  // the condition goes, in a form a race detector sees as well.
                  const std::lock_guard<std::mutex> ended(m_mutex);
              });
        if (!thread)
            return false;
        m_threads.push_back(std::move(thread));
        return true;
    }

    Lock lock() { return Lock(*this); }
    // With the lock held: waits until `ready()` holds or a stop was asked; false on a stop.
    template <typename Ready> bool wait(Lock &lock, Ready &&ready)
    {
        while (!m_stop && !ready()) {
            beforeSleep();
            m_changed.wait(lock.m_held);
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
            beforeSleep();
            const std::cv_status status = m_changed.wait_until(lock.m_held, deadline);
            --m_waiting;
            if (status == std::cv_status::timeout)
                break;
        }
        return ready();
    }
    // With the lock held: wakes the threads that wait, once the lock is let go.
    void wake()
    {
        if (m_waiting > 0)
            m_wakeAsked = true;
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
    // A wake asked for while the lock is held cannot wait for its letting go when this
    // thread sleeps first: the others are woken now.
    void beforeSleep()
    {
        if (std::exchange(m_wakeAsked, false))
            m_changed.notify_all();
        ++m_waiting;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_wakeAsked = false;
    bool m_stop = false;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

} // namespace vanterel
