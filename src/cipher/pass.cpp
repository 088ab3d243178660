#include "pass.h"

#include "base/blockbuffer.h"
#include "base/cancel.h"
#include "base/error.h"
#include "base/readahead.h"
#include "base/sourceread.h"

#include <QIODevice>

#include <memory>

namespace vanterel {

namespace {

// Blocks read ahead: 4 MiB, handed over half of them at a time, since on a busy machine every
// hand-over waits for a processor and one per block kept the pass behind the disk. Sixteen
// rather than eight, which were slower with large files on a busy machine, for 2 MiB more at
// the peak.
constexpr int kReadAheadBlocks = 16;

// The kernel copies between the page cache and memory several times slower where a copy's
// destination does not start on a cache line (a write's destination is the file's offset, a
// read's the buffer); where the copy comes from makes no difference. An archive's members
// start wherever the previous 5-byte marker ended, off a line in the archive but not in their
// own files. So writes start on a page of the destination file (the first block is cut
// short), and each block is read to the place in its buffer that stands to a line as the
// source's offset does: a read's copies after its first page cache folio land on lines.
constexpr qint64 kPageSize = 4096;
constexpr qsizetype kCacheLine = 64;

// Reads the block at `done` bytes into the pass, transforms it and shows it to the tap; none at
// the end. With read-ahead this runs on the helper thread: what it throws comes out of next()
// in the block's place, so that block is never written.
class BlockReader {
public:
    BlockReader(
        QIODevice &source, const ShiftTable &table, const PassOptions &options, qsizetype blockSize)
        : m_source(source)
        , m_table(table)
        , m_limit(options.limit)
        , m_tap(options.tap)
        , m_blockSize(blockSize)
        , m_sourceStart(source.pos())
        , m_destinationStart(options.destinationOffset)
    {
    }

    // Room each buffer needs: a block and its shift.
    qsizetype bufferSize() const { return m_blockSize + kCacheLine; }

    // Reads the block to the place in `buffer` that stands to a cache line as its source
    // offset does, and returns where it lies.
    ReadAhead::Block read(char *buffer, qint64 done) const
    {
        qint64 want = m_blockSize;
        if (m_limit >= 0 && m_limit - done < want)
            want = m_limit - done;
        if (want == 0)
            return {};
        const qint64 offPage = (m_destinationStart + done) % kPageSize;
        if (offPage > 0 && want > kPageSize)
            want -= offPage;
        buffer += (m_sourceStart + done) % kCacheLine;
        const qint64 got
            = readSource(m_source, buffer, want, QStringLiteral("Ошибка чтения файла"));
        if (got == 0 && m_limit >= 0)
            throw Error(fileMessage(
                QStringLiteral("Файл закончился раньше ожидаемого"), deviceName(m_source)));
        m_table.apply(buffer, buffer, qsizetype(got), done + 1);
        if (m_tap && got > 0)
            m_tap(QByteArrayView(buffer, qsizetype(got)));
        return { buffer, got };
    }

private:
    QIODevice &m_source;
    const ShiftTable &m_table;
    qint64 m_limit;
    const std::function<void(QByteArrayView)> &m_tap;
    qsizetype m_blockSize;
    qint64 m_sourceStart;
    qint64 m_destinationStart;
};

// Hands one transformed (and tapped) block to the destination, then reports progress.
void deliver(
    QIODevice &destination, const PassOptions &options, const char *data, qint64 size, qint64 done)
{
    if (destination.write(data, size) != size) {
        if (cancelRequested()) // a write that waited and gave up for the cancel
            throw Cancelled();
        throw Error(fileMessage(QStringLiteral("Ошибка записи в файл"), deviceName(destination),
            destination.errorString()));
    }
    if (cancelRequested() || (options.progress && !options.progress(done + size)))
        throw Cancelled();
}

} // namespace

qint64 runPass(
    QIODevice &source, QIODevice &destination, const ShiftTable &table, const PassOptions &options)
{
    qsizetype blockSize = options.blockSize > 0 ? options.blockSize : kBlockSize;
    if (options.limit >= 0 && options.limit < blockSize)
        blockSize = qsizetype(qMax<qint64>(options.limit, 1)); // a small member needs no more
    const BlockReader reader(source, table, options, blockSize);
    BlockBuffers own;
    BlockBuffers &buffers = options.buffers ? *options.buffers : own;
    qint64 done = 0;
    // A source of one block is read here, in one call: a helper would only wait for it, and
    // cost every small member of an archive a thread of its own.
    const bool oneBlock = options.limit >= 0
        ? options.limit <= blockSize
        : !source.isSequential() && source.size() - source.pos() <= blockSize;
    if (options.readAhead && !oneBlock) {
        ReadAhead ahead(
            reader.bufferSize(), kReadAheadBlocks,
            [&reader](char *buffer, qint64 at) { return reader.read(buffer, at); }, &buffers);
        for (ReadAhead::Block block; (block = ahead.next()).size > 0;) {
            deliver(destination, options, block.data, block.size, done);
            done += block.size;
        }
        return done;
    }

    char *const buffer = buffers.get(0, size_t(reader.bufferSize()));
    for (ReadAhead::Block block; (block = reader.read(buffer, done)).size > 0;) {
        deliver(destination, options, block.data, block.size, done);
        done += block.size;
    }
    return done;
}

} // namespace vanterel
