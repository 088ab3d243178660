#include "markerfinder.h"

#include "markersearch.h"

#include <cstring>

namespace vanterel {

namespace {

// Calls found(i) for every i where a marker starts at data[i], overlapping ones included.
// The processor's fastest search finds the places where the marker's two bars stand four
// bytes apart; only those are compared in full.
template <typename F> void forEachMarker(QByteArrayView bytes, F &&found)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    if (n < kMarkerSize)
        return;
    const qsizetype starts = n - kMarkerSize + 1;
    const MarkerCandidateSearch search = markerCandidateSearch();
    for (qsizetype i = search(p, 0, starts); i < starts; i = search(p, i + 1, starts))
        if (std::memcmp(p + i, kEndMarker, kMarkerSize) == 0)
            found(i);
}

} // namespace

void MarkerFinder::feed(QByteArrayView block)
{
    if (block.isEmpty())
        return;
    constexpr qsizetype keep = kMarkerSize - 1;
    // The carried tail and the block's head: markers that straddle the two blocks.
    std::array<char, 2 * keep> joint;
    const qsizetype head = qMin(block.size(), keep);
    std::memcpy(joint.data(), m_carry.data(), size_t(m_carried));
    std::memcpy(joint.data() + m_carried, block.data(), size_t(head));
    const qsizetype jointSize = m_carried + head;
    if (m_carried > 0) {
        const qint64 jointStart = m_position - m_carried;
        forEachMarker(QByteArrayView(joint.data(), jointSize),
            [&](qsizetype at) { m_found(jointStart + at + kMarkerSize); });
    }
    forEachMarker(block, [&](qsizetype at) { m_found(m_position + at + kMarkerSize); });

    m_position += block.size();
    // The new tail: the block's last bytes, or, for a block shorter than that, the joint's.
    const char *tail = block.size() >= keep ? block.data() + block.size() - keep
                                            : joint.data() + qMax<qsizetype>(0, jointSize - keep);
    m_carried = qMin(keep, jointSize);
    std::memmove(m_carry.data(), tail, size_t(m_carried));
}

} // namespace vanterel
