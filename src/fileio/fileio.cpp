#include "fileio.h"

#include "base/error.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vanterel {

namespace {

std::mutex noticeLock;
std::function<void(const QString &)> restoredNotice;

} // namespace

void setRestoredNotice(std::function<void(const QString &message)> notice)
{
    const std::lock_guard lock(noticeLock);
    restoredNotice = std::move(notice);
}

void tellRestored(const QString &path)
{
    const std::lock_guard lock(noticeLock);
    if (restoredNotice)
        restoredNotice(fileMessage(QStringLiteral("Восстановлен файл"), path,
            QStringLiteral("копирование результата в него прервалось (отключением питания или "
                           "остановкой программы), и в нём снова его прежнее содержимое")));
}

void refuseSameFile(const QString &input, const QString &output, const QString &why)
{
    if (isSameFile(input, output))
        throw Error(fileMessage(why, output, QStringLiteral("выберите другой файл")));
}

QString firstRepeatedFile(const QStringList &paths)
{
    // Each path's place and, for a file that is there, the file's identity, kept as hashes in
    // one sorted list: a hundred thousand names take some megabytes less than a set of the
    // identities would. Paths whose hashes meet are compared by their identities again.
    struct Seen {
        size_t hash;
        qsizetype index;
        bool isFile;
    };
    const auto identity = [&paths](const Seen &s) {
        return s.isFile ? fileIdentity(paths[s.index]) : placeIdentity(paths[s.index]);
    };
    std::vector<Seen> seen;
    seen.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        seen.push_back({ qHash(placeIdentity(paths[i])), i, false });
        if (const QByteArray file = fileIdentity(paths[i]); !file.isEmpty())
            seen.push_back({ qHash(file), i, true });
    }
    std::sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    qsizetype first = -1; // the earliest path that repeats one before it
    for (size_t from = 0; from < seen.size();) {
        size_t to = from + 1;
        while (to < seen.size() && seen[to].hash == seen[from].hash)
            ++to;
        for (size_t a = from; a < to; ++a)
            for (size_t b = a + 1; b < to; ++b)
                if (seen[a].index != seen[b].index && seen[a].isFile == seen[b].isFile
                    && (first < 0 || seen[b].index < first)
                    && identity(seen[a]) == identity(seen[b]))
                    first = seen[b].index;
        from = to;
    }
    return first < 0 ? QString() : paths[first];
}

} // namespace vanterel
