#include "archiveformat.h"

#include "cipher/error.h"
#include "cipher/io/fileio.h"
#include "stripedscan.h"

#include <QFile>

#include <cstring>
#include <memory>

namespace vanterel {

namespace {

// Calls found(i) for every i where a marker starts at data[i], overlapping ones included.
// A branch-free first pass over 256 starts at a time looks for the two bars four bytes apart;
// only chunks that have such a pair are compared in full.
template <typename F> void forEachMarker(QByteArrayView bytes, F &&found)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    if (n < kMarkerSize)
        return;
    const qsizetype starts = n - kMarkerSize + 1;
    const auto isMarker
        = [p](qsizetype i) { return std::memcmp(p + i, kEndMarker, kMarkerSize) == 0; };
    constexpr qsizetype kChunk = 256; // measured twice as fast as 64: fewer reductions
    qsizetype i = 0;
    for (; i + kChunk <= starts; i += kChunk) {
        unsigned char any = 0;
        for (qsizetype j = 0; j < kChunk; ++j)
            any |= static_cast<unsigned char>((p[i + j] == '|') & (p[i + j + 4] == '|'));
        if (any) {
            for (qsizetype j = 0; j < kChunk; ++j)
                if (isMarker(i + j))
                    found(i + j);
        }
    }
    for (; i < starts; ++i)
        if (isMarker(i))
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

qint64 ArchiveMember::checkedLength() const
{
    const qint64 n = length();
    if (n < 0)
        throw Error(QStringLiteral("Член архива №%1 повреждён: его маркер конца перекрывает "
                                   "маркер предыдущего члена")
                        .arg(number));
    return n;
}

namespace {

Error readError(const QIODevice &archive)
{
    return Error(fileMessage(
        QStringLiteral("Ошибка чтения архива"), deviceName(archive), archive.errorString()));
}

qint64 readBlock(QIODevice &archive, char *buffer)
{
    const qint64 got = archive.read(buffer, kScanBlockSize);
    if (got < 0)
        throw readError(archive);
    return got;
}

// Numbers the markers found as members, each starting where the previous one's marker ended.
class MemberScan {
public:
    explicit MemberScan(const MemberFound &found)
        : m_found(found)
        , m_markers([this](qint64 end) { markerAt(end); })
    {
    }

    void feed(const char *data, qint64 size) { m_markers.feed(QByteArrayView(data, size)); }
    qint64 scanned() const { return m_markers.position(); }
    qint64 count() const { return m_last.number; }

    // For markers found elsewhere, in file order.
    void markerAt(qint64 end)
    {
        m_last = ArchiveMember{ m_last.number + 1, m_last.markerEnd, end };
        if (m_found)
            m_found(m_last);
    }

private:
    const MemberFound &m_found;
    MarkerFinder m_markers;
    ArchiveMember m_last;
};

void reportProgress(const ProgressHook &progress, qint64 done)
{
    if (cancelRequested() || (progress && !progress(done)))
        throw Cancelled();
}

} // namespace

qint64 scanArchive(QIODevice &archive, const MemberFound &found, const ProgressHook &progress)
{
    MemberScan scan(found);
    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(kScanBlockSize));
    while (const qint64 got = readBlock(archive, buffer.get())) {
        scan.feed(buffer.get(), got);
        reportProgress(progress, scan.scanned());
    }
    return scan.count();
}

qint64 scanArchive(const QString &path, const MemberFound &found, const ProgressHook &progress)
{
    QFile file(path);
    if (path.isEmpty())
        throw Error(QStringLiteral("Не указан путь архива"));
    openForReading(file);
    // Each block is searched by the thread that read it, while it is still in that
    // processor's cache: a helper thread only reading ahead was measured slower, its blocks
    // cooling on the way from one processor to the other.
    MemberScan scan(found);
    if (findMarkersInStripes(
            file, [&scan](qint64 end) { scan.markerAt(end); },
            [&progress](qint64 done) { reportProgress(progress, done); }))
        return scan.count();
    return scanArchive(file, found, progress);
}

MemberSearch::MemberSearch(QIODevice &archive)
    : m_archive(archive)
    , m_block(std::make_unique_for_overwrite<char[]>(size_t(kScanBlockSize)))
{
}

bool MemberSearch::ensureBlockAt(qint64 position)
{
    if (position >= m_blockStart && position < m_blockStart + m_blockSize)
        return true;
    if (!m_archive.seek(position))
        throw readError(m_archive);
    m_blockSize = 0; // nothing kept if the read fails
    m_blockStart = position;
    m_blockSize = readBlock(m_archive, m_block.get());
    return m_blockSize > 0;
}

bool MemberSearch::findNext(
    const ArchiveMember &previous, ArchiveMember &next, const ProgressHook &progress)
{
    const qint64 start = previous.markerEnd;
    bool found = false;
    // The previous marker's last bytes could be the first ones of the next marker.
    const qint64 lead = previous.number > 0 ? kMarkerSize - 1 : 0;
    MarkerFinder markers(
        [&](qint64 end) {
            if (!found)
                next = ArchiveMember{ previous.number + 1, start, end };
            found = true;
        },
        start - lead);
    if (lead > 0)
        markers.feed(endMarker().last(lead));
    // Pieces that double from a small one: a search costs in proportion to how far it goes,
    // however many members one block holds.
    qsizetype piece = 64;
    for (qint64 at = start; ensureBlockAt(at);) {
        const qsizetype n = qsizetype(qMin<qint64>(piece, m_blockStart + m_blockSize - at));
        markers.feed(QByteArrayView(m_block.get() + (at - m_blockStart), n));
        at += n;
        if (found)
            return true;
        piece = qMin(piece * 2, kScanBlockSize);
        reportProgress(progress, at - start);
    }
    return false;
}

} // namespace vanterel
