#pragma once

#include <QtGlobal>

#include <memory>

namespace vanterel {

// Starts the kernel writing a file's pages to the disk while a pass is still producing them,
// a few MiB at a time, and every so often asks a helper thread to flush what has gone so far
// to stable storage (and from then on to start the pages too), so that the flush before the commit
// finds little left to do and the disk works alongside the pass instead of after it. Durability
// still comes from the flush at the commit. Linux only (where sync_file_range exists); elsewhere,
// and on pipes and devices that refuse, it does nothing.
class WriteBack {
public:
    // How much is written between two starts: the stride matters little, so long as the disk
    // is kept busy (bench/README.md).
    static constexpr qint64 kStride = 8 * 1024 * 1024;
    // How much is started between two flushes. Without them a virtual machine's disk may keep
    // everything in its host's cache until the flush at the commit, which then waits for all
    // of it (bench/README.md).
    static constexpr qint64 kFlushStride = 128 * 1024 * 1024;

    explicit WriteBack(qint64 flushStride = kFlushStride);
    // Waits for a flush still running.
    ~WriteBack();
    WriteBack(const WriteBack &) = delete;
    WriteBack &operator=(const WriteBack &) = delete;

    // Makes the helper thread at the first start instead of the first flush, for every file
    // followed from now on: for a writer that runs helper threads of its own anyway.
    void startHelperEarly() { m_helperEarly = true; }
    // Follows the file open as `fd`, from its current position on; a flush still running for
    // the file followed before is waited for, and its failure forgotten.
    void attach(int fd);
    // Notes `size` bytes just written at the file's current position (its end of them).
    void written(qint64 size);
    // The same for bytes written at an explicit position, as with pwrite.
    void writtenAt(qint64 offset, qint64 size);
    // Waits for a flush still running; the error number of a flush that failed, 0 if none.
    // A failed flush must fail the commit: the kernel reports a lost write only once, and it
    // may have been to the helper.
    int finish();

    struct Flusher;

private:
    void start(qint64 from, qint64 to);

    const qint64 m_flushStride;
    int m_fd = -1;
    qint64 m_pending = 0; // written since the last start
    qint64 m_from = -1; // where the pending bytes begin, for writtenAt()
    qint64 m_unflushed = 0; // started since the last flush was asked for
    bool m_works = true; // false once the file refuses (a pipe, a device, another system)
    bool m_helperEarly = false;
    bool m_helperRefused = false; // the system would not make its thread: none is asked again
    std::unique_ptr<Flusher> m_flusher; // made at the first flush, or start if m_helperEarly
};

} // namespace vanterel
