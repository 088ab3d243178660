/*
 * Turns the text of the key-length box into a usable length in two steps: a strict conversion that
 * answers 0 for whatever it cannot read, then a clamp that lifts such a 0 to the minimum.
 */
#include "keylength.h"

#include <limits>

namespace vanterel {

namespace {

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // Above every base, so the caller's `d >= base` test rejects the character.
    return 99;
}

} // namespace

qint32 toInt32OrZero(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    if (i < n) {
        const QStringView rest = text.mid(i);
        // Lower case only: "0X10" stays decimal and converts to 0 at the 'X'.
        if (rest.startsWith(u"0x")) {
            base = 16;
            i += 2;
        } else if (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X') {
            base = 16;
            ++i;
        } else if (rest[0] == u'%') {
            base = 2;
            ++i;
        } else if (rest[0] == u'&') {
            base = 8;
            ++i;
        }
    }
    // Also reached by a lone sign or prefix, such as "-" or "$".
    if (i == n)
        return 0; // no digits at all

    // Accumulate the magnitude; one past INT32_MAX is allowed for the negative minimum.
    const qint64 limit = qint64(std::numeric_limits<qint32>::max()) + (negative ? 1 : 0);
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i]);
        if (d >= base)
            return 0;
        magnitude = magnitude * base + d;
        // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > limit)
            return 0;
    }
    return qint32(negative ? -magnitude : magnitude);
}

KeyLength readKeyLength(QStringView text)
{
    KeyLength result;
    qint32 value = toInt32OrZero(text);
    // "$1F4" is 500 and becomes 200; "abc" converts to 0 and becomes 3. In range, `correction`
    // stays unset.
    if (value > kMaxKeyLength) {
        value = kMaxKeyLength;
        result.correction = QString::number(kMaxKeyLength);
    }
    if (value < kMinKeyLength) {
        value = kMinKeyLength;
        result.correction = QString::number(kMinKeyLength);
    }
    result.value = value;
    return result;
}

} // namespace vanterel
