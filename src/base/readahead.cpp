#include "readahead.h"

#include "base/blockbuffer.h"
#include "base/helperthread.h"

#include <deque>
#include <exception>
#include <vector>

namespace vanterel {

// Each side waits for half the buffers at a time (the caller for filled ones, the helper for
// emptied ones) and is woken only when they are there: a hand-off per batch instead of one
// per block, which on a busy machine each waits for a processor.
struct ReadAhead::State {
    BlockBuffers own; // when the caller keeps none
    std::vector<char *> buffers;
    std::vector<Block> blocks;
    std::deque<int> empty, full;
    std::exception_ptr failure;
    int current = -1; // the block handed out last, returned to `empty` by the next call
    bool ended = false;
    bool lastFilled = false; // the block of size 0 is among the full ones
    size_t batch = 1;
    size_t wantedFull = 1; // what the caller waits for, while it waits
    size_t wantedEmpty = 1; // what the helper waits for, while it waits
    Fill filler;
    bool alone = false; // no helper could be made: each block is filled by next() itself
    qint64 filled = 0; // what next() filled so far, alone
    HelperThreads helper; // last: stopped and joined before the rest goes

    void run(const Fill &fill)
    {
        qint64 done = 0;
        try {
            for (;;) {
                int i;
                {
                    HelperThreads::Lock lock = helper.lock();
                    wantedEmpty = empty.empty() ? batch : 1;
                    const bool going
                        = helper.wait(lock, [&] { return empty.size() >= wantedEmpty; });
                    wantedEmpty = 1;
                    if (!going)
                        return;
                    i = empty.front();
                    empty.pop_front();
                }
                const Block block = fill(buffers[size_t(i)], done);
                done += block.size;
                {
                    const HelperThreads::Lock held = helper.lock();
                    blocks[size_t(i)] = block;
                    full.push_back(i);
                    lastFilled = block.size == 0;
                    if (lastFilled || full.size() >= wantedFull)
                        helper.wake();
                }
                if (block.size == 0)
                    return;
            }
        } catch (...) {
            helper.update([&] { failure = std::current_exception(); });
        }
    }
};

ReadAhead::ReadAhead(qsizetype bufferSize, int buffers, Fill fill, BlockBuffers *keep)
    : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    BlockBuffers &from = keep ? *keep : s.own;
    for (int i = 0; i < buffers; ++i) {
        s.buffers.push_back(from.get(size_t(i), size_t(bufferSize)));
        s.empty.push_back(i);
    }
    s.blocks.resize(size_t(buffers));
    s.batch = size_t(qMax(1, buffers / 2));
    s.filler = std::move(fill);
    s.alone = !s.helper.start([&s] { s.run(s.filler); });
}

ReadAhead::~ReadAhead() = default;

ReadAhead::Block ReadAhead::next()
{
    State &s = *m_state;
    if (s.ended)
        return {};
    if (s.alone) {
        const Block block = s.filler(s.buffers.front(), s.filled);
        s.filled += block.size;
        s.ended = block.size == 0;
        return block;
    }
    HelperThreads::Lock lock = s.helper.lock();
    if (s.current >= 0) {
        s.empty.push_back(s.current);
        s.current = -1;
        if (s.empty.size() >= s.wantedEmpty)
            s.helper.wake();
    }
    if (s.full.empty() && !s.failure) {
        s.wantedFull = s.batch;
        s.helper.waitFor(lock, HelperThreads::kLongestBatchWait,
            [&] { return s.failure || s.lastFilled || s.full.size() >= s.batch; });
        s.wantedFull = 1;
        s.helper.wait(lock, [&] { return s.failure || !s.full.empty(); });
    }
    if (s.full.empty())
        std::rethrow_exception(s.failure); // every block filled before it was handed out
    s.current = s.full.front();
    s.full.pop_front();
    const Block block = s.blocks[size_t(s.current)];
    if (block.size == 0)
        s.ended = true;
    return block;
}

} // namespace vanterel
