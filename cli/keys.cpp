#include "keys.h"

#include "cipher/error.h"
#include "cipher/io/fileio.h"
#include "streams.h"
#include "terminal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <exception>

namespace vanterel::cli {

QByteArray readKey(const Invocation &in)
{
    if (!in.isSet("key-file"))
        return readKeyFromStdin();
    const QString name = in.option("key-file");
    QFile input(name);
    if (name.isEmpty())
        throw Error(fileMessage(QStringLiteral("Не удалось открыть файл ключа"), name,
            QStringLiteral("имя не указано")));
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(systemMessage(QStringLiteral("Не удалось открыть файл ключа"), name, errno));
    return readKeyLine(input.handle(), name);
}

KeyOutput::KeyOutput(const Invocation &in, const QByteArray &key)
    : m_key(key)
    , m_exceptionsAtStart(std::uncaught_exceptions())
{
    if (!in.isSet("key-out"))
        return;
    const QString name = in.option("key-out");
    const QString what = QStringLiteral("Не удалось записать ключ в");
    if (name.isEmpty())
        throw Error(fileMessage(what, name, QStringLiteral("имя не указано")));
    // Created in one step with its permissions: never over an existing file or through a link.
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const int error = errno;
        const QFileInfo existing(name);
        throw Error(existing.exists() || existing.isSymLink() ? fileMessage(what, name,
                        QStringLiteral("такой файл уже есть; ключ пишется только в новый файл"))
                                                              : systemMessage(what, name, error));
    }
    try {
        writeAll(file.handle(), QByteArray(key + '\n'), what, name);
        confirmWritten(file.handle(), what, name);
    } catch (...) {
        file.close();
        QFile::remove(name);
        throw;
    }
    file.close();
    m_fileName = name; // from here on removed again when the command fails
}

KeyOutput::~KeyOutput()
{
    // The command failed: a key file it made must not outlive it, holding a key for nothing.
    if (!m_fileName.isEmpty() && std::uncaught_exceptions() > m_exceptionsAtStart)
        QFile::remove(m_fileName);
}

void KeyOutput::refuseOverwriting(const QString &output) const
{
    if (!m_fileName.isEmpty())
        refuseSameFile(
            m_fileName, output, QStringLiteral("Файл результата совпадает с файлом ключа"));
}

void KeyOutput::beforeCommit() const
{
    if (m_fileName.isEmpty())
        printKey(m_key);
}

} // namespace vanterel::cli
