#pragma once

#include <QFile>
#include <QString>

#include <functional>

namespace vanterel {

// What a source may be. The windows read regular files only: a named pipe or a device would
// keep the window waiting for a writer, and the archive windows read their files twice.
enum class SourceKind { Any, RegularOnly };

// Opens a file for reading, throwing an Error that starts with `what`, names the file and
// gives the reason. A folder is refused.
void openForReading(QFile &file, SourceKind kind = SourceKind::Any,
    const QString &what = QStringLiteral("Не удалось открыть файл"));
// Refuses `output` when it names the same file as `input`; `why` says which two they are.
void refuseSameFile(const QString &input, const QString &output,
    const QString &why = QStringLiteral("Файл результата совпадает с исходным файлом"));
// The first of `count` paths (`path(i)` gives each) that reaches the file or the name an
// earlier one reaches: the same name spelled twice or with "./", a hard link, a symbolic link
// to it or to a name not there yet, a folder reached twice (a bind mount). Returns its index,
// or -1 if none.
qsizetype firstRepeatedFile(qsizetype count, const std::function<QString(qsizetype)> &path);
// Where `path` puts a file that is not there yet: the identity of its folder (device and file
// number) and the last name in it, once a final symbolic link is followed, as an output's open
// follows it. A folder that cannot be looked at gives the path made absolute and clean.
QByteArray placeIdentity(const QString &path);
// What tells an existing file apart from every other (its device and file number), through
// symbolic links; empty for a path that names no file.
QByteArray fileIdentity(const QString &path);

// Flushes the folder that holds the file `path` to the disk, so that a file just made there
// keeps its name after a power cut: flushing the file alone does not make its name last on
// every file system. Returns 0 or the error number; a file system that keeps no flush for
// folders (and Windows, whose file systems log names in their journal) gives 0.
int syncFolderOf(const QString &path);

// How many descriptors the process may hold open at once: the limit of POSIX systems (`ulimit
// -n`), a number that is never reached on Windows, whose handles have no such limit.
size_t openDescriptorLimit();

// A file whose copy in place a power cut or a kill interrupted, given its old content back by
// a later run: `notice` is told, in Russian, once per file (the companion prints it, the
// windows show it). Without one nothing is said.
void setRestoredNotice(std::function<void(const QString &message)> notice);
// Says so for the file at `path`; called by the file layer.
void tellRestored(const QString &path);
// Puts back what such a file in `folder` is owed now (the program's start does it for its own
// folder); every output written into a folder and every source read from one does it anyway.
// Windows keeps nothing to put back.
void restoreInterruptedCopiesIn(const QString &folder);

// True when both paths exist and name the same file, whether by the same path, through a
// symbolic link or as hard links. A path that does not exist names no file yet.
bool isSameFile(const QString &a, const QString &b);

} // namespace vanterel
