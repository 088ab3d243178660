#pragma once

#include "fileio/posix/writeback.h"

#include <QIODevice>

namespace vanterel {

// A device that writes to an open file descriptor: every write goes out whole or fails, and
// a failure keeps the system's reason (a full disk after a short write is "no space", not an
// unknown error). It starts the kernel's write-back every few MiB (see WriteBack). It does
// not own the descriptor. Its objectName names the file.
//
// Everything goes through the page cache: writes past it (O_DIRECT), in chunks of a MiB, one
// or several at a time, took more than twice as long to reach the disk as writes through it
// and a flush (bench/README.md), whose write-back the kernel sends in large requests, many at
// once.
class DescriptorDevice final : public QIODevice {
    Q_OBJECT
public:
    void attach(int fd, const QString &name);
    bool isSequential() const override { return true; }
    // The error number of the last failed write, 0 if none.
    int errorNumber() const { return m_error; }
    // Waits for the write-back's flush still running; the error number of one that failed.
    int finishWriteBack() { return m_writeBack.finish(); }
    void useWriteBackHelper() { m_writeBack.startHelperEarly(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_fd = -1;
    int m_error = 0;
    WriteBack m_writeBack;
};

} // namespace vanterel
