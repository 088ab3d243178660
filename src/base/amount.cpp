/*
 * Formats byte counts; the unrounded value chooses the precision, so 9960000 gives "10.0 МБ".
 */
#include "amount.h"

namespace vanterel {

QString amountText(qint64 bytes)
{
    const double value = double(bytes);
    return QString::number(value / 1e6, 'f', value < 1e7 ? 1 : 0) + QStringLiteral(" МБ");
}

} // namespace vanterel
