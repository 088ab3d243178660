/*
 * Walks an archive member by member and copies a chosen member through a cipher pass into a device
 * or a file. The search and the extraction share one archive device, opened at first use, so each
 * extraction seeks to its member before reading. The extractions into a file all lead to the one
 * that takes a QIODevice, which also checks that the archive still matches the scan.
 */
#include "archivereader.h"

#include "base/error.h"
#include "fileio/fileio.h"
#include "fileio/outputfile.h"

namespace vanterel {

namespace {

Error changedSinceScan(const QString &path)
{
    return Error(fileMessage(QStringLiteral("Архив изменился после проверки"), path,
        QStringLiteral("откройте его заново")));
}

} // namespace

ArchiveReader::ArchiveReader(const QString &path, SourceKind kind)
    : m_archive(path)
    , m_kind(kind)
{
}

void ArchiveReader::open()
{
    if (!m_archive.isOpen())
        openForReading(m_archive, m_kind);
}

bool ArchiveReader::findNext(const ProgressHook &progress)
{
    open();
    ArchiveMember next;
    // The current member moves on only when a search succeeds, so after the end or an error the
    // next call searches from the same place.
    if (!m_nextMember.findNext(m_member, next, progress))
        return false;
    m_member = next;
    return true;
}

qint64 ArchiveReader::extractMember(const ArchiveMember &member, QIODevice &out,
    const ShiftTable &table, const ProgressHook &progress)
{
    const qint64 length = member.checkedLength(path());
    open();
    const QString path = m_archive.fileName();
    // markerEnd is 1-based, so it equals the size the archive needs: a marker ending at byte 500
    // needs at least 500 bytes.
    if (m_archive.size() < member.markerEnd || !m_archive.seek(member.offset))
        throw changedSinceScan(path);

    PassOptions options;
    // Stops the pass right before the marker, which the check below reads from there.
    options.limit = length;
    options.progress = progress;
    options.readAhead = m_readAhead;
    options.buffers = &m_buffers;
    try {
        runPass(m_archive, out, table, options);
    } catch (const Error &) {
        if (m_archive.size() < member.markerEnd)
            throw changedSinceScan(path);
        throw;
    }

    // The member's own marker must follow it.
    char marker[kMarkerSize];
    // By now `out` holds the whole member, so on this error the caller must discard what was
    // written.
    if (m_archive.read(marker, kMarkerSize) != kMarkerSize
        || QByteArrayView(marker, kMarkerSize) != endMarker())
        throw changedSinceScan(path);
    return length;
}

std::unique_ptr<OutputFile> ArchiveReader::memberFile(
    const ArchiveMember &member, const QString &path)
{
    member.checkedLength(this->path()); // refuse a damaged member before creating anything
    if (path.isEmpty())
        throw Error(QStringLiteral("Не указано имя файла для члена архива №%1").arg(member.number));
    refuseSameFile(
        m_archive.fileName(), path, QStringLiteral("Файл для члена архива — это сам архив"));
    open();
    // A member's file is no more readable than the archive it comes from.
    auto file = std::make_unique<OutputFile>(path);
    file->setNewFileMode(permissionBits(m_archive));
    if (m_readAhead)
        file->useWriteBackHelper();
    file->open(QStringLiteral("Не удалось создать файл"));
    return file;
}

std::unique_ptr<OutputFile> ArchiveReader::extractUncommitted(const ArchiveMember &member,
    const QString &path, const ShiftTable &table, const ProgressHook &progress)
{
    std::unique_ptr<OutputFile> file = memberFile(member, path);
    extractMember(member, file->device(), table, progress);
    return file;
}

qint64 ArchiveReader::extractMember(const ArchiveMember &member, OutputFile &file,
    const ShiftTable &table, const ProgressHook &progress)
{
    extractMember(member, file.device(), table, progress);
    // Reached only once the marker has matched; an error before it leaves the file uncommitted.
    file.commit(QStringLiteral("Не удалось сохранить файл"));
    return member.length();
}

qint64 ArchiveReader::extractMember(const ArchiveMember &member, const QString &path,
    const ShiftTable &table, const ProgressHook &progress)
{
    // The temporary file object lives until the full expression ends, so past the commit.
    return extractMember(member, *memberFile(member, path), table, progress);
}

} // namespace vanterel
