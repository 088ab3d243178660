// Any text as the key-length box: never crashes, the length is always 3…200 and the
// correction is "3", "200" or none; decimal texts agree with a plain reference parse.

#include "cipher/keylength.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vanterel;

namespace {

// Blanks and tabs, an optional sign, then decimal digits to the end: isDecimal says whether
// the text has that form.
long long referenceDecimal(const std::u16string &s, bool &isDecimal)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    isDecimal = i < s.size();
    long long value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9') {
            isDecimal = false;
            return 0;
        }
        value = value * 10 + (s[i] - u'0');
        if (value > 4294967296LL)
            value = 4294967296LL; // saturate: out of range either way
    }
    return negative ? -value : value;
}

void check(const QString &text)
{
    const qint32 v = toInt32OrZero(text);
    const KeyLength k = readKeyLength(text);
    if (k.value < kMinKeyLength || k.value > kMaxKeyLength)
        std::abort();
    if (k.correction && *k.correction != u"3" && *k.correction != u"200")
        std::abort();
    const bool clamped = v < kMinKeyLength || v > kMaxKeyLength;
    if (clamped != k.correction.has_value() || (!clamped && k.value != v))
        std::abort();

    bool isDecimal = false;
    const std::u16string s = text.toStdU16String();
    const long long ref = referenceDecimal(s, isDecimal);
    if (isDecimal) {
        const long long expected = (ref >= -2147483648LL && ref <= 2147483647LL) ? ref : 0;
        if (v != expected)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (size % 2 == 0)
        check(QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2)));
    return 0;
}
