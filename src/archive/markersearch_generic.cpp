#include "markersearch.h"

namespace vanterel {

namespace {

// A branch-free first pass over 256 positions at a time, which compilers vectorise; only a
// chunk that has a pair is looked at position by position.
qsizetype searchPortable(const unsigned char *p, qsizetype from, qsizetype end)
{
    constexpr qsizetype kChunk = 256;
    qsizetype i = from;
    for (; i + kChunk <= end; i += kChunk) {
        unsigned char any = 0;
        for (qsizetype j = 0; j < kChunk; ++j)
            any |= static_cast<unsigned char>((p[i + j] == '|') & (p[i + j + 4] == '|'));
        if (any)
            break;
    }
    for (; i < end; ++i)
        if (p[i] == '|' && p[i + 4] == '|')
            return i;
    return end;
}

constexpr NamedMarkerSearch kSearches[] = { { "portable", searchPortable } };

} // namespace

MarkerCandidateSearch markerCandidateSearch()
{
    return searchPortable;
}

std::span<const NamedMarkerSearch> markerCandidateSearches()
{
    return kSearches;
}

} // namespace vanterel
