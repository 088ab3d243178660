#include "filecrypt.h"

#include "cipher/error.h"
#include "samefile.h"

namespace vanterel {

void openForReading(QFile &file)
{
    if (file.fileName().isEmpty())
        throw Error(QStringLiteral("Не указан исходный файл"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(fileMessage(
            QStringLiteral("Не удалось открыть файл"), file.fileName(), file.errorString()));
}

void commitSaveFile(QSaveFile &file, const QString &what)
{
    if (!file.flush()) {
        const QString reason = file.errorString();
        discardSaveFile(file);
        throw Error(fileMessage(what, file.fileName(), reason));
    }
    if (!file.commit())
        throw Error(fileMessage(what, file.fileName(), file.errorString()));
}

void discardSaveFile(QSaveFile &file)
{
    file.cancelWriting();
    file.commit(); // after cancelWriting(), commit() removes the temporary file
}

void refuseSameFile(const QString &input, const QString &output, const QString &why)
{
    if (isSameFile(input, output))
        throw Error(fileMessage(why, output, QStringLiteral("выберите другой файл")));
}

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
