#pragma once

#include <QString>

namespace vanterel {

// The speed of a pass as every progress display shows it: "12 МБ/с", with one decimal below
// 10 МБ/с. A megabyte is 10^6 bytes, as everywhere the program counts them for people.
QString speedText(qint64 bytes, qint64 milliseconds);

} // namespace vanterel
