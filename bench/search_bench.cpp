// Speed of the archive's marker search: over one block kept in the processor's cache, and
// over the blocks of a file as the scan reads them (each block searched right after the
// kernel copied it in), with the read and the search timed apart.
// Usage: search_bench [FILE]   (FILE: an archive, ideally in the page cache)

#include "archive/markerfinder.h"
#include "archive/markersearch.h"

#include <QFile>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace vanterel;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// Seconds per GiB of MarkerFinder::feed over one block, fed again and again.
double hotBlock(const std::vector<char> &block)
{
    qint64 markers = 0;
    MarkerFinder finder([&markers](qint64) { ++markers; });
    const int rounds = int(kGiB / double(block.size()));
    double best = 1e9;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            finder.feed(QByteArrayView(block.data(), qsizetype(block.size())));
        best = std::min(best, seconds(Clock::now() - t0));
    }
    return best;
}

// Seconds per GiB of one candidate search over one block, again and again.
double hotSearch(MarkerCandidateSearch search, const std::vector<char> &block)
{
    const auto *p = reinterpret_cast<const unsigned char *>(block.data());
    const qsizetype end = qsizetype(block.size()) - 4;
    const int rounds = int(kGiB / double(block.size()));
    qint64 candidates = 0;
    double best = 1e9;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i)
            for (qsizetype at = search(p, 0, end); at < end; at = search(p, at + 1, end))
                ++candidates;
        best = std::min(best, seconds(Clock::now() - t0));
    }
    std::fprintf(stderr, "(%lld candidates)\n", static_cast<long long>(candidates));
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<char> block(static_cast<size_t>(kScanBlockSize));
    std::mt19937 random(1);
    for (char &c : block)
        c = char(random());

    std::printf("marker search, seconds per GiB (lower is better)\n");
    std::printf("  MarkerFinder, one block in cache:       %.4f\n", hotBlock(block));
    for (const NamedMarkerSearch &s : markerCandidateSearches())
        std::printf(
            "  %-8s search, one block in cache:      %.4f\n", s.name, hotSearch(s.search, block));
    if (argc < 2)
        return 0;

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const int fd = file.handle();
    for (const size_t size : { size_t(65536), size_t(65536), size_t(16384), size_t(4096) }) {
        block.resize(size);
        Clock::duration reading{}, searching{};
        qint64 total = 0, markers = 0;
        MarkerFinder finder([&markers](qint64) { ++markers; });
        for (;;) {
            const auto t0 = Clock::now();
            const ssize_t got = ::pread(fd, block.data(), block.size(), off_t(total));
            const auto t1 = Clock::now();
            if (got <= 0)
                break;
            finder.feed(QByteArrayView(block.data(), qsizetype(got)));
            searching += Clock::now() - t1;
            reading += t1 - t0;
            total += got;
        }
        const double gib = double(total) / kGiB;
        std::printf("  file in reads of %3zu KiB, one thread: read %.4f, search right after it"
                    " %.4f (%lld markers)\n",
            size / 1024, seconds(reading) / gib, seconds(searching) / gib,
            static_cast<long long>(markers));
    }
    return 0;
}
