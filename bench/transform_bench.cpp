// In-memory speed of the block transform against memcpy over the same buffers.

#include "cipher/key.h"
#include "cipher/pass.h"
#include "cipher/shifttable.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace vanterel;

namespace {

// Takes the fastest round, not the mean: interruptions and cold caches only add time.
template <typename F> double bestSeconds(F &&f, int rounds = 7)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = d.count() < best ? d.count() : best;
    }
    return best;
}

} // namespace

int main()
{
    constexpr size_t kBlock = size_t(kBlockSize); // as the pass transforms them
    constexpr int kBlocks = 256;
    std::vector<char> in(kBlock, 'a'), out(kBlock);
    const double bytes = double(kBlock) * kBlocks;

    // Reading a result byte into a volatile keeps the optimizer from dropping the copies; i
    // reaches 255, so a block needs at least 256 bytes.
    volatile char sink = 0;
    const double copy = bestSeconds([&] {
        for (int i = 0; i < kBlocks; ++i) {
            std::memcpy(out.data(), in.data(), kBlock);
            sink = sink + out[size_t(i)];
        }
    });
    std::printf("memcpy:            %8.0f MB/s\n", bytes / copy / 1e6);

    for (int length : { 3, 6, 200 }) {
        const ShiftTable table(generateKey(length), Direction::Encrypt);
        const double t = bestSeconds([&] {
            for (int i = 0; i < kBlocks; ++i) {
                // The position starts at 1 and runs on across blocks: i = 2 passes 2 * kBlock + 1,
                // so one buffer stands for consecutive parts of a stream.
                table.apply(
                    in.data(), out.data(), qsizetype(kBlock), qint64(i) * qint64(kBlock) + 1);
                sink = sink + out[size_t(i)];
            }
        });
        // Both times cover the same bytes, so copy / t is relative speed: 1 s against 2 s gives
        // 0.50. The bound is only printed.
        std::printf("transform, N=%-3d  %8.0f MB/s   ratio to memcpy %.2f (bound >= 0.50)\n",
            length, bytes / t / 1e6, copy / t);
    }
    return 0;
}
