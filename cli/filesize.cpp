/*
 * Sizes regular files through QFileInfo, following links; a missing path gives kUnknownSize.
 */
#include "filesize.h"

#include <QFileInfo>

namespace vanterel::cli {

qint64 knownSize(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : kUnknownSize;
}

} // namespace vanterel::cli
