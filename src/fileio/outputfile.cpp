// What becomes of an output, the same on every system: the order of the steps, the choice
// between replacing, copying in place and writing through, and the messages. The calls each
// step makes are the back end's (outputbackend.h).

#include "outputfile.h"

#include "base/cancel.h"
#include "base/error.h"
#include "outputbackend.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <chrono>
#include <utility>

namespace vanterel {

struct OutputFile::State {
    enum class Kind {
        Replace, // a new file, or one that a rename replaces without losing anything
        InPlace, // an existing file that the result is copied into
        Through, // a device, a named pipe or a file handed over open, written directly
    };
    // Replace or InPlace are chosen at commit, on the existing file as it is then.
    Kind kind = Kind::Replace;
    bool existed = false;
    bool overExisting = false; // at commit: an existing file is still there to be replaced
    // The temporary file is not in the destination's folder: it cannot be renamed there.
    bool elsewhere = false;
    unsigned newMode = 0666;
    bool isPrivate = false;
    bool committed = false;
    bool flushed = false; // by flushBeforeCommit(), for the commit that follows
    OutputBackend files;
};

namespace {

// How long a copy into an existing file waits for another's lock on it.
constexpr std::chrono::seconds kLockWait{ 5 };

QString reasonFor(const Failure &failure)
{
    switch (failure.kind) {
    case Failure::Kind::System:
        return systemReason(failure.error);
    case Failure::Kind::AnothersLink:
        return QStringLiteral("это символическая ссылка другого пользователя в общей папке; "
                              "система по таким ссылкам не переходит");
    case Failure::Kind::AnothersFile:
        return QStringLiteral("это файл другого пользователя в общей папке; "
                              "система не даёт писать в такие файлы");
    case Failure::Kind::AnothersPipe:
        return QStringLiteral("это именованный канал другого пользователя в общей папке; "
                              "система не даёт писать в такие каналы");
    case Failure::Kind::NameSwapped:
        return QStringLiteral("его имя подменили символической ссылкой, пока оно проверялось");
    case Failure::Kind::Words:
    case Failure::Kind::None:
    case Failure::Kind::Cancelled:
        break;
    }
    return failure.words;
}

} // namespace

OutputFile::OutputFile(const QString &path)
    : m_path(path)
    , d(std::make_unique<State>())
{
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::setNewFileMode(unsigned mode)
{
    d->newMode = mode & 0777;
}

void OutputFile::useWriteBackHelper()
{
    d->files.useWriteBackHelper();
}

void OutputFile::keepPrivate()
{
    d->isPrivate = true;
    d->newMode = 0600;
}

void OutputFile::restrictNewFileMode(unsigned mode)
{
    if (d->existed)
        return;
    d->newMode &= mode;
    if (d->committed)
        d->files.restrictMode(mode);
}

// Discards what was not committed and throws what `failure` says.
void OutputFile::fail(const QString &what, const Failure &failure)
{
    discard();
    if (failure.kind == Failure::Kind::Cancelled)
        throw Cancelled();
    throw Error(fileMessage(what, m_path, reasonFor(failure)));
}

void OutputFile::check(const QString &what, const Failure &failure)
{
    if (failure)
        fail(what, failure);
}

void OutputFile::open(const QString &what)
{
    if (m_path.isEmpty())
        throw Error(QStringLiteral("Не указан файл результата"));
    discard();
    State &s = *d;
    OutputBackend::Found found = OutputBackend::Found::Nothing;
    check(what, s.files.resolve(m_path, found));
    if (found == OutputBackend::Found::File)
        check(what, s.files.openExisting(found));
    s.existed = found != OutputBackend::Found::Nothing;
    if (found == OutputBackend::Found::Stream)
        s.kind = State::Kind::Through;
    else
        createTemporary(what);
}

void OutputFile::createTemporary(const QString &what)
{
    State &s = *d;
    Failure failure = s.files.createTemporary();
    if (failure.denied && s.existed) {
        // A writable file in a folder that is not: the result is copied into it.
        s.elsewhere = true;
        const QString temporary = QDir::tempPath();
        failure = s.files.createTemporary(temporary);
        if (failure)
            fail(what,
                Failure::because(
                    QStringLiteral("в его папке нельзя создать временный файл, а во "
                                   "временной папке «%1» тоже: %2")
                        .arg(QDir::toNativeSeparators(temporary), reasonFor(failure))));
    }
    check(what, failure);
}

QIODevice &OutputFile::device()
{
    return d->files.device();
}

qint64 OutputFile::size() const
{
    return d->files.size();
}

void OutputFile::cutBack(qint64 size)
{
    if (d->kind != State::Kind::Through)
        d->files.cutBack(size);
}

void OutputFile::sync(const QString &what)
{
    if (const Failure failure = d->files.flush(d->kind == State::Kind::Through)) {
        if (failure.kind == Failure::Kind::Cancelled)
            throw Cancelled();
        throw Error(fileMessage(what, m_path, reasonFor(failure)));
    }
}

void OutputFile::startFlush()
{
    if (d->kind != State::Kind::Through)
        d->files.startFlush();
}

void OutputFile::commit(const QString &what)
{
    commitWith(what, nullptr);
}

void OutputFile::commit(const QString &what, FolderFlushes &later)
{
    commitWith(what, &later);
}

void OutputFile::flushBeforeCommit(const QString &what)
{
    State &s = *d;
    if (s.committed)
        return;
    check(what, s.files.flush(s.kind == State::Kind::Through));
    s.flushed = true;
}

void OutputFile::commitWith(const QString &what, FolderFlushes *later)
{
    State &s = *d;
    if (s.committed)
        return;
    if (!std::exchange(s.flushed, false))
        check(what, s.files.flush(s.kind == State::Kind::Through));
    // After the flush, so that a signal during the last block or the flush counts too.
    if (cancelRequested())
        fail(what, Failure::of(Failure::Kind::Cancelled));
    if (s.kind != State::Kind::Through) {
        // A result is not put into a folder moved away during the pass, nor into another that
        // took its name, whether by a rename or by a copy into the file that moved with it.
        if (!s.files.folderStillInPlace())
            fail(what,
                Failure::because(
                    QStringLiteral("его папку переместили или удалили, пока он записывался")));
        chooseReplaceOrInPlace(what);
        if (s.kind == State::Kind::Replace)
            replaceDestination(what, later);
        else
            copyIntoDestination(what);
    }
    s.files.finishCommit();
    s.committed = true;
}

// Chosen on the existing file as it is at the end of the pass: a link added meanwhile counts.
void OutputFile::chooseReplaceOrInPlace(const QString &what)
{
    State &s = *d;
    if (!s.existed) {
        check(what, s.files.giveNewFileMode(s.newMode, s.isPrivate));
        return;
    }
    unsigned links = 0;
    check(what, s.files.linksNow(links));
    const bool removed = links == 0; // by another program, meanwhile
    s.overExisting = !removed;
    if (removed && s.elsewhere)
        fail(what, Failure::because(QStringLiteral("нет такого файла или папки")));
    s.kind = removed || (links == 1 && !s.elsewhere && s.files.takeOverIdentity(s.isPrivate))
        ? State::Kind::Replace
        : State::Kind::InPlace;
}

// Two copies into one file take turns, or the file would end up mixed; a rename replaces the
// file whole and waits for nobody. Whoever may read the file may also hold a lock on it, for as
// long as they like: the wait is bounded, and then the file is refused as it is. A cancel ends
// the wait too.
void OutputFile::waitForLock(const QString &what)
{
    const QDeadlineTimer deadline(kLockWait);
    while (!d->files.tryLock()) {
        if (cancelRequested())
            fail(what, Failure::of(Failure::Kind::Cancelled));
        if (deadline.hasExpired())
            fail(what, Failure::because(QStringLiteral("файл занят другой программой")));
        QThread::msleep(20);
    }
}

void OutputFile::replaceDestination(const QString &what, FolderFlushes *later)
{
    check(what, d->files.replace(d->overExisting, later));
}

void OutputFile::copyIntoDestination(const QString &what)
{
    State &s = *d;
    waitForLock(what);
    const InPlaceResult copy = s.files.copyInPlace();
    if (copy.failure) {
        QString reason = reasonFor(copy.failure);
        if (copy.untouched)
            reason += QStringLiteral(": его прежнее содержимое негде сохранить на время "
                                     "замены, файл не изменён");
        else if (!copy.restored)
            reason += QStringLiteral(": прежнее содержимое вернуть не удалось, файл испорчен");
        fail(what, Failure::because(reason));
    }
    if (s.isPrivate)
        s.files.restrictMode(0600);
    s.files.unlock();
}

bool OutputFile::isCommitted() const
{
    return d->committed;
}

void OutputFile::discard()
{
    State &s = *d;
    if (s.committed)
        return;
    s.files.discard();
    s.existed = s.overExisting = s.flushed = false;
    s.elsewhere = false;
    s.kind = State::Kind::Replace;
}

} // namespace vanterel
