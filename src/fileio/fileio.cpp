#include "fileio.h"

#include "base/error.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vanterel {

void refuseSameFile(const QString &input, const QString &output, const QString &why)
{
    if (isSameFile(input, output))
        throw Error(fileMessage(why, output, QStringLiteral("выберите другой файл")));
}

QString firstRepeatedFile(const QStringList &paths)
{
    QSet<QByteArray> seen;
    for (const QString &path : paths) {
        // The folder as the system finds it, and the name in it, for a file not there yet.
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        QByteArray entry = "name:"
            + QFile::encodeName(QDir::cleanPath(folder.isEmpty() ? info.absolutePath() : folder)
                + u'/' + info.fileName());
#ifdef Q_OS_WIN
        entry = entry.toLower(); // names differing in case are one name there
#endif
        const QByteArray file = fileIdentity(path);
        if (seen.contains(entry) || (!file.isEmpty() && seen.contains(file)))
            return path;
        seen.insert(entry);
        if (!file.isEmpty())
            seen.insert(file);
    }
    return {};
}

} // namespace vanterel
