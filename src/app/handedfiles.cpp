/*
 * Turns the arguments of a start into files paired with the window each goes to, and collects a
 * message for each one refused. The program's name is looked at once: if it asks for a window,
 * that holds for every argument, otherwise the ending of each path decides. A path is made full
 * first, then checked, and joins the list only if the check did not throw.
 */
#include "handedfiles.h"

#include "base/error.h"
#include "fileio/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vanterel::gui {

namespace {

const QString kRefused = QStringLiteral("Программа не может взять файл");

} // namespace

std::optional<FileWindow> windowOfProgramName(const QString &programName)
{
    QString name = QFileInfo(programName).fileName();
#ifdef Q_OS_WIN
    // "Vanterel-Encrypt.EXE" becomes "vanterel-encrypt" here; elsewhere the name must match in
    // case too.
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    name = name.toLower();
#endif
    if (name == u"vanterel-encrypt")
        return FileWindow::CryptFile;
    if (name == u"vanterel-decrypt")
        return FileWindow::UncryptFile;
    return std::nullopt;
}

FileWindow windowFor(std::optional<FileWindow> asked, const QString &path)
{
    if (asked)
        return *asked;
    const QString enc = QStringLiteral(".enc");
    const QString name = QFileInfo(path).fileName();
    // A file named just ".enc" has 4 characters, not more than 4, so it goes to Crypt file;
    // "a.ENC" goes to Uncrypt file.
    return name.size() > enc.size() && name.endsWith(enc, Qt::CaseInsensitive)
        ? FileWindow::UncryptFile
        : FileWindow::CryptFile;
}

void checkHandedFile(const QString &path)
{
    if (path.isEmpty())
        throw Error(QStringLiteral("Программа не может взять файл с пустым именем"));
    if (!QDir::isAbsolutePath(path))
        throw Error(fileMessage(kRefused, path, QStringLiteral("это не полный путь")));
    const QFileInfo info(path);
    // Tested before the next check, which a folder would also fail, so that it gets its own
    // message. A missing path passes both and fails at the open.
    if (info.isDir())
        throw Error(fileMessage(kRefused, path, QStringLiteral("это папка, а не файл")));
    if (info.exists() && !info.isFile())
        throw Error(fileMessage(
            kRefused, path, QStringLiteral("это не обычный файл, а канал или устройство")));
    // Opened only as a test: the file closes again on return.
    QFile file(path);
    openForReading(file, SourceKind::RegularOnly, kRefused); // a missing or unreadable file
}

QList<HandedFile> handedFiles(const CommandLine &commandLine, QStringList &refusals)
{
    const std::optional<FileWindow> asked = windowOfProgramName(commandLine.programName);
    QList<HandedFile> files;
    // An empty argument stays empty, so it is refused for its empty name and not taken for the
    // current folder.
    for (const QString &argument : commandLine.arguments) {
        // Only the current folder is put in front of a relative name: "a/../b" stays as it is,
        // since through a link it may lead elsewhere than "b".
        const QString path = argument.isEmpty() || QDir::isAbsolutePath(argument)
            ? argument
            : QDir::currentPath() + QLatin1Char('/') + argument;
        // Caught for each argument, so one refusal does not stop the rest.
        try {
            checkHandedFile(path);
            files.append({ windowFor(asked, path), QDir::toNativeSeparators(path) });
        } catch (const Error &e) {
            refusals.append(e.message());
        }
    }
    return files;
}

} // namespace vanterel::gui
