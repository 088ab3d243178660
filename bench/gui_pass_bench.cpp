// The cost of the windows' progress strip and event draining: the same file encrypted through
// the Crypt-file window (strip shown, events drained) and through the core as the companion
// runs it (reading ahead, no hook), alternately, which goes first turning by round; medians
// of several rounds and of each round's ratio. Usage: gui_pass_bench FILE [ROUNDS]; run it
// with QT_QPA_PLATFORM=offscreen or under a display. On Linux it also shows how far the
// window's pass raises the process's resident memory above the idle window.

#include "app/dialogs.h"
#include "app/startup.h"
#include "app/unit1.h"
#include "cipher/key.h"
#include "filecrypt/filecrypt.h"
#include "filecrypt/unit7.h"
#include "security/passwordfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace vanterel;

namespace {

// A field of /proc/self/status in KiB, or -1 where there is none.
qint64 statusKib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts the process's peak resident size again from its present size.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_pass_bench FILE [ROUNDS]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir(QFileInfo(source).absolutePath() + QStringLiteral("/bench-XXXXXX"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir::setCurrent(dir.path());
    writePasswordFile(QStringLiteral("1234"));
    gui::setUpApplication();
    gui::answerDialogsInAdvance(
        [](const QString &m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    gui::createWindows();
    Form7->show();
    Form7->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("1234"));
    Form7->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    // Keys of the same length on both sides, as the companion's bench uses.
    Form7->findChild<QLineEdit *>(QStringLiteral("Edit3"))->setText(QStringLiteral("200"));
    Form7->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(source);
    Form7->findChild<QLineEdit *>(QStringLiteral("Edit4"))->setText(out);
    auto *start = Form7->findChild<QPushButton *>(QStringLiteral("Button3"));
    auto *again = Form7->findChild<QPushButton *>(QStringLiteral("Button4"));

    QList<double> window, core;
    qint64 growth = -1; // KiB, the most any of the window's passes added
    qint64 idleSize = -1;
    QList<double> ratios; // each round's window pass over its core pass
    const auto windowPass = [&] {
        QFile::remove(out);
        const qint64 idle = statusKib("VmRSS");
        idleSize = qMax(idleSize, idle);
        const bool peakReset = resetPeak();
        QElapsedTimer t;
        t.start();
        start->click();
        window.append(double(t.elapsed()) / 1000.0);
        if (peakReset && idle >= 0)
            growth = qMax(growth, statusKib("VmHWM") - idle);
        again->click();
    };
    const auto corePass = [&] {
        QFile::remove(out);
        QElapsedTimer t;
        t.start();
        FileTransform job(source, out);
        job.setReadAhead(true);
        job.open();
        job.run(ShiftTable(generateKey(200), Direction::Encrypt));
        core.append(double(t.elapsed()) / 1000.0);
    };
    // Which goes first turns by round, so that neither always finds the disk busy with the
    // other's last write-back.
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            windowPass();
            corePass();
        } else {
            corePass();
            windowPass();
        }
        ratios.append(window.last() / core.last());
    }
    const auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double w = median(window), c = median(core);
    const double mb = double(QFileInfo(source).size()) / 1e6;
    std::printf("%d rounds, medians\n", rounds);
    std::printf("window, strip shown:     %.2f s (%.0f MB/s)\n", w, mb / w);
    std::printf("core, as the companion:  %.2f s (%.0f MB/s)\n", c, mb / c);
    std::printf("window / companion:      %.2f (median of each round's ratio)\n", median(ratios));
    if (growth >= 0)
        std::printf("window's pass, peak resident memory above the idle window: %.1f MiB "
                    "(the idle window: %.1f MiB)\n",
            double(growth) / 1024.0, double(idleSize) / 1024.0);
    gui::destroyWindows();
    return 0;
}
