#include "handover.h"

#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace vanterel::gui {

namespace {

constexpr int kConnectMs = 2000;

} // namespace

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
    return HandOverPlace{ name, name + QStringLiteral(".lock") };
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
