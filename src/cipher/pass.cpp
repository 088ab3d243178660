#include "pass.h"

#include "error.h"

#include <QIODevice>
#include <QScopeGuard>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace vanterel {

namespace {

// Reads the block at `done` bytes into the pass and transforms it; 0 at the end.
class BlockReader {
public:
    BlockReader(
        QIODevice &source, const ShiftTable &table, const PassOptions &options, qsizetype blockSize)
        : m_source(source)
        , m_table(table)
        , m_limit(options.limit)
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
        return got;
    }

private:
    QIODevice &m_source;
    const ShiftTable &m_table;
    qint64 m_limit;
    qsizetype m_blockSize;
};

// Hands one transformed block to the destination, then reports progress.
void deliver(
    QIODevice &destination, const PassOptions &options, const char *data, qint64 size, qint64 done)
{
    if (options.tap)
        options.tap(QByteArrayView(data, qsizetype(size)));
    if (destination.write(data, size) != size)
        throw Error(fileMessage(QStringLiteral("Ошибка записи в файл"), deviceName(destination),
            destination.errorString()));
    if (cancelRequested() || (options.progress && !options.progress(done + size)))
        throw Cancelled();
}

qint64 runPassReadingAhead(const BlockReader &reader, QIODevice &destination,
    const PassOptions &options, qsizetype blockSize)
{
    constexpr int kBuffers = 4;
    struct Block {
        std::unique_ptr<char[]> data;
        qint64 size = 0;
    };
    std::array<Block, kBuffers> blocks;
    std::deque<int> empty, full;
    for (int i = 0; i < kBuffers; ++i) {
        blocks[i].data = std::make_unique_for_overwrite<char[]>(size_t(blockSize));
        empty.push_back(i);
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::exception_ptr failure;

    std::thread helper([&] {
        qint64 position = 0;
        try {
            for (;;) {
                int i;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || !empty.empty(); });
                    if (stop)
                        return;
                    i = empty.front();
                    empty.pop_front();
                }
                blocks[i].size = reader.read(blocks[i].data.get(), position);
                position += blocks[i].size;
                {
                    const std::lock_guard lock(mutex);
                    full.push_back(i);
                }
                changed.notify_all();
                if (blocks[i].size == 0)
                    return;
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                failure = std::current_exception();
            }
            changed.notify_all();
        }
    });
    const auto joinHelper = qScopeGuard([&] {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        helper.join();
    });

    qint64 done = 0;
    for (;;) {
        int i;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return failure || !full.empty(); });
            if (full.empty())
                std::rethrow_exception(failure); // every block read before it is written
            i = full.front();
            full.pop_front();
        }
        if (blocks[i].size == 0)
            break;
        deliver(destination, options, blocks[i].data.get(), blocks[i].size, done);
        done += blocks[i].size;
        {
            const std::lock_guard lock(mutex);
            empty.push_back(i);
        }
        changed.notify_all();
    }
    return done;
}

} // namespace

qint64 runPass(
    QIODevice &source, QIODevice &destination, const ShiftTable &table, const PassOptions &options)
{
    qsizetype blockSize = options.blockSize > 0 ? options.blockSize : kBlockSize;
    if (options.limit >= 0 && options.limit < blockSize)
        blockSize = qsizetype(qMax<qint64>(options.limit, 1)); // a small member needs no more
    const BlockReader reader(source, table, options, blockSize);
    if (options.readAhead)
        return runPassReadingAhead(reader, destination, options, blockSize);

    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(blockSize));
    qint64 done = 0;
    while (const qint64 got = reader.read(buffer.get(), done)) {
        deliver(destination, options, buffer.get(), got, done);
        done += got;
    }
    return done;
}

} // namespace vanterel
