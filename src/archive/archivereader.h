#pragma once

#include "archiveformat.h"

#include <QFile>
#include <QString>

namespace vanterel {

// Extracts members of a scanned archive. Each member is decrypted with the schedule
// restarted and checked against the boundary table: an archive that no longer holds the
// member (changed or shrunk since the scan) is an error.
class ArchiveReader {
public:
    ArchiveReader(const QString &path, BoundaryTable table);

    const BoundaryTable &table() const { return m_table; }
    int memberCount() const { return m_table.memberCount(); }
    // Reads ahead on a helper thread while extracting (see PassOptions::readAhead).
    void setReadAhead(bool on) { m_readAhead = on; }

    // Opens the archive for reading; extractMember() calls it when needed.
    void open();
    void close() { m_archive.close(); }

    // Decrypts member i (1-based) into `out` at its current position. Throws Error or Cancelled.
    qint64 extractMember(
        int i, QIODevice &out, const ShiftTable &table, const ProgressHook &progress = {});
    // The same into a file, written atomically: on any failure the file at `path` is as it
    // was. A path naming the archive itself is refused before anything is written.
    qint64 extractMember(
        int i, const QString &path, const ShiftTable &table, const ProgressHook &progress = {});

private:
    QFile m_archive;
    BoundaryTable m_table;
    bool m_readAhead = false;
};

} // namespace vanterel
