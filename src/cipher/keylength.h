#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vanterel {

inline constexpr int kMinKeyLength = 3;
inline constexpr int kMaxKeyLength = 200;

// The integer conversion used for the key-length box: leading blanks and tabs, an optional
// sign, an optional base prefix ("$", "x", "X" or "0x" hexadecimal, "%" binary, "&" octal),
// then digits of that base up to the end of the text. Anything else, and any value outside
// the signed 32-bit range, converts to 0.
qint32 toInt32OrZero(QStringView text);

struct KeyLength {
    int value = kMinKeyLength;
    // The text to write back into the box when the value had to be clamped.
    std::optional<QString> correction;
};

// Reads the key-length box and clamps it to kMinKeyLength…kMaxKeyLength.
KeyLength readKeyLength(QStringView text);

} // namespace vanterel
