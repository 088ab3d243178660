#pragma once

#include <QString>

namespace vanterel {

// An amount of data as every progress display shows it: "12 МБ", with one decimal below
// 10 МБ. A megabyte is 10^6 bytes, as everywhere the program counts them for people.
QString amountText(qint64 bytes);

} // namespace vanterel
