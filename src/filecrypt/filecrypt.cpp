#include "filecrypt.h"

#include "base/error.h"

namespace vanterel {

FileTransform::FileTransform(QString source, QString destination)
    : m_source(std::move(source))
    , m_destination(std::move(destination))
{
}

void FileTransform::open()
{
    refuseDestination();
    openSource();
    openDestination();
}

void FileTransform::refuseDestination()
{
    const QString destination = m_destination.fileName();
    if (destination.isEmpty())
        throw Error(QStringLiteral("Не указан файл результата"));
    refuseSameFile(m_source.fileName(), destination);
}

void FileTransform::openSource()
{
    openForReading(m_source, m_sourceKind);
}

void FileTransform::openDestination()
{
    m_destination.setNewFileMode(permissionBits(m_source));
    m_destination.open(QStringLiteral("Не удалось создать файл"));
}

qint64 FileTransform::pass(const ShiftTable &table, const ProgressHook &progress)
{
    PassOptions options;
    options.progress = progress;
    options.readAhead = m_readAhead;
    if (m_readAhead)
        m_destination.useWriteBackHelper();
    qint64 done = 0;
    try {
        done = runPass(m_source, m_destination.device(), table, options);
    } catch (...) {
        // Discarded now, not when this object goes, so that its space is freed at once.
        m_destination.discard();
        m_source.close();
        throw;
    }
    m_source.close();
    return done;
}

void FileTransform::commit()
{
    m_destination.commit(QStringLiteral("Не удалось сохранить файл"));
}

qint64 FileTransform::run(const ShiftTable &table, const ProgressHook &progress)
{
    const qint64 done = pass(table, progress);
    commit();
    return done;
}

} // namespace vanterel
