// decrypt ∘ encrypt = identity for any key and data, in any block size, and the block pass
// gives exactly the bytes of the byte-by-byte rule.

#include "cipher/key.h"
#include "cipher/pass.h"
#include "cipher/shifttable.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace vanterel;

namespace {

QByteArray pass(const QByteArray &data, const ShiftTable &table, qsizetype blockSize)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PassOptions options;
    options.blockSize = blockSize;
    if (runPass(in, out, table, options) != data.size())
        std::abort();
    return out.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 3)
        return 0;
    // The first byte picks a key length of 1…64, the second a block size of 1…9436, then come the
    // key and the data. A first byte of 70 gives 1 + 70 % 64 = 7.
    const int keyLength = 1 + bytes[0] % 64;
    const qsizetype blockSize = 1 + bytes[1] * 37;
    // An input of exactly this size passes: its data is empty, and both passes must then return 0.
    if (size < size_t(2 + keyLength))
        return 0;
    const QByteArray key(reinterpret_cast<const char *>(bytes + 2), keyLength);
    const QByteArray data(
        reinterpret_cast<const char *>(bytes + 2 + keyLength), qsizetype(size) - 2 - keyLength);

    const QByteArray encrypted = pass(data, ShiftTable(key, Direction::Encrypt), blockSize);
    // Positions count from 1 over the whole data. With blocks of 38 bytes, data[38] opens the
    // second block yet must take position 39, so a block boundary may not restart the key.
    for (qsizetype i = 0; i < data.size(); ++i)
        if (quint8(encrypted[i]) != quint8((quint8(data[i]) + shiftForPosition(key, i + 1)) & 0xFF))
            std::abort();
    if (pass(encrypted, ShiftTable(key, Direction::Decrypt), blockSize) != data)
        std::abort();
    return 0;
}
