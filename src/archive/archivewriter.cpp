#include "archivewriter.h"

#include "archiveformat.h"
#include "base/cancel.h"
#include "base/error.h"
#include "fileio/outputfile.h"

#include <QFileDevice>
#include <QIODevice>

namespace vanterel {

ArchiveWriter::ArchiveWriter(OutputFile &archive)
    : m_archive(archive)
    , m_size(archive.size())
{
}

void ArchiveWriter::appendMember(
    QIODevice &source, const ShiftTable &table, const ProgressHook &progress)
{
    const QString name = m_archive.fileName();
    const qint64 start = m_size;
    // Every boundary the scan would see in the new bytes (and the previous marker's tail)
    // must be this member's own marker, which is fed last: any boundary found before it is
    // forged.
    qint64 end = -1;
    bool forged = false;
    MarkerFinder finder([&](qint64 at) {
        if (at != end)
            forged = true;
    });
    const auto refuseForged = [&] {
        if (forged)
            throw Error(fileMessage(QStringLiteral("Файл нельзя сохранить в архиве с этим ключом"),
                deviceName(source),
                QStringLiteral("его зашифрованные байты образуют маркер конца члена архива; "
                               "добавьте другой файл или начните архив с новым ключом")));
    };
    // The previous marker's last bytes could join the member's first ones into a marker.
    const qint64 lead = start > 0 ? kMarkerSize - 1 : 0;
    if (lead > 0)
        finder.feed(endMarker().last(lead));
    // An archive is as private as its most private member, from the member's first byte.
    if (const auto *file = qobject_cast<const QFileDevice *>(&source))
        m_archive.restrictNewFileMode(permissionBits(*file));

    try {
        PassOptions options;
        options.progress = progress;
        options.readAhead = m_readAhead;
        if (m_readAhead)
            m_archive.useWriteBackHelper();
        options.destinationOffset = start;
        options.buffers = &m_buffers;
        options.tap = [&](QByteArrayView block) {
            finder.feed(block);
            refuseForged(); // before the block is written
        };
        QIODevice &out = m_archive.device();
        const qint64 length = runPass(source, out, table, options);
        end = lead + length + kMarkerSize;
        finder.feed(endMarker());
        refuseForged();
        if (out.write(kEndMarker, kMarkerSize) != kMarkerSize) {
            if (cancelRequested()) // a write that waited and gave up for the cancel
                throw Cancelled();
            throw Error(
                fileMessage(QStringLiteral("Ошибка записи в архив"), name, out.errorString()));
        }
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
    m_archive.cutBack(m_size);
}

} // namespace vanterel
