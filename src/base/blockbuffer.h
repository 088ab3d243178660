#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace vanterel {

// Room for the blocks that files are read into, starting on a page. The kernel copies from the
// page cache into memory that does not start on a cache line several times slower, and an
// ordinary allocation of 256 KiB starts 16 bytes past a page. Writing from such memory costs
// the same either way.
struct BlockBufferDelete {
    void operator()(char *block) const noexcept { ::operator delete[](block, kAlignment); }
    static constexpr std::align_val_t kAlignment{ 4096 };
};
using BlockBuffer = std::unique_ptr<char[], BlockBufferDelete>;

inline BlockBuffer makeBlockBuffer(std::size_t size)
{
    return BlockBuffer(static_cast<char *>(::operator new[](size, BlockBufferDelete::kAlignment)));
}

// Block buffers kept from one pass to the next, so that a run of passes (the members of an
// archive) takes its memory once instead of once a pass: a thousand small members otherwise
// map and unmap sixteen fresh buffers each.
class BlockBuffers {
public:
    // Buffer `index` with room for `size` bytes, made (or made again, larger) when needed.
    char *get(std::size_t index, std::size_t size)
    {
        if (index >= m_buffers.size()) {
            m_buffers.resize(index + 1);
            m_sizes.resize(index + 1);
        }
        if (m_sizes[index] < size) {
            m_buffers[index] = makeBlockBuffer(size);
            m_sizes[index] = size;
        }
        return m_buffers[index].get();
    }

private:
    std::vector<BlockBuffer> m_buffers;
    std::vector<std::size_t> m_sizes;
};

} // namespace vanterel
