#include "filecrypt.h"

#include "cipher/error.h"
#include "cipher/fileio.h"

namespace vanterel {

FileTransform::FileTransform(QString source, QString destination)
    : m_source(std::move(source))
    , m_destination(std::move(destination))
{
}

void FileTransform::open()
{
    const QString destination = m_destination.fileName();
    if (destination.isEmpty())
        throw Error(QStringLiteral("Не указан файл результата"));
    refuseSameFile(m_source.fileName(), destination);
    openForReading(m_source);
    if (!m_destination.open(QIODevice::WriteOnly))
        throw Error(fileMessage(
            QStringLiteral("Не удалось создать файл"), destination, m_destination.errorString()));
}

qint64 FileTransform::run(const ShiftTable &table, const ProgressHook &progress)
{
    PassOptions options;
    options.progress = progress;
    options.readAhead = m_readAhead;
    qint64 done = 0;
    try {
        done = runPass(m_source, m_destination, table, options);
    } catch (...) {
        // Discarded now, not when this object goes, so that its space is freed at once.
        discardSaveFile(m_destination);
        m_source.close();
        throw;
    }
    m_source.close();
    commitSaveFile(m_destination, QStringLiteral("Не удалось сохранить файл"));
    return done;
}

} // namespace vanterel
