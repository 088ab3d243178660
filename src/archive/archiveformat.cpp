#include "archiveformat.h"

#include "base/cancel.h"
#include "base/error.h"
#include "fileio/fileio.h"
#include "fileio/mappedread.h"
#include "stripedscan.h"

#include <QFile>

#include <memory>

namespace vanterel {

qint64 ArchiveMember::checkedLength(const QString &archive) const
{
    const qint64 n = length();
    if (n < 0)
        throw Error(fileMessage(QStringLiteral("Член №%1 архива повреждён").arg(number), archive,
            QStringLiteral("его маркер конца перекрывает маркер предыдущего члена")));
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
class MemberNumbering {
public:
    explicit MemberNumbering(const MemberFound &found)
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
    MemberNumbering scan(found);
    const auto buffer = makeBlockBuffer(size_t(kScanBlockSize));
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
    MemberNumbering scan(found);
    if (findMarkersInStripes(
            file, [&scan](qint64 end) { scan.markerAt(end); },
            [&progress](qint64 done) { reportProgress(progress, done); }))
        return scan.count();
    // By one thread: searched where the system keeps the file, without copying it first.
    if (readMapped(file, QStringLiteral("Ошибка чтения архива"), [&](QByteArrayView window) {
            for (qsizetype at = 0; at < window.size(); at += kScanBlockSize) {
                const QByteArrayView block
                    = window.sliced(at, qMin(kScanBlockSize, window.size() - at));
                scan.feed(block.data(), block.size());
                reportProgress(progress, scan.scanned());
            }
        }))
        return scan.count();
    return scanArchive(file, found, progress);
}

NextMemberFinder::NextMemberFinder(QIODevice &archive)
    : m_archive(archive)
    , m_block(makeBlockBuffer(size_t(kScanBlockSize)))
{
}

bool NextMemberFinder::ensureBlockAt(qint64 position)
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

bool NextMemberFinder::findNext(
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
