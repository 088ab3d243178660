#pragma once

#include <QByteArrayView>

#include <array>
#include <functional>

namespace vanterel {

// Closes every member of an archive; written as is, never encrypted.
inline constexpr char kEndMarker[] = { '|', 'e', 'n', 'd', '|' };
inline constexpr qsizetype kMarkerSize = sizeof(kEndMarker);

// The scan reads in small blocks: they stay in the processor's nearest caches between the
// kernel's copy and the search, which larger reads would leave for slower memory.
inline constexpr qsizetype kScanBlockSize = 64 * 1024;

inline QByteArrayView endMarker()
{
    return QByteArrayView(kEndMarker, kMarkerSize);
}

// Finds end markers in a stream fed block by block, overlapping ones included, and reports
// the 1-based position of each marker's last byte. `start` is the position of the first byte
// fed.
class MarkerFinder {
public:
    using Found = std::function<void(qint64 endPosition)>;

    explicit MarkerFinder(Found found, qint64 start = 0)
        : m_found(std::move(found))
        , m_position(start)
    {
    }

    void feed(QByteArrayView block);
    qint64 position() const { return m_position; }

private:
    Found m_found;
    qint64 m_position = 0; // position of the last byte fed
    // The last bytes fed, fewer than a marker: kept in place, the scan's hot path allocates
    // nothing.
    std::array<char, kMarkerSize - 1> m_carry{};
    qsizetype m_carried = 0;
};

} // namespace vanterel
