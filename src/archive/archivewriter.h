#pragma once

#include "base/blockbuffer.h"
#include "cipher/pass.h"

#include <QString>

namespace vanterel {

class OutputFile;

// Appends members to an archive that it writes from the start: each member is the source
// encrypted with the schedule restarted, then the end marker.
//
// The archive stays readable up to its last whole member at all times: a member that fails
// or is cancelled half-way is cut off again, and so is a member whose ciphertext would make
// the scan see a boundary other than its own marker. Each block is checked for such a marker
// before it is written, so those bytes never reach the disk.
//
// A new archive is as private as its most private member: each file appended narrows the
// archive's mode to the file's own (see OutputFile::restrictNewFileMode).
class ArchiveWriter {
public:
    // `archive` is open; the writer does not own it and appends at its end.
    explicit ArchiveWriter(OutputFile &archive);

    // Throws Error or Cancelled; the archive is then as it was before the call.
    void appendMember(
        QIODevice &source, const ShiftTable &table, const ProgressHook &progress = {});

    // Reads ahead on a helper thread while appending (see PassOptions::readAhead).
    void setReadAhead(bool on) { m_readAhead = on; }
    int memberCount() const { return m_members; }
    qint64 size() const { return m_size; }

private:
    void rollBack();

    OutputFile &m_archive;
    qint64 m_size = 0;
    int m_members = 0;
    bool m_readAhead = false;
    BlockBuffers m_buffers; // one set for every member
};

} // namespace vanterel
