/*
 * Draws the digits of a new key and finds which of a key's digits shifts the byte at a given
 * position.
 */
#include "key.h"

#include <QRandomGenerator>

#include <random>

namespace vanterel {

QByteArray generateKey(int length)
{
    // uniform_int_distribution rejects out-of-range draws, so no digit is favoured.
    std::uniform_int_distribution<int> digit(0, 8);
    QRandomGenerator &generator = *QRandomGenerator::system();
    QByteArray key(length, Qt::Uninitialized);
    for (char &c : key)
        c = char('0' + digit(generator));
    return key;
}

int shiftForPosition(QByteArrayView key, qint64 position)
{
    const qint64 n = key.size();
    if (n == 0)
        return 0;
    // For three digits, positions 1 to 4 give k = 2, 0, 1, 2; k stays below n, so the last
    // character is never used.
    const qint64 k = (position + 1) % n;
    if (k == 0)
        return 0;
    const char c = key[k - 1];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

} // namespace vanterel
