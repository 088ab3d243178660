#include "archivewriter.h"

#include "archiveformat.h"
#include "cipher/error.h"

#include <QFileDevice>

namespace vanterel {

ArchiveWriter::ArchiveWriter(QFileDevice &archive)
    : m_archive(archive)
    , m_size(archive.size())
{
}

void ArchiveWriter::appendMember(
    QIODevice &source, const ShiftTable &table, const ProgressHook &progress)
{
    const QString name = m_archive.fileName();
    const qint64 start = m_size;
    qint64 end = 0;
    bool forged = false;
    // Every boundary the scan would see in the new bytes (and the previous marker's tail)
    // must be this member's own marker.
    MarkerFinder finder([&](qint64 at) {
        if (at != end)
            forged = true;
    });
    // The previous marker's last bytes could join the member's first ones into a marker.
    const qint64 lead = start > 0 ? kMarkerSize - 1 : 0;
    if (lead > 0)
        finder.feed(endMarker().last(lead));

    try {
        PassOptions options;
        options.progress = progress;
        options.readAhead = m_readAhead;
        options.tap = [&](QByteArrayView block) { finder.feed(block); };
        const qint64 length = runPass(source, m_archive, table, options);
        end = lead + length + kMarkerSize;
        finder.feed(endMarker());
        if (forged)
            throw Error(fileMessage(QStringLiteral("Файл нельзя сохранить в архиве с этим ключом"),
                deviceName(source),
                QStringLiteral("его зашифрованные байты образуют маркер конца члена архива; "
                               "добавьте другой файл или начните архив с новым ключом")));
        if (m_archive.write(kEndMarker, kMarkerSize) != kMarkerSize || !m_archive.flush())
            throw Error(fileMessage(
                QStringLiteral("Ошибка записи в архив"), name, m_archive.errorString()));
        m_size = start + length + kMarkerSize;
        ++m_members;
    } catch (...) {
        rollBack();
        throw;
    }
}

void ArchiveWriter::rollBack()
{
    // Best effort: the original error is the one worth reporting.
    m_archive.flush();
    m_archive.resize(m_size);
    m_archive.seek(m_size);
}

} // namespace vanterel
