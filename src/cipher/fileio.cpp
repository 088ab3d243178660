/*
 * Opens sources and finishes or drops saves, turning failures into Error with the path and the
 * reason.
 */
#include "fileio.h"

#include "error.h"

namespace vanterel {

void openForReading(QFile &file)
{
    if (file.fileName().isEmpty())
        throw Error(QStringLiteral("Не указан исходный файл"));
    // Unbuffered: reads bypass QFile's own buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(fileMessage(
            QStringLiteral("Не удалось открыть файл"), file.fileName(), file.errorString()));
}

void commitSaveFile(QSaveFile &file, const QString &what)
{
    // Flushing first brings out a failed write while the temporary file can still be dropped,
    // leaving the destination as it was.
    if (!file.flush()) {
        // Taken before the discard, whose calls on the file could change the error text.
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

} // namespace vanterel
