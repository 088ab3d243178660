/*
 * Turns what a path box holds into a path, resolving a relative one against a folder and leaving
 * an empty or absolute one alone.
 */
#include "typedpath.h"

#include <QDir>
#include <QFileInfo>

namespace vanterel::gui {

namespace {

QString from(const QString &folder, const QString &boxText)
{
    const QString typed = withoutPastedQuotes(boxText);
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
