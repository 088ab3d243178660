#include "operationwindow.h"

#include "installation.h"

namespace vanterel::gui {

QString gateHint()
{
    return QStringLiteral("По умолчанию ") + QString::fromUtf8(installation::defaultPassword);
}

} // namespace vanterel::gui
