#pragma once

#include <QString>

#include <memory>

class QIODevice;

namespace vanterel {

class FolderFlushes;

// Why a step of an output failed, as a back end reports it; OutputFile words it.
struct Failure {
    enum class Kind {
        None,
        System, // `error` is the system's error number (errno; GetLastError on Windows)
        Words, // the system gave a reason in words, not a number
        Cancelled, // a wait (a pipe's open, a flush) was ended by a cancel
        AnothersLink, // a link that the kernel's protected-symlinks rule would not follow
        AnothersFile, // another user's file or pipe where the protected rules refuse it
        AnothersPipe,
        NameSwapped, // the last name became a symbolic link while it was checked
    };
    Kind kind = Kind::None;
    int error = 0;
    QString words;
    // The system refused for want of rights: a temporary file may be made elsewhere.
    bool denied = false;

    static Failure system(int error, bool denied = false)
    {
        return { Kind::System, error, {}, denied };
    }
    static Failure because(const QString &words, bool denied = false)
    {
        return { Kind::Words, 0, words, denied };
    }
    static Failure of(Kind kind) { return { kind, 0, {}, false }; }
    explicit operator bool() const { return kind != Kind::None; }
};

// How a copy into an existing file ended.
struct InPlaceResult {
    Failure failure;
    bool untouched = true; // on failure: not a byte of the file was changed
    bool restored = true; // on failure: what was changed has been put back
};

// The calls one output makes on its system, each back end (posix/, with linux/'s additions on
// Linux, and windows/) giving its own. OutputFile decides which are made and in what order,
// and words the failures; a back end makes the calls, keeps the handles and says what the
// system answered.
class OutputBackend {
public:
    // What the destination's path names.
    enum class Found {
        Nothing, // no file yet
        File, // an existing file, to be opened
        Stream, // a device, a pipe or a file handed over open: open, and written through
    };

    OutputBackend();
    ~OutputBackend();
    OutputBackend(const OutputBackend &) = delete;
    OutputBackend &operator=(const OutputBackend &) = delete;

    // Finds the file the path names (following symbolic links as the system's rules allow),
    // opens the folder that holds it and refuses a name that could not be committed, so that
    // nothing of the pass is lost to a name refused at its end.
    Failure resolve(const QString &path, Found &found);
    // Opens the existing file for writing before a byte is written, so that one that may not
    // be written is refused now; `found` becomes Stream when it is a device or a pipe.
    Failure openExisting(Found &found);
    // Creates the private temporary file the pass writes: beside the destination, or in
    // `elsewhere` (the system's temporary folder) when given.
    Failure createTemporary(const QString &elsewhere = {});

    QIODevice &device();
    // For a writer that reads ahead on a helper thread (OutputFile::useWriteBackHelper()).
    void useWriteBackHelper();
    qint64 size() const;
    void cutBack(qint64 size);
    // Starts the disk writing what was written, without waiting, where the system can.
    void startFlush();
    // Puts what was written on the disk; a stream that keeps nothing to flush passes.
    Failure flush(bool stream);

    // The advisory lock on the existing file: true once held, or where the system or the file
    // system has none; false while another holds it.
    bool tryLock();
    void unlock();
    // How many names the existing file has now; 0 once it was removed meanwhile.
    Failure linksNow(unsigned &links);
    // Makes the temporary file what the existing one is: its owner, group, attributes and mode
    // (0600 when `keepPrivate`). False when that cannot be, and the result must be copied.
    bool takeOverIdentity(bool keepPrivate);
    // Gives the temporary file of a file that did not exist its mode: `mode` as a new file
    // created with it gets it, or exactly 0600 when `keepPrivate`.
    Failure giveNewFileMode(unsigned mode, bool keepPrivate);
    // Whether the folder held open is still the one its path names.
    bool folderStillInPlace() const;
    // The temporary file takes the destination's name, over the existing file when
    // `overExisting`; later writes go to the named file. The folder is flushed now, or kept in
    // `later` for a flush with others.
    Failure replace(bool overExisting, FolderFlushes *later);
    // Copies the temporary file into the existing file in place, its old content kept aside
    // and put back on failure; later writes go to the file.
    InPlaceResult copyInPlace();
    // Narrows the mode of the file now written to at most `mask`.
    void restrictMode(unsigned mask);
    // Lets go of what only the commit needed (the folders held open).
    void finishCommit();
    // Closes everything and removes the temporary file.
    void discard();

    struct Handles;

private:
    std::unique_ptr<Handles> h;
};

} // namespace vanterel
