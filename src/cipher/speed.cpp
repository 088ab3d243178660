#include "speed.h"

#include <QtGlobal>

namespace vanterel {

QString speedText(qint64 bytes, qint64 milliseconds)
{
    const double perSecond = double(bytes) * 1000.0 / double(qMax<qint64>(milliseconds, 1));
    return QString::number(perSecond / 1e6, 'f', perSecond < 1e7 ? 1 : 0) + QStringLiteral(" МБ/с");
}

} // namespace vanterel
