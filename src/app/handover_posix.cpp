#include "handover.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vanterel::gui {

namespace {

constexpr int kConnectMs = 2000;

// A record lock on the lock file, which the system lets go when its holder ends, however it
// ends: nothing is written into the file, so there is nothing to flush to the disk before the
// start goes on, and no lock of a start that was killed to tell apart from a live one.
class RecordLock : public HandOverLock {
public:
    explicit RecordLock(int fd)
        : m_fd(fd)
    {
    }
    ~RecordLock() override { ::close(m_fd); }
    RecordLock(const RecordLock &) = delete;
    RecordLock &operator=(const RecordLock &) = delete;

private:
    int m_fd;
};

} // namespace

std::unique_ptr<HandOverLock> lockHandOver(const QString &lockPath, int waitMs)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;
    auto lock = std::make_unique<RecordLock>(fd);
    struct flock whole { };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const QDeadlineTimer deadline(waitMs);
    while (::fcntl(fd, F_SETLK, &whole) != 0) {
        if ((errno != EACCES && errno != EAGAIN && errno != EINTR) || deadline.hasExpired())
            return nullptr;
        QThread::msleep(10);
    }
    return lock;
}

std::optional<HandOverPlace> handOverPlace()
{
    // The user's runtime folder: the toolkit makes one private to the user where the session
    // has none. It is checked here all the same, as whoever can write to it could listen in
    // the running program's place.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    struct stat st { };
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &st) != 0
        || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return std::nullopt;
    const QString name = folder + QStringLiteral("/vanterel-")
        + handOverKey(
            qEnvironmentVariable("WAYLAND_DISPLAY") + QChar(0) + qEnvironmentVariable("DISPLAY"));
    return HandOverPlace{ name, name + QStringLiteral(".lock"), true };
}

// The socket lies in a folder that only the user can reach (checked above), so whoever
// listens or connects there is the user.
RunningProgramFound connectToRunningProgram(QLocalSocket &socket, const QString &serverName)
{
    socket.connectToServer(serverName);
    return socket.waitForConnected(kConnectMs) ? RunningProgramFound::Connected
                                               : RunningProgramFound::NoneListens;
}

bool startedByThisUser(QLocalSocket &)
{
    return true;
}

} // namespace vanterel::gui
