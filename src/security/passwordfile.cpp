#include "passwordfile.h"

#include "base/error.h"
#include "fileio/fileio.h"
#include "fileio/outputfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <random>

namespace vanterel {

namespace {

// A line that can match holds 35 characters, at most 4 bytes each in UTF-8; reading more
// than this can never change the answer.
constexpr qint64 kLongestUsefulLine = 35 * 4 + 1;

// The password file's full path: the default one is relative to the working folder, which a
// message naming only «md5» would leave the user to guess.
QString fullPath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString readFirstLine(const QString &path)
{
    QFile file(fullPath(path));
    // A named pipe here would keep the window waiting for a writer.
    openForReading(file, SourceKind::RegularOnly, QStringLiteral("Не удалось открыть файл пароля"));
    const QByteArray head = file.read(kLongestUsefulLine);
    if (head.isNull() && file.error() != QFileDevice::NoError)
        throw Error(fileMessage(QStringLiteral("Не удалось прочитать файл пароля"), file.fileName(),
            file.errorString()));
    qsizetype end = 0;
    while (end < head.size() && head[end] != '\n' && head[end] != '\r')
        ++end;
    return QString::fromUtf8(head.first(end));
}

// Whether a path that names no existing file would create the password file: the same name in
// the same folder, or a dangling link that leads there.
bool wouldCreate(const QString &path, const QString &passwordFile)
{
    QFileInfo info(fullPath(path));
    for (int links = 0; info.isSymLink() && links < 40; ++links)
        info = QFileInfo(info.symLinkTarget());
    const QFileInfo target(fullPath(passwordFile));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && info.fileName() == target.fileName()
        && folder == QFileInfo(target.absolutePath()).canonicalFilePath();
}

// Whether a first line can hold a digest at all: 32 hexadecimal digits first. Any other
// (an empty file left by an interrupted copy, a cut or foreign one) would refuse every
// password without a word, the installation's too.
bool holdsDigest(const QString &line)
{
    if (line.size() < 32)
        return false;
    const auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    return std::all_of(line.begin(), line.begin() + 32, hex);
}

// Set once, by the program's start, before any window is shown.
QString g_checkedPasswordFile;

} // namespace

QString checkedPasswordFile()
{
    return g_checkedPasswordFile.isEmpty() ? QString::fromLatin1(kPasswordFileName)
                                           : g_checkedPasswordFile;
}

void setCheckedPasswordFile(const QString &path)
{
    g_checkedPasswordFile = path;
}

QString passwordDigest(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool verifyPassword(const QString &password, const QString &path)
{
    const QString typed = passwordDigest(password);
    const QString line = readFirstLine(path);
    if (!holdsDigest(line))
        throw Error(fileMessage(QStringLiteral("Файл пароля повреждён"), fullPath(path),
            QStringLiteral("в нём нет сводки пароля (32 шестнадцатеричные цифры в начале "
                           "первой строки), и ни один пароль к нему не подойдёт. Чтобы вернуть "
                           "пароль по умолчанию, удалите этот файл и запустите программу снова")));
    std::u32string stored = line.toStdU32String();
    if (stored.size() >= 3)
        stored.resize(stored.size() - 3);
    return stored == typed.toStdU32String();
}

void writePasswordFile(const QString &password, const QString &path)
{
    std::uniform_int_distribution<int> letter(0, 25);
    QRandomGenerator &generator = *QRandomGenerator::system();
    QByteArray content = passwordDigest(password).toLatin1();
    for (int i = 0; i < 3; ++i)
        content.append(char('a' + letter(generator)));

    const QString what = QStringLiteral("Не удалось записать файл пароля");
    const QString full = fullPath(path);
    OutputFile file(full);
    file.keepPrivate();
    file.open(what);
    if (file.device().write(content) != content.size())
        throw Error(fileMessage(what, full, file.device().errorString()));
    file.commit(what);
}

void refusePasswordFile(const QString &path, const QString &passwordFile)
{
    if (path.isEmpty())
        return;
    const bool exists = QFileInfo::exists(path);
    if ((exists && isSameFile(path, passwordFile)) || (!exists && wouldCreate(path, passwordFile)))
        throw Error(fileMessage(QStringLiteral("Нельзя записать в файл"), fullPath(path),
            QStringLiteral("это файл пароля программы")));
}

} // namespace vanterel
