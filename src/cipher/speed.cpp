#include "speed.h"

#include <QtGlobal>

namespace vanterel {

namespace {

QString megabytes(double bytes)
{
    return QString::number(bytes / 1e6, 'f', bytes < 1e7 ? 1 : 0) + QStringLiteral(" МБ");
}

} // namespace

QString amountText(qint64 bytes)
{
    return megabytes(double(bytes));
}

QString speedText(qint64 bytes, qint64 milliseconds)
{
    return megabytes(double(bytes) * 1000.0 / double(qMax<qint64>(milliseconds, 1)))
        + QStringLiteral("/с");
}

} // namespace vanterel
