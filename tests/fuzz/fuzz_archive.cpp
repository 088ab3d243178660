// Any bytes as an archive: the scan finds exactly the markers of a plain five-byte window,
// never crashes, and every member is either read whole (its length checked against its own
// marker) or refused with an error; nothing is read outside the file.

#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "base/error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace vanterel;

namespace {

QList<qint64> referenceScan(const QByteArray &data)
{
    QList<qint64> ends;
    char window[5] = { 0, 0, 0, 0, 0 };
    for (qsizetype i = 0; i < data.size(); ++i) {
        std::memmove(window, window + 1, 4);
        window[4] = data[i];
        if (std::memcmp(window, kEndMarker, 5) == 0)
            ends.append(i + 1);
    }
    return ends;
}

QString scratchFile()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("fuzz-archive-%1").arg(QCoreApplication::applicationPid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QList<ArchiveMember> members;
    const qint64 count
        = scanArchive(buffer, [&members](const ArchiveMember &m) { members.append(m); });

    const QList<qint64> ref = referenceScan(data);
    if (count != ref.size() || members.size() != ref.size())
        std::abort();
    for (qsizetype i = 0; i < members.size(); ++i)
        if (members[i].number != i + 1 || members[i].markerEnd != ref[i]
            || members[i].offset != (i == 0 ? 0 : ref[i - 1]))
            std::abort();

    // The scratch file goes with each input, so that a run leaves nothing behind.
    const auto removeScratch = qScopeGuard([] { QFile::remove(scratchFile()); });
    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return 0;
    }
    // Found member by member, the reader sees the same members, and each one is either read
    // whole or refused for its overlapping marker.
    ArchiveReader reader(scratchFile());
    const ShiftTable key(QByteArray("3141"), Direction::Decrypt);
    for (const ArchiveMember &m : members) {
        if (!reader.findNext() || reader.member().markerEnd != m.markerEnd
            || reader.member().offset != m.offset)
            std::abort();
        const qint64 length = m.length();
        if (length >= 0
            && (m.offset + length + kMarkerSize != m.markerEnd || m.markerEnd > data.size()))
            std::abort();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        try {
            if (reader.extractMember(m, out, key) != length || out.data().size() != length)
                std::abort();
        } catch (const Error &) {
            if (length >= 0)
                std::abort(); // a valid member of an unchanged file must be readable
        }
    }
    if (reader.findNext())
        std::abort();
    return 0;
}
