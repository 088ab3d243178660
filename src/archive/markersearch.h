#pragma once

#include <QtGlobal>

#include <span>

namespace vanterel {

// Where an end marker may start in `p`: the first position i in [from, end) where p[i] and
// p[i + 4] are both '|', the marker's first and last bytes, or `end` when there is none.
// Reads p[from] to p[end + 3].
using MarkerCandidateSearch = qsizetype (*)(const unsigned char *p, qsizetype from, qsizetype end);

// The fastest search this processor runs: on x86-64 the AVX2 one where the processor has
// AVX2, else the SSE2 one every x86-64 processor has; elsewhere a portable loop.
MarkerCandidateSearch markerCandidateSearch();

struct NamedMarkerSearch {
    const char *name;
    MarkerCandidateSearch search;
};
// Every search this build has that this processor runs, the baseline first.
std::span<const NamedMarkerSearch> markerCandidateSearches();

} // namespace vanterel
