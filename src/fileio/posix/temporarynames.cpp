#include "fileio/temporarynames.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace vanterel {

namespace {

// A slot is Writing while its name is copied in and Removing while a signal handler unlinks
// it; in neither state may another thread touch the name.
enum SlotState { Free, Writing, Named, Removing };

struct Slot {
    std::atomic<int> state{ Free };
    char name[PATH_MAX]{};
};

// Slots come in chunks linked one after another; a chunk, once linked, stays for the life of
// the program, so the handler may walk them at any moment.
constexpr int kSlotsPerChunk = 16;
struct Chunk {
    Slot slots[kSlotsPerChunk];
    std::atomic<Chunk *> next{ nullptr };
};

// All zeros from the program's load on: set up at the start, it would touch each slot's page.
constinit Chunk g_first;
static_assert(std::atomic<int>::is_always_lock_free, "the slots are read in a signal handler");

// The holds of endBySignal() in the low 16 bits, and above them the signal that waits for
// them to go: one word, so that a handler and the last hold going see each other.
std::atomic<unsigned> g_holds{ 0 };
static_assert(std::atomic<unsigned>::is_always_lock_free, "endBySignal() runs in a handler");
constexpr unsigned kHoldMask = 0xffff;

void endNow(int signal) noexcept
{
    removeUncommittedTemporaryFiles();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

Slot &slotAt(int index)
{
    Chunk *chunk = &g_first;
    for (int i = index / kSlotsPerChunk; i > 0; --i)
        chunk = chunk->next.load();
    return chunk->slots[index % kSlotsPerChunk];
}

// Unlinks the file a slot names, if it names one. A handler on another thread (a third signal
// with the second) may be unlinking it already: then this one waits until it is done, so
// that neither ends the program before the file is gone.
void removeNamed(Slot &slot) noexcept
{
    int expected = Named;
    while (!slot.state.compare_exchange_weak(expected, Removing)) {
        if (expected != Named && expected != Removing)
            return; // free, or its name is still being written
        expected = Named;
    }
    ::unlink(slot.name);
    slot.state.store(Named);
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
    if (slot < 0)
        return;
    // A handler on another thread may be reading the name: the slot is freed only after it
    // is done, so that no new name is written under its reading.
    std::atomic<int> &state = slotAt(slot).state;
    int expected = Named;
    while (!state.compare_exchange_weak(expected, Free)) {
        if (expected != Named && expected != Removing)
            return; // not remembered
        expected = Named;
    }
}

void removeUncommittedTemporaryFiles() noexcept
{
    for (Chunk *chunk = &g_first; chunk; chunk = chunk->next.load())
        for (Slot &slot : chunk->slots)
            removeNamed(slot);
}

} // namespace vanterel

namespace vanterel {

void endBySignal(int signal) noexcept
{
    unsigned holds = g_holds.load();
    for (;;) {
        if ((holds & kHoldMask) == 0)
            return endNow(signal);
        if (g_holds.compare_exchange_weak(holds, (holds & kHoldMask) | (unsigned(signal) << 16)))
            return;
    }
}

HeldEnding::HeldEnding() noexcept
{
    g_holds.fetch_add(1);
}

HeldEnding::~HeldEnding()
{
    const unsigned before = g_holds.fetch_sub(1);
    if ((before & kHoldMask) == 1 && (before >> 16) != 0) {
        g_holds.fetch_and(kHoldMask);
        endNow(int(before >> 16));
    }
}

} // namespace vanterel
