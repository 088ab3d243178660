#include "fileio/mappedread.h"

namespace vanterel {

// A page that the disk cannot give raises an exception on Windows that nothing here would
// catch; the toolkit's read reports it as an error instead.
bool readMapped(QFile &, const QString &, const std::function<void(QByteArrayView)> &)
{
    return false;
}

} // namespace vanterel
