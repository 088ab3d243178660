#include "helperthread.h"

#include <QAbstractEventDispatcher>

namespace vanterel {

namespace {

// The event loop of a thread that never runs one: it watches nothing and needs nothing, where
// Qt's own would open a descriptor to be woken through. A helper only runs its work.
class NoEventLoop : public QAbstractEventDispatcher {
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier *) override { }
    void unregisterSocketNotifier(QSocketNotifier *) override { }
    void registerTimer(int, qint64, Qt::TimerType, QObject *) override { }
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject *) override { return false; }
    QList<TimerInfo> registeredTimers(QObject *) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override { }
    void interrupt() override { }
};

} // namespace

QAbstractEventDispatcher *newNoEventLoop()
{
    return new NoEventLoop;
}

void prepareHelperThread(QThread &thread)
{
    thread.setStackSize(256 * 1024);
    thread.setEventDispatcher(newNoEventLoop()); // the thread's from now on
}

HelperThreads::~HelperThreads()
{
    stop();
    for (const auto &thread : m_threads)
        thread->wait();
    // The helpers have ended, and touched what they share only with the lock held. QThread's
    // wait() orders their end before what follows through Qt's own primitives, which a race
    // detector built into this program cannot see; taking the lock once more states the same
    // order in a form it sees, for the members destroyed next.
    const Lock ended = lock();
}

void HelperThreads::stop()
{
    update([this] { m_stop = true; });
}

} // namespace vanterel
