#pragma once

#include <QByteArrayView>

#include <vector>

namespace vanterel {

enum class Direction { Encrypt, Decrypt };

// The key schedule unrolled into a table of byte additions (mod 256) that repeats with the
// key's length, so that a block is transformed by one straight, vectorisable loop.
class ShiftTable {
public:
    // Throws Error for an empty key: it has no schedule.
    ShiftTable(QByteArrayView key, Direction direction);

    // Transforms `length` bytes whose first byte sits at 1-based `position` of the pass.
    // `in` and `out` may be the same buffer.
    void apply(const char *in, char *out, qsizetype length, qint64 position) const;

private:
    // Chunk processed per table sweep; the table holds one period plus one chunk.
    static constexpr qsizetype kChunk = 16 * 1024;

    qsizetype m_period = 0;
    std::vector<unsigned char> m_add;
};

} // namespace vanterel
