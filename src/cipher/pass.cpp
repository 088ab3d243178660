#include "pass.h"

#include "error.h"

#include <QFileDevice>
#include <QIODevice>

#include <memory>

namespace vanterel {

QString deviceName(const QIODevice &device)
{
    if (auto *file = qobject_cast<const QFileDevice *>(&device); file && !file->fileName().isEmpty())
        return file->fileName();
    return QStringLiteral("поток данных");
}

qint64 runPass(QIODevice &source, QIODevice &destination, const ShiftTable &table,
               const PassOptions &options)
{
    const qsizetype blockSize = options.blockSize > 0 ? options.blockSize : kBlockSize;
    const bool limited = options.limit >= 0;
    qint64 done = 0;
    std::unique_ptr<char[]> buffer;

    while (!limited || done < options.limit) {
        qint64 want = blockSize;
        if (limited && options.limit - done < want)
            want = options.limit - done;
        if (!buffer)
            buffer = std::make_unique_for_overwrite<char[]>(size_t(want));

        const qint64 got = source.read(buffer.get(), want);
        if (got < 0)
            throw Error(fileMessage(QStringLiteral("Ошибка чтения файла"), deviceName(source),
                                    source.errorString()));
        if (got == 0) {
            if (limited)
                throw Error(fileMessage(QStringLiteral("Файл закончился раньше ожидаемого"),
                                        deviceName(source)));
            break;
        }

        table.apply(buffer.get(), buffer.get(), qsizetype(got), done + 1);
        if (options.tap)
            options.tap(QByteArrayView(buffer.get(), qsizetype(got)));
        if (destination.write(buffer.get(), got) != got)
            throw Error(fileMessage(QStringLiteral("Ошибка записи в файл"), deviceName(destination),
                                    destination.errorString()));
        done += got;

        if (options.progress && !options.progress(done))
            throw Cancelled();
    }
    return done;
}

} // namespace vanterel
