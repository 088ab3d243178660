#pragma once

#include "cipher/pass.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QIODevice;

namespace vanterel {

// Closes every member of an archive; written as is, never encrypted.
inline constexpr char kEndMarker[] = { '|', 'e', 'n', 'd', '|' };
inline constexpr qsizetype kMarkerSize = sizeof(kEndMarker);

// The scan reads in small blocks: they stay in the processor's nearest caches between the
// kernel's copy and the search (measured twice as fast as 1 MiB reads on a 1 GiB archive).
inline constexpr qsizetype kScanBlockSize = 64 * 1024;

inline QByteArrayView endMarker()
{
    return QByteArrayView(kEndMarker, kMarkerSize);
}

// Finds end markers in a stream fed block by block, overlapping ones included, and reports
// the 1-based position of each marker's last byte.
class MarkerFinder {
public:
    using Found = std::function<void(qint64 endPosition)>;

    explicit MarkerFinder(Found found)
        : m_found(std::move(found))
    {
    }

    void feed(QByteArrayView block);
    qint64 position() const { return m_position; }

private:
    Found m_found;
    qint64 m_position = 0; // bytes fed so far
    // The last bytes fed, fewer than a marker: kept in place, the scan's hot path allocates
    // nothing.
    std::array<char, kMarkerSize - 1> m_carry{};
    qsizetype m_carried = 0;
};

// The member boundaries of an archive: entry 0 is 0, entry i the position of the last byte
// of the i-th end marker. Member i (1-based) occupies positions a[i-1] + 1 … a[i] - 5.
class BoundaryTable {
public:
    BoundaryTable()
        : m_ends{ 0 }
    {
    }

    void addMarker(qint64 endPosition) { m_ends.append(endPosition); }
    int memberCount() const { return int(m_ends.size() - 1); }
    bool isEmpty() const { return memberCount() == 0; }

    // 0-based offset of member i's first byte in the archive.
    qint64 memberOffset(int i) const;
    // Throws Error when i is out of range or the member's markers overlap.
    qint64 memberLength(int i) const;
    qint64 markerEnd(int i) const { return m_ends.at(i); }

private:
    QList<qint64> m_ends;
};

// Reads the whole device from its current position, recording every end marker.
// Throws Error on a read failure, Cancelled when the hook asks for it.
BoundaryTable scanArchive(QIODevice &archive, const ProgressHook &progress = {});
// Opens, scans and closes the archive at `path`.
BoundaryTable scanArchive(const QString &path, const ProgressHook &progress = {});

} // namespace vanterel
