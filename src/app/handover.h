#pragma once

#include "app/handedfiles.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace vanterel::gui {

// One running program per user and session: a later start hands its files to the program
// already running, over a local socket that only the user can reach, and ends. What travels
// is the list of files and their windows, nothing else, and the running program checks each
// file again as it takes it.

// Where the running program listens, and the lock that makes two starts at once agree on which
// of them runs. Nothing when the system offers no place private to the user: the program then
// runs on its own.
struct HandOverPlace {
    QString serverName; // for QLocalServer and QLocalSocket
    QString lockPath;
    // The socket lies in a folder that only the user can reach (checked as the place was
    // found), so it needs no access rules of its own: the toolkit's make and remove a folder
    // at every start, which on a busy disk may take longer than the rest of the start.
    bool inPrivateFolder = false;
};
std::optional<HandOverPlace> handOverPlace();

// Held by one start at a time while it decides whether to hand over or to run, and let go
// when destroyed; nothing when another start holds it for longer than `waitMs`, or where the
// lock cannot be had at all. What a lock file is and how it is held is each system's own.
class HandOverLock {
public:
    virtual ~HandOverLock() = default;
};
std::unique_ptr<HandOverLock> lockHandOver(const QString &lockPath, int waitMs);

// The message a later start sends. Limited in size, so that whatever reaches the socket costs
// the running program bounded memory and time: the whole message, each path in it (bytes of
// UTF-8, longer than any system allows), and the time a start has to send it.
inline constexpr qsizetype kMaxHandOverMessage = 1 << 20;
inline constexpr qsizetype kMaxHandOverPath = 64 * 1024;
inline constexpr int kHandOverSenderMs = 5000;
QByteArray handOverMessage(const QList<HandedFile> &files);
// The files of a whole message; nothing when it is not one. Every path must be in full.
std::optional<QList<HandedFile>> readHandOverMessage(const QByteArray &message);

// The program that runs: it listens for later starts and hands on what they send.
class RunningProgram : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QList<HandedFile> &)>;
    // Listening already on `server`.
    RunningProgram(std::unique_ptr<QLocalServer> server, Receiver receive);
    // Listening at `place` once listen() is called, the start's `lock` held until then: a later
    // start waits for it rather than running beside it.
    RunningProgram(
        const HandOverPlace &place, std::unique_ptr<HandOverLock> lock, Receiver receive);
    ~RunningProgram() override;

    // Listens, and lets go of the lock; false when it cannot, and the program then runs alone.
    bool listen();

private:
    void takeConnection();

    std::unique_ptr<QLocalServer> m_server;
    std::optional<HandOverPlace> m_place; // until it listens
    std::unique_ptr<HandOverLock> m_lock;
    Receiver m_receive;
};

// What a start does: when a program runs already in this session, hands it `files` and returns
// nothing (that start then ends, even with no files: the running window comes to the front);
// otherwise becomes the running program, `receive` hearing what later starts hand over. Throws
// Error when a running program was found but did not take the files.
struct StartRole {
    bool handedOver = false;
    std::unique_ptr<RunningProgram> running; // null when handed over, or with no private place
};
// With `listenLater`, the running program listens once its listen() is called: making the
// socket is a change on the disk, which a disk busy with others' writes may make the start wait
// for before its window is drawn.
StartRole handOverOrRun(const QList<HandedFile> &files, RunningProgram::Receiver receive,
    const std::optional<HandOverPlace> &place = handOverPlace(), bool listenLater = false);

// How a start found the place where the running program listens.
enum class RunningProgramFound {
    Connected, // `socket` is connected to this user's running program
    NoneListens, // nobody listens: this start may become the running program
    Unsafe, // another user's program holds the place, or it cannot be reached: run alone
};
// Connects `socket` to the program listening at `serverName` when it runs as this user, and
// lets it bring its window to the front where only the program in front may give the front
// away (Windows).
RunningProgramFound connectToRunningProgram(QLocalSocket &socket, const QString &serverName);
// Whether the start at the other end of a connection the running program took runs as this
// user.
bool startedByThisUser(QLocalSocket &socket);

// What tells one session's programs from another's: the display, the working folder (which
// holds the password file) and, where the system has them, the user and the session.
QString handOverKey(const QString &sessionParts);

} // namespace vanterel::gui
