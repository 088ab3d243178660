#pragma once

#include <QString>

#include <memory>

class QFileDevice;
class QIODevice;

namespace vanterel {

class Crew;
struct Failure;

// The folders of names just committed, each flushed once for all of them: a run of outputs (the
// members of an unpack) flushes every file's data before its name is given, and then the
// folders of a batch of names together, instead of a folder flush for every name. Until
// flush(), a name given may still be lost to a power cut, but it never names a file that is
// not whole.
class FolderFlushes {
public:
    // The files' flushes run side by side on `crew` where given.
    explicit FolderFlushes(Crew *crew = nullptr);
    ~FolderFlushes(); // flushes what is left
    FolderFlushes(const FolderFlushes &) = delete;
    FolderFlushes &operator=(const FolderFlushes &) = delete;

    // Flushes each folder kept, once; as a commit's own folder flush, some file systems refuse
    // it, and the names are given all the same.
    void flush();

    struct Folders; // each back end's own
    std::unique_ptr<Folders> d;
};

// The file a pass writes, kept apart from the named file until commit():
//
// - A new or existing regular file is written into a private temporary file (unnamed where
//   the file system has them, else a 0600 file beside the destination) that becomes the
//   named file only at commit(). A failure or a cancel before that leaves the named file
//   exactly as it was and nothing behind.
// - commit() renames the temporary file over the named one when nothing would be lost, and
//   otherwise copies it into the existing file in place (flushed), so that the file keeps
//   its identity: other hard links, owner, group, mode, ACL and extended attributes. A
//   writable file in a folder that is not writable is replaced in place as well.
// - A device or a named pipe is written through: it stays what it is.
// - A symbolic link is followed, except where the kernel's protected-symlinks rule would
//   refuse it: a link in a world-writable sticky folder owned by neither the user nor the
//   folder's owner.
//
// The steps are the same on every system (outputfile.cpp); the calls they make are each
// system's back end (outputbackend.h). On Windows the temporary file is a named one beside the
// destination, an existing file is replaced by ReplaceFile(), which keeps its access control list
// and attributes, or copied into in place when it has other hard links, and the mode hints do
// nothing: a new file gets the rights its folder hands down.
class OutputFile {
public:
    explicit OutputFile(const QString &path);
    ~OutputFile(); // discards what was not committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const QString &fileName() const { return m_path; }
    // Permission bits (as in 0640) for a file that does not exist yet, less the umask, as
    // `cp` gives a new file its source's mode. 0666 unless set. An existing file keeps its
    // own mode.
    void setNewFileMode(unsigned mode);
    // For a writer that reads ahead on a helper thread: the write-back waits for the disk on one
    // of its own from the first few MiB on, not from the first flush (see WriteBack).
    void useWriteBackHelper();
    // The output is 0600, whatever it replaces (the password file).
    void keepPrivate();

    // Prepares the destination; throws Error that starts with `what`, names the file and
    // gives the reason.
    void open(const QString &what);
    // Where the bytes go; a write failure keeps the system's reason in errorString().
    QIODevice &device();
    qint64 size() const;
    // Cuts what was written back to `size` bytes; best effort, while a failure is reported.
    void cutBack(qint64 size);
    // Starts the disk writing what was written so far, without waiting: outputs committed one
    // after another (a batch of an unpack's members) then wait for the disk once for most of
    // them rather than once each. Best effort.
    void startFlush();
    // Forces what was written so far onto the disk; throws Error.
    void sync(const QString &what);
    // The flush that commit() begins with, made ahead of it, which then does not flush again:
    // the files of a batch are flushed side by side, and named one after another. Nothing may
    // be written in between. Throws and discards as commit() does.
    void flushBeforeCommit(const QString &what);
    // Makes the output the named file, or throws Error and leaves the named file as it was.
    // Once a cancel was requested (requestCancel()) it throws Cancelled and discards instead.
    // Writes may go on afterwards: they then go to the named file itself.
    void commit(const QString &what);
    // The same, the flush of the folder that took the name left to `later` (see FolderFlushes).
    void commit(const QString &what, FolderFlushes &later);
    bool isCommitted() const;
    // Throws away what was not committed, freeing its space at once.
    void discard();
    // Narrows the mode of a file that did not exist before to at most `mode`, now or at
    // commit (an archive as private as its most private member).
    void restrictNewFileMode(unsigned mode);

    struct State;

private:
    // The steps of open() and commit(), in their order.
    void createTemporary(const QString &what);
    void chooseReplaceOrInPlace(const QString &what);
    void waitForLock(const QString &what);
    void commitWith(const QString &what, FolderFlushes *later);
    void replaceDestination(const QString &what, FolderFlushes *later);
    void copyIntoDestination(const QString &what);
    [[noreturn]] void fail(const QString &what, const Failure &failure);
    void check(const QString &what, const Failure &failure);

    QString m_path;
    std::unique_ptr<State> d;
};

// The permission bits of an open file, for setNewFileMode(); 0666 where there are none.
unsigned permissionBits(const QFileDevice &file);

} // namespace vanterel
