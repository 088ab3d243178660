#include "fileio.h"

#include "base/error.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>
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

qsizetype firstRepeatedFile(qsizetype count, const std::function<QString(qsizetype)> &path)
{
    // Each path's place and, for a file that is there, the file's identity, kept as short
    // hashes in one sorted list: a hundred thousand names take a megabyte or two rather than
    // the tens that a set of the identities would. Paths whose hashes meet are compared by
    // their identities again.
    struct Seen {
        quint32 hash;
        quint32 entry; // the path's index twice, plus 1 for the file's identity
        qsizetype index() const { return entry / 2; }
        bool isFile() const { return entry % 2 == 1; }
    };
    if (count > qsizetype(std::numeric_limits<qint32>::max()))
        throw std::length_error("too many paths to compare");
    const auto identity = [&path](const Seen &s) {
        const QString p = path(s.index());
        return s.isFile() ? fileIdentity(p) : placeIdentity(p);
    };
    std::vector<Seen> seen;
    seen.reserve(size_t(count) * 2); // pages that are never written take no memory
    for (qsizetype i = 0; i < count; ++i) {
        const QString p = path(i);
        const auto entry = quint32(i) * 2;
        seen.push_back({ quint32(qHash(placeIdentity(p))), entry });
        if (const QByteArray file = fileIdentity(p); !file.isEmpty())
            seen.push_back({ quint32(qHash(file)), entry + 1 });
    }
    std::sort(seen.begin(), seen.end(), [](const Seen &a, const Seen &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.entry < b.entry;
    });
    qsizetype first = -1; // the earliest path that repeats one before it
    const auto before = [&first](const Seen &s) { return first < 0 || s.index() < first; };
    for (size_t from = 0; from < seen.size();) {
        size_t to = from + 1;
        while (to < seen.size() && seen[to].hash == seen[from].hash)
            ++to;
        // In index order within a hash: nothing after `first` can come before it, so one name
        // given a hundred thousand times is compared as often, not that many times squared.
        for (size_t a = from; a < to && before(seen[a]); ++a)
            for (size_t b = a + 1; b < to && before(seen[b]); ++b)
                if (seen[a].index() != seen[b].index() && seen[a].isFile() == seen[b].isFile()
                    && identity(seen[a]) == identity(seen[b]))
                    first = seen[b].index();
        from = to;
    }
    return first;
}

} // namespace vanterel
