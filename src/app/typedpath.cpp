#include "typedpath.h"

#include <QDir>
#include <QFileInfo>

namespace vanterel::gui {

namespace {

QString from(const QString &folder, const QString &boxText)
{
    QString typed = withoutPastedQuotes(boxText);
    // A leading "~" or "~/" is the home folder, as a shell and the file dialog read it; "~user"
    // and a "~" further on are names like any other.
    if (typed == u"~")
        typed = QDir::homePath();
    else if (typed.startsWith(QStringLiteral("~/"))
        || typed.startsWith(QDir::toNativeSeparators(QStringLiteral("~/"))))
        typed = QDir::toNativeSeparators(QDir::homePath()) + typed.mid(1);
    if (typed.isEmpty() || QDir::isAbsolutePath(typed))
        return typed;
    return QDir::toNativeSeparators(QDir(folder).filePath(typed));
}

} // namespace

QString sourcePath(const QString &typed)
{
    return from(QDir::homePath(), typed);
}

QString pathBeside(const QString &typed, const QString &file)
{
    // `file` may be relative too: `docs/a.txt` puts `b.txt` in the home folder's `docs`.
    const QString beside = sourcePath(file);
    return from(beside.isEmpty() ? QDir::homePath() : QFileInfo(beside).absolutePath(), typed);
}

} // namespace vanterel::gui
