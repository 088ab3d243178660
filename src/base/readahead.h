#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace vanterel {

class BlockBuffers;

// Fills blocks on a helper thread a few blocks ahead of the caller, so that reading (the
// kernel's copy) and the caller's work on the blocks before run side by side. The helper
// thread only ever calls `fill`; everything else stays on the calling thread.
class ReadAhead {
public:
    struct Block {
        const char *data = nullptr;
        qint64 size = 0;
    };

    // Fills `buffer` (room for `bufferSize` bytes) with the block that follows the `done` bytes
    // filled so far and returns where in `buffer` it lies, of size 0 at the end. May throw.
    using Fill = std::function<Block(char *buffer, qint64 done)>;

    // The buffers come from `keep` when given (and stay there for the next one), else are its
    // own.
    ReadAhead(qsizetype bufferSize, int buffers, Fill fill, BlockBuffers *keep = nullptr);
    // Stops the helper and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The next block, of size 0 at the end; valid until the next call. Rethrows what `fill`
    // threw, once every block filled before it has been handed out.
    Block next();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vanterel
