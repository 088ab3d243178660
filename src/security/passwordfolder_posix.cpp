#include "passwordfolder.h"

#include <QDir>

namespace vanterel {

// The launcher (vanterel-start) makes the per-user folder, puts the default password file
// there and starts the program in it.
PasswordFolder preparePasswordFolder(const QString &, const QString &)
{
    return { QDir::currentPath(), {}, {} };
}

QString userDataFolder()
{
    return QDir::currentPath();
}

} // namespace vanterel
