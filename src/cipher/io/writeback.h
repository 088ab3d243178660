#pragma once

#include <QtGlobal>

namespace vanterel {

// Starts the kernel writing a file's pages to the disk while a pass is still producing them,
// a few MiB at a time, so that the flush before the commit finds little left to do and the
// disk works alongside the pass instead of after it. It only starts the write-back and never
// waits for it: durability still comes from the flush at the commit. Linux only (where
// sync_file_range exists); elsewhere, and on pipes and devices, it does nothing.
class WriteBack {
public:
    // How much is written between two starts. Measured at 1 GiB: strides of 2 to 128 MiB, and
    // flushes every 64 to 256 MiB on the way, all end within the disk's noise of each other; the
    // time is the disk's durable write speed, which the flush at the commit waits for.
    static constexpr qint64 kStride = 8 * 1024 * 1024;

    // Follows the file open as `fd`, from its current position on.
    void attach(int fd);
    // Notes `size` bytes just written at the file's current position (its end of them).
    void written(qint64 size);
    // The same for bytes written at an explicit position, as with pwrite.
    void writtenAt(qint64 offset, qint64 size);

private:
    void start(qint64 from, qint64 to);

    int m_fd = -1;
    qint64 m_pending = 0; // written since the last start
    qint64 m_from = -1; // where the pending bytes begin, for writtenAt()
    bool m_works = true; // false once the file refuses (a pipe, a device, another system)
};

} // namespace vanterel
