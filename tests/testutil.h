#pragma once

#include "base/error.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <functional>

namespace testutil {

// Built with AddressSanitizer or ThreadSanitizer, which keep shadow memory in proportion to
// what the program touches, and run threads of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Built with the file layer's portable back end, which cannot see a file's extended
// attributes or a folder's default ACL: an existing file is then always copied into.
#ifdef VANTEREL_PORTABLE_FILEIO
constexpr bool kPortableFileLayer = true;
#else
constexpr bool kPortableFileLayer = false;
#endif

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Bytes 0…255 repeated; every byte value occurs.
inline QByteArray pattern(qsizetype size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return data;
}

// The message of the vanterel::Error that `operation` throws, or empty when it throws none
// (an Error always says what went wrong, so its message is never empty).
inline QString errorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const vanterel::Error &e) {
        return e.message();
    }
    return {};
}

// A device over a byte array whose reads or writes fail once `limit` bytes have gone through.
class FailingDevice : public QIODevice {
    Q_OBJECT
public:
    enum Fails { OnRead, OnWrite };
    FailingDevice(Fails fails, qint64 limit, QByteArray data = {})
        : m_fails(fails)
        , m_limit(limit)
        , m_data(std::move(data))
    {
    }
    const QByteArray &data() const { return m_data; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        if (m_fails == OnRead && m_pos >= m_limit) {
            setErrorString(QStringLiteral("injected read failure"));
            return -1;
        }
        qint64 n = qMin(max, qint64(m_data.size()) - m_pos);
        if (m_fails == OnRead)
            n = qMin(n, m_limit - m_pos);
        memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *in, qint64 len) override
    {
        if (m_fails == OnWrite && m_data.size() + len > m_limit) {
            setErrorString(QStringLiteral("injected write failure"));
            return -1;
        }
        m_data.append(in, len);
        return len;
    }

private:
    Fails m_fails;
    qint64 m_limit;
    QByteArray m_data;
    qint64 m_pos = 0;
};

} // namespace testutil
