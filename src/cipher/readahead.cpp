#include "readahead.h"

#include "cipher/io/helperthread.h"

#include <deque>
#include <exception>
#include <vector>

namespace vanterel {

struct ReadAhead::State {
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<qint64> sizes;
    std::deque<int> empty, full;
    std::exception_ptr failure;
    int current = -1; // the block handed out last, returned to `empty` by the next call
    bool ended = false;
    HelperThreads helper; // last: stopped and joined before the rest goes

    void run(const Fill &fill)
    {
        qint64 done = 0;
        try {
            for (;;) {
                int i;
                {
                    HelperThreads::Lock lock = helper.lock();
                    if (!helper.wait(lock, [&] { return !empty.empty(); }))
                        return;
                    i = empty.front();
                    empty.pop_front();
                }
                const qint64 size = fill(buffers[size_t(i)].get(), done);
                done += size;
                helper.update([&] {
                    sizes[size_t(i)] = size;
                    full.push_back(i);
                });
                if (size == 0)
                    return;
            }
        } catch (...) {
            helper.update([&] { failure = std::current_exception(); });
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
    s.helper.start([&s, fill = std::move(fill)] { s.run(fill); });
}

ReadAhead::~ReadAhead() = default;

ReadAhead::Block ReadAhead::next()
{
    State &s = *m_state;
    if (s.ended)
        return {};
    HelperThreads::Lock lock = s.helper.lock();
    if (s.current >= 0) {
        s.empty.push_back(s.current);
        s.current = -1;
        s.helper.wake();
    }
    s.helper.wait(lock, [&] { return s.failure || !s.full.empty(); });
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
