// Any file as the password file: never crashes, and the answer is the plain reading of the
// rule (first line up to CR or LF, last three characters dropped, exact compare), or an error
// for a first line that does not begin with 32 hexadecimal digits.

#include "base/error.h"
#include "security/passwordfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdint>
#include <cstdlib>

using namespace vanterel;

namespace {

QString firstLine(const QByteArray &file)
{
    qsizetype end = 0;
    while (end < file.size() && file[end] != '\n' && file[end] != '\r')
        ++end;
    return QString::fromUtf8(file.first(end));
}

bool damaged(const QByteArray &file)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{32}"));
    return !digest.match(firstLine(file)).hasMatch();
}

bool reference(const QByteArray &file, const QString &password)
{
    std::u32string line = firstLine(file).toStdU32String();
    if (line.size() >= 3)
        line.resize(line.size() - 3);
    return line == passwordDigest(password).toStdU32String();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    static const QString path = QDir::temp().filePath(
        QStringLiteral("fuzz-md5-%1").arg(QCoreApplication::applicationPid()));
    // The file goes with each input, so that a run leaves nothing behind.
    const auto removeFile = qScopeGuard([] { QFile::remove(path); });
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return 0;
    }
    for (const QString &password :
        { QStringLiteral("1234"), QString(), QString::fromUtf8(data.left(8)) })
        try {
            // Only a file that holds a digest may give an answer, and then the rule's one.
            const bool accepted = verifyPassword(password, path);
            if (damaged(data) || accepted != reference(data, password))
                std::abort();
        } catch (const Error &) {
            if (!damaged(data))
                std::abort();
        }
    return 0;
}
