#include "commands.h"

#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "cipher/error.h"
#include "cipher/fileio.h"
#include "cipher/key.h"
#include "cipher/keylength.h"
#include "cipher/outputfile.h"
#include "filecrypt/filecrypt.h"
#include "terminal.h"

#include <QFile>

namespace vanterel::cli {

namespace {

void transform(const QString &source, const QString &destination, const ShiftTable &table,
    const QString &label)
{
    FileTransform job(source, destination);
    job.setReadAhead(true);
    job.open();
    const ProgressLine progress(label, knownSize(source));
    job.run(table, progress.hook());
}

BoundaryTable scanOrRefuse(const QString &archive)
{
    const ProgressLine progress(QStringLiteral("Проверка"), knownSize(archive));
    BoundaryTable table = scanArchive(archive, progress.hook());
    if (table.isEmpty())
        throw Error(fileMessage(QStringLiteral("Файл не является архивом"), archive,
            QStringLiteral("в нём нет ни одного маркера конца")));
    return table;
}

void encrypt(const Invocation &in)
{
    const QByteArray key = generateKey(readKeyLength(in.option("length")).value);
    transform(in.arguments[0], in.arguments[1], ShiftTable(key, Direction::Encrypt),
        QStringLiteral("Шифрование"));
    printOut(QString::fromLatin1(key));
}

void decrypt(const Invocation &in)
{
    const ShiftTable table(readKeyFromStdin(), Direction::Decrypt);
    transform(in.arguments[0], in.arguments[1], table, QStringLiteral("Расшифровка"));
}

void pack(const Invocation &in)
{
    const QString &archive = in.arguments.first();
    const QStringList files = in.arguments.mid(1);
    // Every source is checked before anything is written; the archive appears only whole.
    for (const QString &file : files)
        refuseSameFile(archive, file, QStringLiteral("Файл для архива — это сам архив"));
    const QByteArray key = generateKey(readKeyLength(in.option("length")).value);
    const ShiftTable table(key, Direction::Encrypt);

    OutputFile out(archive);
    out.open(QStringLiteral("Не удалось создать архив"));
    ArchiveWriter writer(out);
    writer.setReadAhead(true);
    // Progress counts the archive's bytes; one member read from a pipe leaves the total unknown.
    qint64 total = 0;
    for (const QString &file : files) {
        const qint64 size = knownSize(file);
        total = size == kUnknownSize || total == kUnknownSize ? kUnknownSize
                                                              : total + size + kMarkerSize;
    }
    const ProgressLine progress(QStringLiteral("Упаковка"), total);
    for (const QString &file : files) {
        QFile source(file);
        openForReading(source);
        out.restrictNewFileMode(permissionBits(source)); // as private as its most private member
        writer.appendMember(source, table, progress.hook(writer.size()));
    }
    out.commit(QStringLiteral("Не удалось сохранить архив"));
    printOut(QString::fromLatin1(key));
}

void list(const Invocation &in)
{
    const BoundaryTable table = scanOrRefuse(in.arguments.first());
    // Every length is checked before the first line is printed: a damaged archive prints
    // nothing but its error.
    QStringList lines;
    for (int i = 1; i <= table.memberCount(); ++i)
        lines.append(QStringLiteral("%1\t%2").arg(i).arg(table.memberLength(i)));
    printOut(lines.join(u'\n'));
}

void unpack(const Invocation &in)
{
    const QString &archive = in.arguments.first();
    const QStringList outputs = in.arguments.mid(1);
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

    const ProgressLine progress(QStringLiteral("Распаковка"), knownSize(archive));
    for (int i = 1; i <= count; ++i)
        reader.extractMember(
            i, outputs.at(i - 1), table, progress.hook(reader.table().memberOffset(i)));
}

constexpr Command kCommands[] = {
    { "encrypt", "[--length N] SOURCE DEST", "зашифровать файл новым ключом и напечатать ключ", 2,
        2, true, encrypt },
    { "decrypt", "SOURCE DEST", "расшифровать файл; ключ — первая строка ввода", 2, 2, false,
        decrypt },
    { "pack", "[--length N] ARCHIVE FILE...", "собрать архив под одним новым ключом", 2, -1, true,
        pack },
    { "list", "ARCHIVE", "номер и длина каждого члена архива", 1, 1, false, list },
    { "unpack", "ARCHIVE OUT...", "распаковать по одному файлу на член архива", 2, -1, false,
        unpack },
};

} // namespace

std::span<const Command> commands()
{
    return kCommands;
}

} // namespace vanterel::cli
