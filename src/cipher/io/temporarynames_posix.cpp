#include "temporarynames.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace vanterel {

namespace {

enum SlotState { Free, Writing, Named };

struct Slot {
    std::atomic<int> state{ Free };
    char name[PATH_MAX];
};

// Slots come in chunks linked one after another; a chunk, once linked, stays for the life of
// the program, so the handler may walk them at any moment.
constexpr int kSlotsPerChunk = 16;
struct Chunk {
    Slot slots[kSlotsPerChunk];
    std::atomic<Chunk *> next{ nullptr };
};

Chunk g_first;

Slot &slotAt(int index)
{
    Chunk *chunk = &g_first;
    for (int i = index / kSlotsPerChunk; i > 0; --i)
        chunk = chunk->next.load();
    return chunk->slots[index % kSlotsPerChunk];
}

} // namespace

int TemporaryNames::remember(const QByteArray &name)
{
    if (size_t(name.size()) >= sizeof(Slot::name))
        return -1;
    int base = 0;
    for (Chunk *chunk = &g_first;; chunk = chunk->next.load(), base += kSlotsPerChunk) {
        for (int i = 0; i < kSlotsPerChunk; ++i) {
            Slot &slot = chunk->slots[i];
            int expected = Free;
            if (!slot.state.compare_exchange_strong(expected, Writing))
                continue;
            std::memcpy(slot.name, name.constData(), size_t(name.size()) + 1);
            slot.state.store(Named);
            return base + i;
        }
        // Every slot of this chunk is taken: link a new one unless another thread did.
        if (chunk->next.load() == nullptr) {
            Chunk *fresh = new Chunk;
            Chunk *none = nullptr;
            if (!chunk->next.compare_exchange_strong(none, fresh))
                delete fresh;
        }
    }
}

void TemporaryNames::forget(int slot) noexcept
{
    if (slot >= 0)
        slotAt(slot).state.store(Free);
}

void removeUncommittedTemporaryFiles() noexcept
{
    for (Chunk *chunk = &g_first; chunk; chunk = chunk->next.load())
        for (Slot &slot : chunk->slots)
            if (slot.state.load() == Named)
                ::unlink(slot.name);
}

} // namespace vanterel
