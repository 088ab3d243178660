#include "archivereader.h"

#include "cipher/error.h"
#include "cipher/fileio.h"
#include "cipher/outputfile.h"

namespace vanterel {

namespace {

Error changedSinceScan(const QString &path)
{
    return Error(fileMessage(QStringLiteral("Архив изменился после проверки"), path,
        QStringLiteral("откройте его заново")));
}

} // namespace

ArchiveReader::ArchiveReader(const QString &path, BoundaryTable table)
    : m_archive(path)
    , m_table(std::move(table))
{
}

void ArchiveReader::open()
{
    if (!m_archive.isOpen())
        openForReading(m_archive);
}

qint64 ArchiveReader::extractMember(
    int i, QIODevice &out, const ShiftTable &table, const ProgressHook &progress)
{
    const qint64 length = m_table.memberLength(i);
    open();
    const QString path = m_archive.fileName();
    if (m_archive.size() < m_table.markerEnd(i) || !m_archive.seek(m_table.memberOffset(i)))
        throw changedSinceScan(path);

    PassOptions options;
    options.limit = length;
    options.progress = progress;
    options.readAhead = m_readAhead;
    try {
        runPass(m_archive, out, table, options);
    } catch (const Error &) {
        if (m_archive.size() < m_table.markerEnd(i))
            throw changedSinceScan(path);
        throw;
    }

    // The member's own marker must follow it; reading it also moves past it.
    char marker[kMarkerSize];
    if (m_archive.read(marker, kMarkerSize) != kMarkerSize
        || QByteArrayView(marker, kMarkerSize) != endMarker())
        throw changedSinceScan(path);
    return length;
}

qint64 ArchiveReader::extractMember(
    int i, const QString &path, const ShiftTable &table, const ProgressHook &progress)
{
    m_table.memberLength(i); // refuse a member the table does not hold before creating anything
    if (path.isEmpty())
        throw Error(QStringLiteral("Не указано имя файла для члена архива №%1").arg(i));
    refuseSameFile(
        m_archive.fileName(), path, QStringLiteral("Файл для члена архива — это сам архив"));
    open();
    // A member's file is no more readable than the archive it comes from.
    OutputFile file(path);
    file.setNewFileMode(permissionBits(m_archive));
    file.open(QStringLiteral("Не удалось создать файл"));
    const qint64 length = extractMember(i, file.device(), table, progress);
    file.commit(QStringLiteral("Не удалось сохранить файл"));
    return length;
}

} // namespace vanterel
