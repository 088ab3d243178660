#include "commands.h"

#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "cipher/error.h"
#include "cipher/fileio.h"
#include "cipher/key.h"
#include "cipher/keylength.h"
#include "filecrypt/filecrypt.h"
#include "terminal.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vanterel::cli {

namespace {

void transform(const QString &source, const QString &destination, const ShiftTable &table,
    const QString &label)
{
    FileTransform job(source, destination);
    job.setReadAhead(true);
    job.open();
    const ProgressLine progress(label, job.sourceSize());
    job.run(table, progress.hook());
}

BoundaryTable scanOrRefuse(const QString &archive)
{
    const ProgressLine progress(QStringLiteral("Проверка"), QFileInfo(archive).size());
    BoundaryTable table = scanArchive(archive, progress.hook());
    if (table.isEmpty())
        throw Error(fileMessage(QStringLiteral("Файл не является архивом"), archive,
            QStringLiteral("в нём нет ни одного маркера конца")));
    return table;
}

} // namespace

int encrypt(const QString &lengthText, const QString &source, const QString &destination)
{
    const QByteArray key = generateKey(readKeyLength(lengthText).value);
    transform(
        source, destination, ShiftTable(key, Direction::Encrypt), QStringLiteral("Шифрование"));
    printOut(QString::fromLatin1(key));
    return 0;
}

int decrypt(const QString &source, const QString &destination)
{
    const ShiftTable table(readKeyFromStdin(), Direction::Decrypt);
    transform(source, destination, table, QStringLiteral("Расшифровка"));
    return 0;
}

int pack(const QString &lengthText, const QString &archive, const QStringList &files)
{
    // Every source is checked before anything is written; the archive appears only whole.
    for (const QString &file : files)
        refuseSameFile(archive, file, QStringLiteral("Файл для архива — это сам архив"));
    const QByteArray key = generateKey(readKeyLength(lengthText).value);
    const ShiftTable table(key, Direction::Encrypt);

    QSaveFile out(archive);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(
            fileMessage(QStringLiteral("Не удалось создать архив"), archive, out.errorString()));
    ArchiveWriter writer(out);
    writer.setReadAhead(true);
    qint64 total = 0;
    for (const QString &file : files)
        total += QFileInfo(file).size();
    const ProgressLine progress(QStringLiteral("Упаковка"), total);
    qint64 done = 0;
    for (const QString &file : files) {
        QFile source(file);
        openForReading(source);
        writer.appendMember(source, table, progress.hook(done));
        done += source.size();
    }
    commitSaveFile(out, QStringLiteral("Не удалось сохранить архив"));
    printOut(QString::fromLatin1(key));
    return 0;
}

int list(const QString &archive)
{
    const BoundaryTable table = scanOrRefuse(archive);
    // Every length is checked before the first line is printed: a damaged archive prints
    // nothing but its error.
    QStringList lines;
    for (int i = 1; i <= table.memberCount(); ++i)
        lines.append(QStringLiteral("%1\t%2").arg(i).arg(table.memberLength(i)));
    printOut(lines.join(u'\n'));
    return 0;
}

int unpack(const QString &archive, const QStringList &outputs)
{
    ArchiveReader reader(archive, scanOrRefuse(archive));
    reader.setReadAhead(true);
    const int count = reader.memberCount();
    if (outputs.size() != count)
        throw Error(
            fileMessage(QStringLiteral("Число файлов не совпадает с числом членов архива"), archive,
                QStringLiteral("членов в архиве: %1, файлов указано: %2")
                    .arg(count)
                    .arg(outputs.size())));
    for (int i = 1; i <= count; ++i)
        reader.table().memberLength(i);
    for (const QString &output : outputs)
        refuseSameFile(archive, output, QStringLiteral("Файл для члена архива — это сам архив"));
    const ShiftTable table(readKeyFromStdin(), Direction::Decrypt);

    const ProgressLine progress(QStringLiteral("Распаковка"), QFileInfo(archive).size());
    for (int i = 1; i <= count; ++i)
        reader.extractMember(
            i, outputs.at(i - 1), table, progress.hook(reader.table().memberOffset(i)));
    return 0;
}

} // namespace vanterel::cli
