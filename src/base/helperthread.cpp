#include "helperthread.h"

namespace vanterel {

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
