/*
 * Searches for two bars four bytes apart, many positions at a time. Each search hands the tail too
 * short for its step to a narrower one: AVX2 to SSE2, SSE2 to the byte loop. The processor is
 * asked once which search to use, and the choice is kept.
 */
#include "markersearch.h"

#include <immintrin.h>

#include <bit>
#include <vector>

namespace vanterel {

namespace {

qsizetype searchByteByByte(const unsigned char *p, qsizetype from, qsizetype end)
{
    for (qsizetype i = from; i < end; ++i)
        if (p[i] == '|' && p[i + 4] == '|')
            return i;
    return end;
}

// The positions of `at` whose byte and the byte four after it are both '|', as a bit mask.
quint64 barPairs128(const unsigned char *at, __m128i bar, int lane)
{
    const auto *first = reinterpret_cast<const __m128i *>(at + lane * 16);
    // In lane 3 this load ends at at[67]; as the caller keeps i + 64 <= end, that is at most p[end
    // + 3].
    const auto *fifth = reinterpret_cast<const __m128i *>(at + lane * 16 + 4);
    const __m128i both = _mm_and_si128(
        _mm_cmpeq_epi8(_mm_loadu_si128(first), bar), _mm_cmpeq_epi8(_mm_loadu_si128(fifth), bar));
    return quint64(quint32(_mm_movemask_epi8(both))) << (lane * 16);
}

// SSE2, part of every x86-64 processor: 64 positions a step.
qsizetype searchSse2(const unsigned char *p, qsizetype from, qsizetype end)
{
    const __m128i bar = _mm_set1_epi8('|');
    qsizetype i = from;
    for (; i + 64 <= end; i += 64) {
        const quint64 pairs = barPairs128(p + i, bar, 0) | barPairs128(p + i, bar, 1)
            | barPairs128(p + i, bar, 2) | barPairs128(p + i, bar, 3);
        // The lowest set bit is the earliest pair: bit 19 with i at 128 gives 147. Zero must be
        // excluded, as countr_zero would then return 64, a false hit.
        if (pairs != 0)
            return i + qsizetype(std::countr_zero(pairs));
    }
    return searchByteByByte(p, i, end);
}

// The attribute enables AVX2 for this function alone, so the rest of the file still runs on
// processors without it.
__attribute__((target("avx2"))) quint64 barPairs256(const unsigned char *at, __m256i bar, int lane)
{
    const auto *first = reinterpret_cast<const __m256i *>(at + lane * 32);
    const auto *fifth = reinterpret_cast<const __m256i *>(at + lane * 32 + 4);
    const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(first), bar),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(fifth), bar));
    // Position 31 sets the int's sign bit; without the quint32 step, widening would copy it into
    // the upper half as false pairs.
    return quint64(quint32(_mm256_movemask_epi8(both))) << (lane * 32);
}

// AVX2: 128 positions a step, in two halves of 64.
__attribute__((target("avx2"))) qsizetype searchAvx2(
    const unsigned char *p, qsizetype from, qsizetype end)
{
    const __m256i bar = _mm256_set1_epi8('|');
    qsizetype i = from;
    for (; i + 128 <= end; i += 128) {
        const quint64 low = barPairs256(p + i, bar, 0) | barPairs256(p + i, bar, 1);
        const quint64 high = barPairs256(p + i + 64, bar, 0) | barPairs256(p + i + 64, bar, 1);
        // The low half comes first in the data, so it wins. With low empty, bit 5 of high and i at
        // 256, the result is 325.
        if ((low | high) != 0)
            return i
                + (low != 0 ? qsizetype(std::countr_zero(low))
                            : 64 + qsizetype(std::countr_zero(high)));
    }
    // At most 127 positions remain: of 200, AVX2 covers 128, SSE2 the next 64 and the byte loop
    // the last 8.
    return searchSse2(p, i, end);
}

bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

MarkerCandidateSearch markerCandidateSearch()
{
    static const MarkerCandidateSearch best = hasAvx2() ? searchAvx2 : searchSse2;
    return best;
}

std::span<const NamedMarkerSearch> markerCandidateSearches()
{
    // Static because the returned span points into the vector.
    static const std::vector<NamedMarkerSearch> searches = [] {
        std::vector<NamedMarkerSearch> all{ { "SSE2", searchSse2 } };
        if (hasAvx2())
            all.push_back({ "AVX2", searchAvx2 });
        return all;
    }();
    return searches;
}

} // namespace vanterel
