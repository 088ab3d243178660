#include "handover.h"

#include <QDir>

#include <windows.h>

namespace vanterel::gui {

std::optional<HandOverPlace> handOverPlace()
{
    // A named pipe, which the toolkit opens to the user alone; its name tells users and
    // sessions apart, and the lock sits in the user's own temporary folder.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const QString name = QStringLiteral("vanterel-")
        + handOverKey(qEnvironmentVariable("USERDOMAIN") + QChar(0)
            + qEnvironmentVariable("USERNAME") + QChar(0) + QString::number(session));
    return HandOverPlace{ name,
        QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock") };
}

void allowRunningProgramToComeForward()
{
    // Only the program in front may give the front to another; this start is, for a moment.
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace vanterel::gui
