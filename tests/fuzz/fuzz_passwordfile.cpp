// Any file as the password file: never crashes, and the answer is the plain reading of the
// rule (first line up to CR or LF, last three characters dropped, exact compare).

#include "security/passwordfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cstdint>
#include <cstdlib>

using namespace vanterel;

namespace {

bool reference(const QByteArray &file, const QString &password)
{
    qsizetype end = 0;
    while (end < file.size() && file[end] != '\n' && file[end] != '\r')
        ++end;
    std::u32string line = QString::fromUtf8(file.first(end)).toStdU32String();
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
        if (verifyPassword(password, path) != reference(data, password))
            std::abort();
    return 0;
}
