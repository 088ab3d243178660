#include "archiveformat.h"

#include "cipher/error.h"
#include "filecrypt/filecrypt.h"

#include <QFile>

#include <memory>
#include <string_view>

namespace vanterel {

void MarkerFinder::feed(QByteArrayView block)
{
    if (block.isEmpty())
        return;
    // Markers that straddle the previous block: search the carried tail plus the block's head.
    const qint64 carryStart = m_position - m_carry.size();
    if (!m_carry.isEmpty()) {
        const QByteArray joint = m_carry + block.first(qMin(block.size(), kMarkerSize - 1)).toByteArray();
        const std::string_view s(joint.constData(), size_t(joint.size()));
        for (size_t at = s.find(kEndMarker, 0, kMarkerSize); at != std::string_view::npos;
             at = s.find(kEndMarker, at + 1, kMarkerSize))
            m_found(carryStart + qint64(at) + kMarkerSize);
    }

    const std::string_view s(block.data(), size_t(block.size()));
    for (size_t at = s.find(kEndMarker, 0, kMarkerSize); at != std::string_view::npos;
         at = s.find(kEndMarker, at + 1, kMarkerSize))
        m_found(m_position + qint64(at) + kMarkerSize);

    m_position += block.size();
    const qsizetype keep = kMarkerSize - 1;
    if (block.size() >= keep)
        m_carry = block.last(keep).toByteArray();
    else
        m_carry = QByteArray(m_carry + block.toByteArray()).right(keep);
}

qint64 BoundaryTable::memberOffset(int i) const
{
    return m_ends.at(i - 1);
}

qint64 BoundaryTable::memberLength(int i) const
{
    if (i < 1 || i > memberCount())
        throw Error(QStringLiteral("В архиве нет члена №%1: их всего %2").arg(i).arg(memberCount()));
    const qint64 length = m_ends.at(i) - m_ends.at(i - 1) - kMarkerSize;
    if (length < 0)
        throw Error(QStringLiteral("Член архива №%1 повреждён: его маркер конца перекрывает "
                                   "маркер предыдущего члена").arg(i));
    return length;
}

BoundaryTable scanArchive(QIODevice &archive, const ProgressHook &progress)
{
    BoundaryTable table;
    MarkerFinder finder([&table](qint64 end) { table.addMarker(end); });
    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(kBlockSize));
    for (;;) {
        const qint64 got = archive.read(buffer.get(), kBlockSize);
        if (got < 0)
            throw Error(fileMessage(QStringLiteral("Ошибка чтения архива"), deviceName(archive),
                                    archive.errorString()));
        if (got == 0)
            break;
        finder.feed(QByteArrayView(buffer.get(), qsizetype(got)));
        if (progress && !progress(finder.position()))
            throw Cancelled();
    }
    return table;
}

BoundaryTable scanArchive(const QString &path, const ProgressHook &progress)
{
    QFile file(path);
    if (path.isEmpty())
        throw Error(QStringLiteral("Не указан путь архива"));
    openForReading(file);
    return scanArchive(file, progress);
}

} // namespace vanterel
