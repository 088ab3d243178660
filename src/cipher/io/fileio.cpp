#include "fileio.h"

#include "cipher/error.h"

namespace vanterel {

void refuseSameFile(const QString &input, const QString &output, const QString &why)
{
    if (isSameFile(input, output))
        throw Error(fileMessage(why, output, QStringLiteral("выберите другой файл")));
}

} // namespace vanterel
