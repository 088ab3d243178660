#include "commands.h"

#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "archive/backgroundscan.h"
#include "base/error.h"
#include "cipher/key.h"
#include "filecrypt/filecrypt.h"
#include "fileio/backgroundcommit.h"
#include "fileio/fileio.h"
#include "fileio/outputfile.h"
#include "filesize.h"
#include "keys.h"
#include "terminal.h"

#include <QFile>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace vanterel::cli {

namespace {

// The pass, then `beforeCommit` (printing the key), then the commit: an output whose key
// could not be given out is never committed.
void transform(const QString &source, const QString &destination, const ShiftTable &table,
    const QString &label, const std::function<void()> &beforeCommit = {})
{
    FileTransform job(source, destination);
    job.setReadAhead(true);
    job.open();
    {
        const ProgressLine progress(label, knownSize(source));
        job.pass(table, progress.hook());
    }
    if (beforeCommit)
        beforeCommit();
    job.commit();
}

// The key typed back, from a key file that must be neither the source nor an output.
QByteArray readKeyFor(const Invocation &in, const Names &files)
{
    if (in.isSet("key-file"))
        for (const QString &file : files)
            refuseSameFile(in.option("key-file"), file,
                QStringLiteral("Файл ключа совпадает с файлом, который читается или пишется"));
    return readKey(in);
}

// A file in which the scan found no member is no archive.
void refuseNoMembers(const QString &archive, qint64 count)
{
    if (count == 0)
        throw Error(fileMessage(QStringLiteral("Файл не является архивом"), archive,
            QStringLiteral("в нём нет ни одного маркера конца")));
}

// Scans the whole archive, reporting its members to `found`; refuses a file without any.
qint64 scanOrRefuse(const QString &archive, const MemberFound &found)
{
    const ProgressLine progress(QStringLiteral("Проверка"), knownSize(archive));
    const qint64 count = scanArchive(archive, found, progress.hook());
    refuseNoMembers(archive, count);
    return count;
}

// Collects output and prints it in pieces of some 64 KiB, so that any listing takes the same
// memory; what is still collected when a failure comes is never printed.
class PiecewiseOutput {
public:
    void append(const QString &line)
    {
        if (!m_text.isEmpty())
            m_text += u'\n';
        m_text += line;
        if (m_text.size() >= 64 * 1024)
            flush();
    }
    void flush()
    {
        if (!m_text.isEmpty())
            printOut(m_text);
        m_text.clear();
    }

private:
    QString m_text;
};

void encrypt(const Invocation &in)
{
    const QByteArray key = generateKey(requestedKeyLength(in));
    const KeyOutput keyOut(in, key);
    keyOut.refuseOverwriting(in.arguments[1]);
    keyOut.refuseReading(in.arguments[0]);
    transform(in.arguments[0], in.arguments[1], ShiftTable(key, Direction::Encrypt),
        QStringLiteral("Шифрование"), [&keyOut] { keyOut.beforeCommit(); });
}

void decrypt(const Invocation &in)
{
    const ShiftTable table(readKeyFor(in, in.arguments), Direction::Decrypt);
    transform(in.arguments[0], in.arguments[1], table, QStringLiteral("Расшифровка"));
}

void pack(const Invocation &in)
{
    const QString archive = in.arguments[0];
    const Names files = in.arguments.from(1);
    // Every source is checked before anything is written; the archive appears only whole.
    for (const QString &file : files)
        refuseSameFile(archive, file, QStringLiteral("Файл для архива — это сам архив"));
    const QByteArray key = generateKey(requestedKeyLength(in));
    const KeyOutput keyOut(in, key);
    keyOut.refuseOverwriting(archive);
    for (const QString &file : files)
        keyOut.refuseReading(file);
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
    {
        const ProgressLine progress(QStringLiteral("Упаковка"), total);
        for (const QString &file : files) {
            QFile source(file);
            openForReading(source);
            writer.appendMember(source, table, progress.hook(writer.size()));
        }
    }
    keyOut.beforeCommit();
    out.commit(QStringLiteral("Не удалось сохранить архив"));
}

void list(const Invocation &in)
{
    // Members are printed as the scan finds them, each length checked first: a damaged member
    // ends the listing with its error, and a short listing prints nothing but the error.
    PiecewiseOutput out;
    const QString archive = in.arguments[0];
    scanOrRefuse(archive, [&](const ArchiveMember &member) {
        out.append(QStringLiteral("%1\t%2").arg(member.number).arg(member.checkedLength(archive)));
    });
    out.flush();
}

// The members' files wait uncommitted while the scan has not yet counted the members, at
// most this many; then the rest of the members are only noted until the count is known.
// Once counted, the background commit bounds how many wait: besides the one being extracted,
// no more files are open at any time, however many members the archive holds.
constexpr size_t kUncountedFiles = BackgroundCommit::kWaiting;

// The members noted while the count is not known, each by the end of its marker alone: a
// member begins where the one before it ended, and its number follows that one's.
class NotedMembers {
public:
    bool empty() const { return m_ends.empty(); }
    void push(const ArchiveMember &member)
    {
        if (m_ends.empty()) {
            m_number = member.number;
            m_offset = member.offset;
        }
        Q_ASSERT(member.number == m_number + qint64(m_ends.size())
            && member.offset == (m_ends.empty() ? m_offset : m_ends.back()));
        m_ends.push_back(member.markerEnd);
    }
    ArchiveMember take()
    {
        const ArchiveMember member{ m_number++, m_offset, m_ends.front() };
        m_ends.pop_front();
        m_offset = member.markerEnd;
        return member;
    }

private:
    std::deque<qint64> m_ends;
    qint64 m_number = 0; // of the first member noted and not yet taken
    qint64 m_offset = 0; // where it begins
};

void unpack(const Invocation &in)
{
    const QString archive = in.arguments[0];
    const Names outputs = in.arguments.from(1);
    for (const QString &output : outputs)
        refuseSameFile(archive, output, QStringLiteral("Файл для члена архива — это сам архив"));
    // Two names for one file would leave only the last member in it.
    if (const qsizetype repeated
        = firstRepeatedFile(outputs.size(), [&outputs](qsizetype i) { return outputs[i]; });
        repeated >= 0)
        throw Error(fileMessage(QStringLiteral("Файл для члена архива указан дважды"),
            outputs[repeated],
            QStringLiteral("это имя ведёт к тому же файлу, что и одно из прежних; у каждого члена "
                           "должен быть свой файл")));
    // Read twice, by the scan and by the extraction: a pipe or a device is refused, and a
    // missing archive too, before the key is asked for.
    ArchiveReader reader(archive, SourceKind::RegularOnly);
    reader.open();
    reader.setReadAhead(true);

    // The scan that counts the members runs alongside the extraction, which starts with the
    // first member found. No file is committed before the scan has found exactly one member
    // a file, each of them whole: on a mismatch or a damaged member nothing is written.
    // Only the members for the files named are kept, however many the archive holds.
    BackgroundScan scan(archive, outputs.size());
    const ShiftTable table(readKeyFor(in, in.arguments), Direction::Decrypt);
    const ProgressLine progress(QStringLiteral("Распаковка"), knownSize(archive));
    std::vector<std::unique_ptr<OutputFile>> uncounted;
    // Each file is committed while the next one is extracted.
    BackgroundCommit commits(QStringLiteral("Не удалось сохранить файл"));
    bool counted = false;
    const auto settle = [&] {
        const qint64 count = scan.count();
        refuseNoMembers(archive, count);
        if (count != outputs.size())
            throw Error(fileMessage(
                QStringLiteral("Число файлов не совпадает с числом членов архива"), archive,
                QStringLiteral("членов в архиве: %1, файлов указано: %2")
                    .arg(count)
                    .arg(outputs.size())));
        scan.refuseDamaged();
        counted = true;
        for (std::unique_ptr<OutputFile> &file : uncounted)
            commits.add(std::move(file));
        uncounted.clear();
    };
    NotedMembers noted;
    for (ArchiveMember member;;) {
        if (!noted.empty()) {
            member = noted.take();
        } else if (!scan.next(member)) {
            break;
        }
        if (!counted && uncounted.size() >= kUncountedFiles) {
            for (ArchiveMember later; scan.next(later);)
                noted.push(later);
        }
        if (!counted && scan.finished())
            settle();
        std::unique_ptr<OutputFile> file = reader.extractUncommitted(
            member, outputs[member.number - 1], table, progress.hook(member.offset));
        if (counted)
            commits.add(std::move(file));
        else
            uncounted.push_back(std::move(file));
    }
    if (!counted)
        settle();
    commits.finish();
}

constexpr Command kCommands[] = {
    { "encrypt", "[--length N] [--key-out FILE] SOURCE DEST",
        "зашифровать файл новым ключом; ключ печатается на стандартный вывод или пишется в "
        "новый файл FILE",
        2, 2, KeyUse::Makes, encrypt },
    { "decrypt", "[--key-file FILE] SOURCE DEST",
        "расшифровать файл; ключ — первая строка стандартного ввода или файла FILE", 2, 2,
        KeyUse::Reads, decrypt },
    { "pack", "[--length N] [--key-out FILE] ARCHIVE FILE...",
        "собрать архив из файлов под одним новым ключом; ключ — как у encrypt", 2, -1,
        KeyUse::Makes, pack },
    { "list", "ARCHIVE", "номер и длина каждого члена архива", 1, 1, KeyUse::None, list },
    { "unpack", "[--key-file FILE] ARCHIVE OUT...",
        "распаковать архив, по одному файлу OUT на член; ключ — как у decrypt", 2, -1,
        KeyUse::Reads, unpack },
};

} // namespace

std::span<const Command> commands()
{
    return kCommands;
}

} // namespace vanterel::cli
