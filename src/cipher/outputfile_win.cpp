// The output file on Windows: a QSaveFile, renamed over the named file at commit.

#include "outputfile.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "error.h"
#include "fileio.h"

#include <QFile>
#include <QSaveFile>

#include <memory>

namespace vanterel {

// Holds both stages of the output. Whether `committed` is set decides which of the two files the
// methods work on.
struct OutputFile::State {
    explicit State(const QString &path)
        : save(path)
    {
    }
    QSaveFile save;
    std::unique_ptr<QFile> committed; // the named file, once the save is committed
};

OutputFile::OutputFile(const QString &path)
    : m_path(path)
    , d(std::make_unique<State>(path))
{
}

// An output destroyed before its commit is dropped; after the commit this changes nothing.
OutputFile::~OutputFile()
{
    discard();
}

// File modes are ignored here, as in the next two methods, and permissionBits() gives the same
// answer for any file.
void OutputFile::setNewFileMode(unsigned)
{
}

void OutputFile::keepPrivate()
{
}

void OutputFile::restrictNewFileMode(unsigned)
{
}

void OutputFile::open(const QString &what)
{
    if (m_path.isEmpty())
        throw Error(QStringLiteral("Не указан файл результата"));
    if (!d->save.open(QIODevice::WriteOnly))
        throw Error(fileMessage(what, m_path, d->save.errorString()));
}

// The commit changes which object this returns, so a reference taken before it must not be used
// for later writes.
QIODevice &OutputFile::device()
{
    if (d->committed)
        return *d->committed;
    return d->save;
}

qint64 OutputFile::size() const
{
    return d->committed ? d->committed->size() : d->save.size();
}

void OutputFile::cutBack(qint64 size)
{
    QFileDevice &file = d->committed ? static_cast<QFileDevice &>(*d->committed) : d->save;
    file.flush();
    // The position moves to the new end, so that the next write joins what is left without a gap.
    if (file.resize(size))
        file.seek(size);
}

void OutputFile::sync(const QString &what)
{
    QFileDevice &file = d->committed ? static_cast<QFileDevice &>(*d->committed) : d->save;
    if (!file.flush())
        throw Error(fileMessage(what, m_path, file.errorString()));
}

void OutputFile::commit(const QString &what)
{
    if (d->committed)
        return;
    // The last moment at which a cancel can still leave the named file as it was.
    if (cancelRequested()) {
        discard();
        throw Cancelled();
    }
    commitSaveFile(d->save, what);
    // Further writes (the archive's next members) go to the named file itself.
    auto file = std::make_unique<QFile>(m_path);
    // Append keeps the content just committed; WriteOnly alone would truncate it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw Error(fileMessage(what, m_path, file->errorString()));
    // From here on writes, cuts and sizes concern the named file, and discard() does nothing.
    d->committed = std::move(file);
}

bool OutputFile::isCommitted() const
{
    return d->committed != nullptr;
}

void OutputFile::discard()
{
    if (!d->committed && d->save.isOpen())
        discardSaveFile(d->save);
}

unsigned permissionBits(const QFileDevice &)
{
    return 0666;
}

} // namespace vanterel

#endif
