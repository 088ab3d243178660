#include "speed.h"

#include "amount.h"

#include <QtGlobal>

namespace vanterel {

QString speedText(qint64 bytes, qint64 milliseconds)
{
    const double perSecond = double(bytes) * 1000.0 / double(qMax<qint64>(milliseconds, 1));
    return amountText(qRound64(perSecond)) + QStringLiteral("/с");
}

} // namespace vanterel
