#include "handover.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

// windows.h first: sddl.h needs its definitions.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <memory>

namespace vanterel::gui {

namespace {

constexpr int kConnectMs = 2000;

// The toolkit's lock file, which tells the lock of a start that ended from a live one by the
// process it names.
class ToolkitLock : public HandOverLock {
public:
    explicit ToolkitLock(const QString &path)
        : file(path)
    {
    }
    QLockFile file;
};

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The user a process runs as, as the bytes of its security identifier; empty when the process
// cannot be asked (it is gone, or it is another user's that this one may not look into).
QByteArray userOfProcess(DWORD processId)
{
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &token))
        return {};
    const OwnedHandle ownedToken(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), Qt::Uninitialized);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER *>(buffer.constData())->User.Sid;
    if (!IsValidSid(sid))
        return {};
    return QByteArray(static_cast<const char *>(sid), qsizetype(GetLengthSid(sid)));
}

const QByteArray &thisUser()
{
    static const QByteArray user = userOfProcess(GetCurrentProcessId());
    return user;
}

bool runsAsThisUser(DWORD processId)
{
    return !thisUser().isEmpty() && userOfProcess(processId) == thisUser();
}

// The user's security identifier as text ("S-1-5-21-…").
QString thisUserText()
{
    const QByteArray &user = thisUser();
    LPWSTR text = nullptr;
    if (user.isEmpty() || !ConvertSidToStringSidW(const_cast<char *>(user.constData()), &text)
        || !text)
        return {};
    const QString result = QString::fromWCharArray(text);
    LocalFree(text);
    return result;
}

} // namespace

std::unique_ptr<HandOverLock> lockHandOver(const QString &lockPath, int waitMs)
{
    auto lock = std::make_unique<ToolkitLock>(lockPath);
    if (!lock->file.tryLock(waitMs))
        return nullptr;
    return lock;
}

std::optional<HandOverPlace> handOverPlace()
{
    // A named pipe, which the toolkit makes open to the user alone; its name tells users and
    // sessions apart, and the lock sits in the user's own temporary folder. The pipe's name is
    // one place for every user of the machine, so either end checks whose program is at the
    // other (connectToRunningProgram, startedByThisUser).
    const QString user = thisUserText();
    DWORD session = 0;
    if (user.isEmpty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return std::nullopt;
    const QString name
        = QStringLiteral("vanterel-") + handOverKey(user + QChar(0) + QString::number(session));
    // A pipe's name is in no folder: the toolkit gives the pipe the user's access alone.
    return HandOverPlace{ name,
        QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock"), false };
}

RunningProgramFound connectToRunningProgram(QLocalSocket &socket, const QString &serverName)
{
    const std::wstring pipe = QString(QStringLiteral("\\\\.\\pipe\\") + serverName).toStdWString();
    // Opened for identification only: whoever listens may learn who connects but cannot act
    // as this user.
    const DWORD flags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    const QDeadlineTimer deadline(kConnectMs);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (;;) {
        handle = CreateFileW(
            pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return RunningProgramFound::NoneListens;
        // Every instance busy with another start: wait for one, for a while.
        if (error != ERROR_PIPE_BUSY || deadline.hasExpired()
            || !WaitNamedPipeW(pipe.c_str(), DWORD(qMax<qint64>(1, deadline.remainingTime()))))
            return RunningProgramFound::Unsafe;
    }
    OwnedHandle owned(handle);
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(handle, &server) || !runsAsThisUser(server))
        return RunningProgramFound::Unsafe; // not a word to a program of another user
    if (!socket.setSocketDescriptor(
            qintptr(owned.release()), QLocalSocket::ConnectedState, QIODevice::ReadWrite))
        return RunningProgramFound::Unsafe;
    // Only the program in front may give the front to another; this start is, for a moment.
    AllowSetForegroundWindow(server);
    return RunningProgramFound::Connected;
}

bool startedByThisUser(QLocalSocket &socket)
{
    ULONG client = 0;
    return GetNamedPipeClientProcessId(HANDLE(socket.socketDescriptor()), &client)
        && runsAsThisUser(client);
}

} // namespace vanterel::gui
