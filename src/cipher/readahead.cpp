#include "readahead.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vanterel {

struct ReadAhead::State {
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<qint64> sizes;
    std::deque<int> empty, full;
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::exception_ptr failure;
    int current = -1; // the block handed out last, returned to `empty` by the next call
    bool ended = false;
    std::thread helper;

    void run(const Fill &fill)
    {
        qint64 done = 0;
        try {
            for (;;) {
                int i;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || !empty.empty(); });
                    if (stop)
                        return;
                    i = empty.front();
                    empty.pop_front();
                }
                const qint64 size = fill(buffers[size_t(i)].get(), done);
                done += size;
                {
                    const std::lock_guard lock(mutex);
                    sizes[size_t(i)] = size;
                    full.push_back(i);
                }
                changed.notify_all();
                if (size == 0)
                    return;
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                failure = std::current_exception();
            }
            changed.notify_all();
        }
    }
};

ReadAhead::ReadAhead(qsizetype blockSize, int buffers, Fill fill)
    : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    for (int i = 0; i < buffers; ++i) {
        s.buffers.push_back(std::make_unique_for_overwrite<char[]>(size_t(blockSize)));
        s.empty.push_back(i);
    }
    s.sizes.resize(size_t(buffers));
    s.helper = std::thread([&s, fill = std::move(fill)] { s.run(fill); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->changed.notify_all();
    m_state->helper.join();
}

ReadAhead::Block ReadAhead::next()
{
    State &s = *m_state;
    if (s.ended)
        return {};
    std::unique_lock lock(s.mutex);
    if (s.current >= 0) {
        s.empty.push_back(s.current);
        s.current = -1;
        s.changed.notify_all();
    }
    s.changed.wait(lock, [&] { return s.failure || !s.full.empty(); });
    if (s.full.empty())
        std::rethrow_exception(s.failure); // every block filled before it was handed out
    s.current = s.full.front();
    s.full.pop_front();
    const qint64 size = s.sizes[size_t(s.current)];
    if (size == 0)
        s.ended = true;
    return { s.buffers[size_t(s.current)].get(), size };
}

} // namespace vanterel
