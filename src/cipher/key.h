#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace vanterel {

// A fresh key of `length` characters, each drawn uniformly from "0"…"8" with the operating
// system's random generator. The digit 9 is never produced.
QByteArray generateKey(int length);

// The shift (0…9) that the key gives to the byte at 1-based position `position` of a pass:
// k = (position + 1) mod N; no shift when k is 0, otherwise the value of the k-th key
// character when it is a decimal digit and 0 for any other character.
int shiftForPosition(QByteArrayView key, qint64 position);

} // namespace vanterel
