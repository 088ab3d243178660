#include "shifttable.h"

#include "base/error.h"
#include "key.h"

namespace vanterel {

ShiftTable::ShiftTable(QByteArrayView key, Direction direction)
    : m_period(key.size())
{
    if (key.isEmpty())
        throw Error(QStringLiteral("Ключ не задан: введите ключ расшифровки"));
    // A sweep starts below m_period and reads at most kChunk entries, so it never runs past the
    // end.
    m_add.resize(size_t(m_period + kChunk));
    for (size_t i = 0; i < m_add.size(); ++i) {
        // Entry i serves every position p with (p - 1) mod N == i mod N.
        const int shift = shiftForPosition(key, qint64(i % size_t(m_period)) + 1);
        // Adding 256 - shift undoes shift: for 3 the entry is 253, and 3 + 253 wraps to 0.
        m_add[i]
            = static_cast<unsigned char>(direction == Direction::Encrypt ? shift : 256 - shift);
    }
}

void ShiftTable::apply(const char *in, char *out, qsizetype length, qint64 position) const
{
    auto *src = reinterpret_cast<const unsigned char *>(in);
    auto *dst = reinterpret_cast<unsigned char *>(out);
    qsizetype phase = qsizetype((position - 1) % m_period);
    while (length > 0) {
        const qsizetype n = length < kChunk ? length : kChunk;
        const unsigned char *add = m_add.data() + phase;
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = static_cast<unsigned char>(src[i] + add[i]);
        src += n;
        dst += n;
        length -= n;
        phase = (phase + n) % m_period;
    }
}

} // namespace vanterel
