#pragma once

#include "base/blockbuffer.h"
#include "cipher/pass.h"
#include "markerfinder.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace vanterel {

// One member of an archive, as the scan finds it: it starts right after the previous
// member's marker (at the archive's start for the first) and ends before its own.
struct ArchiveMember {
    qint64 number = 0; // 1-based; 0 before the first
    qint64 offset = 0; // 0-based offset of its first byte: the previous marker's end
    qint64 markerEnd = 0; // 1-based position of the last byte of its own marker

    // Negative when its marker overlaps the previous member's.
    qint64 length() const { return markerEnd - offset - kMarkerSize; }
    // The length; throws Error naming the member and its archive when it is negative.
    qint64 checkedLength(const QString &archive) const;
};

using MemberFound = std::function<void(const ArchiveMember &)>;

// Reads the device from its current position to its end and reports every member, in order,
// as soon as its marker is found; nothing is kept, so any number of members takes the same
// memory. Returns the number of members. Throws Error on a read failure, Cancelled when the
// hook asks for it.
qint64 scanArchive(
    QIODevice &archive, const MemberFound &found = {}, const ProgressHook &progress = {});
// Opens, scans and closes the archive at `path`.
qint64 scanArchive(
    const QString &path, const MemberFound &found = {}, const ProgressHook &progress = {});

// Finds the members of an archive one after another, each scanned for from where the
// previous one's marker ended. One block of the archive is kept from one search to the next,
// and each search reads on only as far as its marker: walking any number of members takes
// the same memory and time in proportion to the archive. The device may be read and moved
// elsewhere between two searches.
class NextMemberFinder {
public:
    explicit NextMemberFinder(QIODevice &archive);

    // Finds the member that follows `previous` (the first one for a member numbered 0).
    // Returns false at the end of the archive. Throws as scanArchive().
    bool findNext(
        const ArchiveMember &previous, ArchiveMember &next, const ProgressHook &progress = {});

private:
    bool ensureBlockAt(qint64 position);

    QIODevice &m_archive;
    BlockBuffer m_block;
    qint64 m_blockStart = 0;
    qint64 m_blockSize = 0;
};

} // namespace vanterel
