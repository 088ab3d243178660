#include "crew.h"

#include "helperthread.h"

namespace vanterel {

struct Crew::State {
    const std::function<void(size_t)> *job = nullptr;
    size_t count = 0;
    size_t next = 0; // the first job nobody took yet
    size_t done = 0;
    // Last: stopped and joined before the rest goes.
    HelperThreads helpers;

    // With the lock held: takes and runs jobs while there are any, letting the lock go for
    // each.
    void work(HelperThreads::Lock &lock)
    {
        while (job && next < count) {
            const size_t mine = next++;
            const std::function<void(size_t)> &doing = *job;
            lock.unlock();
            doing(mine);
            lock.lock();
            if (++done == count)
                helpers.wake();
        }
    }
};

Crew::Crew(size_t helpers)
    : d(std::make_unique<State>())
{
    for (size_t i = 0; i < helpers; ++i) {
        const bool started = d->helpers.start([this] {
            HelperThreads::Lock lock = d->helpers.lock();
            while (d->helpers.wait(lock, [this] { return d->job && d->next < d->count; }))
                d->work(lock);
        });
        if (!started)
            break;
    }
}

Crew::~Crew() = default;

void Crew::run(size_t count, const std::function<void(size_t)> &job)
{
    if (count == 0)
        return;
    HelperThreads::Lock lock = d->helpers.lock();
    d->job = &job;
    d->count = count;
    d->next = d->done = 0;
    d->helpers.wake();
    d->work(lock);
    d->helpers.wait(lock, [this] { return d->done == d->count; });
    d->job = nullptr;
}

} // namespace vanterel
