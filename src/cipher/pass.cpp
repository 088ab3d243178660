#include "pass.h"

#include "cancel.h"
#include "error.h"
#include "io/blockbuffer.h"
#include "readahead.h"

#include <QIODevice>

#include <memory>

namespace vanterel {

namespace {

// Blocks read ahead: 2 MiB, handed over half of them at a time. Measured at 1 GiB with every
// processor busy, four blocks handed over one at a time took 1.11 times a durable dd; eight
// or sixteen in batches about 0.9 (with the write-back's flushes), four in batches 0.93.
constexpr int kReadAheadBlocks = 8;

// Reads the block at `done` bytes into the pass, transforms it and shows it to the tap; 0 at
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
    {
    }

    qint64 read(char *buffer, qint64 done) const
    {
        qint64 want = m_blockSize;
        if (m_limit >= 0 && m_limit - done < want)
            want = m_limit - done;
        if (want == 0)
            return 0;
        const qint64 got = m_source.read(buffer, want);
        if (got < 0)
            throw Error(fileMessage(QStringLiteral("Ошибка чтения файла"), deviceName(m_source),
                m_source.errorString()));
        if (got == 0 && m_limit >= 0)
            throw Error(fileMessage(
                QStringLiteral("Файл закончился раньше ожидаемого"), deviceName(m_source)));
        m_table.apply(buffer, buffer, qsizetype(got), done + 1);
        if (m_tap && got > 0)
            m_tap(QByteArrayView(buffer, qsizetype(got)));
        return got;
    }

private:
    QIODevice &m_source;
    const ShiftTable &m_table;
    qint64 m_limit;
    const std::function<void(QByteArrayView)> &m_tap;
    qsizetype m_blockSize;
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
    qint64 done = 0;
    if (options.readAhead) {
        ReadAhead ahead(blockSize, kReadAheadBlocks,
            [&reader](char *buffer, qint64 at) { return reader.read(buffer, at); });
        for (ReadAhead::Block block; (block = ahead.next()).size > 0;) {
            deliver(destination, options, block.data, block.size, done);
            done += block.size;
        }
        return done;
    }

    const auto buffer = makeBlockBuffer(size_t(blockSize));
    while (const qint64 got = reader.read(buffer.get(), done)) {
        deliver(destination, options, buffer.get(), got, done);
        done += got;
    }
    return done;
}

} // namespace vanterel
