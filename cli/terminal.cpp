#include "terminal.h"

#include <QElapsedTimer>

#include <cstdio>
#include <iostream>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#define VANTEREL_ISATTY _isatty
#define VANTEREL_FILENO _fileno
#else
#include <unistd.h>
#define VANTEREL_ISATTY isatty
#define VANTEREL_FILENO fileno
#endif

namespace vanterel::cli {

namespace {
bool g_progressShown = false;
}

void printOut(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString &line)
{
    endProgressLine();
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QByteArray readKeyFromStdin()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QByteArray(line.data(), qsizetype(line.size()));
}

ProgressHook progressLine(const QString &label, qint64 total, qint64 offset)
{
    if (!VANTEREL_ISATTY(VANTEREL_FILENO(stderr)))
        return {};
    auto timer = std::make_shared<QElapsedTimer>();
    auto shown = std::make_shared<qint64>(0); // nothing for passes shorter than that
    timer->start();
    return [label, total, offset, timer, shown](qint64 done) {
        // Five updates a second are plenty for a reader and cost nothing.
        if (timer->elapsed() - *shown < 200)
            return true;
        *shown = timer->elapsed();
        done += offset;
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        const double seconds = qMax<qint64>(timer->elapsed(), 1) / 1000.0;
        const QString text = QStringLiteral("\r%1: %2% (%3 МБ/с)")
                                 .arg(label)
                                 .arg(percent, 3)
                                 .arg(done / 1048576.0 / seconds, 0, 'f', 1);
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        g_progressShown = true;
        return true;
    };
}

void endProgressLine()
{
    if (g_progressShown) {
        std::fputs("\r\033[K", stderr);
        g_progressShown = false;
    }
}

} // namespace vanterel::cli
