#pragma once

#include "shifttable.h"

#include <QByteArrayView>

#include <functional>

class QIODevice;

namespace vanterel {

class BlockBuffers;

// Blocks small enough to stay in the processor's caches between the read, the transform and
// the write (measured faster than 1 MiB blocks), and far below what keeps a window waiting.
inline constexpr qsizetype kBlockSize = 256 * 1024;

// Called between blocks with the number of bytes done so far. The windows drain their event
// queue here and the command line reports progress. Returning false cancels the work, which
// then throws Cancelled.
using ProgressHook = std::function<bool(qint64 done)>;

struct PassOptions {
    // Process exactly this many bytes (an archive member); negative means up to the end.
    qint64 limit = -1;
    ProgressHook progress;
    // Sees every transformed block before it is written; what it throws stops the pass
    // before that block. With read-ahead it runs on the helper thread, in block order.
    std::function<void(QByteArrayView)> tap;
    qsizetype blockSize = kBlockSize;
    // Read, transform and tap the next blocks on a helper thread while this one writes, so
    // that the kernel's two copies run side by side. The hook still runs on the calling
    // thread, between blocks; the source must not be used elsewhere meanwhile.
    bool readAhead = false;
    // Where in its file the destination's next byte goes (an archive's next member starts
    // wherever the previous marker ended). The first block is cut short so that every later
    // write starts on a page of that file.
    qint64 destinationOffset = 0;
    // Where the pass's block buffers come from and stay for the next pass: an archive's
    // writer and reader keep one set for all its members. Null: the pass makes its own.
    BlockBuffers *buffers = nullptr;
};

// Reads from the source's current position, transforms with the table starting at
// position 1, writes at the destination's current position. Returns the bytes processed.
// A source that fits in one block is read on the calling thread even with `readAhead`.
// Throws Error naming the device's file on a read or write failure, or when the source ends
// before `limit` bytes.
qint64 runPass(QIODevice &source, QIODevice &destination, const ShiftTable &table,
    const PassOptions &options = {});

} // namespace vanterel
