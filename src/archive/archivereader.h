#pragma once

#include "archiveformat.h"
#include "base/blockbuffer.h"
#include "fileio/fileio.h"
#include "fileio/outputfile.h"

#include <QFile>
#include <QString>

#include <memory>

namespace vanterel {

// Extracts the members of an archive. The reader keeps no table of boundaries: it finds the
// members one after another, each scanned for from where the previous one's marker ended,
// so that any number of members takes the same memory. Each member is decrypted with the
// schedule restarted and checked against its marker: an archive that no longer holds the
// member (changed or shrunk since it was found) is an error.
class ArchiveReader {
public:
    explicit ArchiveReader(const QString &path, SourceKind kind = SourceKind::Any);

    QString path() const { return m_archive.fileName(); }
    // Reads ahead on a helper thread while extracting (see PassOptions::readAhead).
    void setReadAhead(bool on) { m_readAhead = on; }

    // Opens the archive for reading; the other calls open it when needed.
    void open();
    void close() { m_archive.close(); }
    // The archive's size now; 0 while it is closed.
    qint64 size() const { return m_archive.isOpen() ? m_archive.size() : 0; }

    // Finds the member after the one found last (the first one at the start). Returns false
    // when no marker follows: the archive has no further member. Throws Error or Cancelled.
    bool findNext(const ProgressHook &progress = {});
    // The member found last; its number is 0 before the first is found.
    const ArchiveMember &member() const { return m_member; }

    // Decrypts `member` into `out` at its current position. Throws Error or Cancelled.
    qint64 extractMember(const ArchiveMember &member, QIODevice &out, const ShiftTable &table,
        const ProgressHook &progress = {});
    // The same into a file, written atomically: on any failure the file at `path` is as it
    // was. A path naming the archive itself is refused before anything is written.
    qint64 extractMember(const ArchiveMember &member, const QString &path, const ShiftTable &table,
        const ProgressHook &progress = {});
    // That in its two steps, for a caller that tells a refused path from a failed pass: the
    // file `member` goes to, refused as above or opened, uncommitted (the file at `path` is as
    // it was until the commit); then the member decrypted into it, and the file committed.
    std::unique_ptr<OutputFile> memberFile(const ArchiveMember &member, const QString &path);
    qint64 extractMember(const ArchiveMember &member, OutputFile &file, const ShiftTable &table,
        const ProgressHook &progress = {});
    // The same, the file left for the caller to commit or to drop: until then the file at
    // `path` is as it was.
    std::unique_ptr<OutputFile> extractUncommitted(const ArchiveMember &member, const QString &path,
        const ShiftTable &table, const ProgressHook &progress = {});

private:
    QFile m_archive;
    SourceKind m_kind;
    NextMemberFinder m_nextMember{ m_archive };
    ArchiveMember m_member;
    bool m_readAhead = false;
    BlockBuffers m_buffers; // one set for every member
};

} // namespace vanterel
