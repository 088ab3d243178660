#pragma once

#include <QString>

namespace vanterel {

// The speed of a pass as every progress display shows it: "12 МБ/с", with one decimal below
// 10 МБ/с (megabytes as amountText() counts them).
QString speedText(qint64 bytes, qint64 milliseconds);

} // namespace vanterel
