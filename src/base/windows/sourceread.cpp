#include "base/sourceread.h"

#include "base/error.h"

#include <QIODevice>

namespace vanterel {

// A console's Ctrl+C ends the program's own reads there; the toolkit reads every source.
qint64 readSource(QIODevice &source, char *data, qint64 size, const QString &what)
{
    const qint64 got = source.read(data, size);
    if (got < 0)
        throw Error(fileMessage(what, deviceName(source), source.errorString()));
    return got;
}

} // namespace vanterel
