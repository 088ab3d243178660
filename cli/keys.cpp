#include "keys.h"

#include "base/error.h"
#include "cipher/keylength.h"
#include "fileio/fileio.h"
#include "fileio/temporarynames.h"
#include "streams.h"
#include "terminal.h"
#include "usageerror.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>

namespace vanterel::cli {

namespace {

bool digitsOnly(QStringView text)
{
    return std::all_of(
        text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// A key the program made is digits only. Anything else in the line (a blank around it, a
// letter) would decrypt into other bytes without a word, so it is refused, saying where it
// stands but never showing the key.
QByteArray digitKey(const QByteArray &key, const QString &name)
{
    const auto other
        = std::find_if(key.begin(), key.end(), [](char c) { return c < '0' || c > '9'; });
    if (other != key.end())
        throw UsageError{ fileMessage(QStringLiteral("Неверная строка ключа в"), name,
            QStringLiteral("знак %1 строки ключа — не цифра, а ключ состоит только из цифр "
                           "0…9, без пробелов и других знаков")
                .arg(other - key.begin() + 1)) };
    return key;
}

} // namespace

int requestedKeyLength(const Invocation &in)
{
    const QString text = in.option("length");
    bool converted = false;
    const int length = !text.isEmpty() && digitsOnly(text) ? text.toInt(&converted) : 0;
    if (!converted || length < kMinKeyLength || length > kMaxKeyLength)
        throw UsageError{ QStringLiteral("длина ключа «%1» невозможна: --length принимает целое "
                                         "число от %2 до %3")
                              .arg(text)
                              .arg(kMinKeyLength)
                              .arg(kMaxKeyLength) };
    return length;
}

QByteArray readKey(const Invocation &in)
{
    if (!in.isSet("key-file"))
        return digitKey(readKeyFromStdin(), standardInputName());
    const QString name = in.option("key-file");
    QFile input(name);
    if (name.isEmpty())
        throw Error(fileMessage(QStringLiteral("Не удалось открыть файл ключа"), name,
            QStringLiteral("имя не указано")));
    // A folder is named as such; a pipe's writer is waited for until a signal cancels.
    openForReading(input, SourceKind::Any, QStringLiteral("Не удалось открыть файл ключа"));
    return digitKey(readKeyLine(input.handle(), name), name);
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
        const QFileInfo existing(name);
        throw Error(existing.exists() || existing.isSymLink()
                ? fileMessage(what, name,
                    QStringLiteral("такой файл уже есть; ключ пишется только в новый файл. "
                                   "Это может быть ключ незаконченного прохода (прерванного, "
                                   "например, отключением питания), чей результат так и не "
                                   "был сохранён"))
                : fileMessage(what, name, file.errorString()));
    }
    try {
        writeAll(file.handle(), QByteArray(key + '\n'), what, name);
        confirmWritten(file.handle(), what, name);
        // Its name too, before any output can be committed: else a power cut could leave the
        // output with no key.
        if (const int error = syncFolderOf(name))
            throw Error(systemMessage(what, name, error));
    } catch (...) {
        file.close();
        QFile::remove(name);
        throw;
    }
    file.close();
    m_fileName = name; // from here on removed again when the command fails
    // and by a second signal that ends the program before the output is committed
    m_uncommitted = TemporaryNames::remember(QFile::encodeName(name));
}

KeyOutput::~KeyOutput()
{
    TemporaryNames::forget(m_uncommitted);
    // The command failed: a key file it made must not outlive it, holding a key for nothing.
    if (!m_fileName.isEmpty() && std::uncaught_exceptions() > m_exceptionsAtStart)
        QFile::remove(m_fileName);
}

void KeyOutput::refuseOverwriting(const QString &output) const
{
    if (!m_fileName.isEmpty())
        refuseSameFile(
            m_fileName, output, QStringLiteral("Файл результата совпадает с файлом ключа"));
    else // the key would be printed into the file that the commit then replaces
        refuseSameFile(QStringLiteral("/dev/stdout"), output,
            QStringLiteral("Стандартный вывод, куда печатается ключ, — это файл результата"));
}

void KeyOutput::refuseReading(const QString &source) const
{
    if (!m_fileName.isEmpty())
        refuseSameFile(
            m_fileName, source, QStringLiteral("Исходный файл совпадает с файлом ключа"));
    else
        refuseSameFile(QStringLiteral("/dev/stdout"), source,
            QStringLiteral("Стандартный вывод, куда печатается ключ, — это исходный файл"));
}

void KeyOutput::beforeCommit() const
{
    if (m_fileName.isEmpty())
        printKey(m_key);
    // From here on the output may be committed at any moment: the key stays whatever comes.
    TemporaryNames::forget(std::exchange(m_uncommitted, -1));
}

} // namespace vanterel::cli
