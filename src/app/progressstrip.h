#pragma once

#include "cipher/pass.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QToolButton;

namespace vanterel::gui {

// A strip shown in an operation window while a pass or a scan runs: a progress bar with the
// percentage, the speed and the time left, and a button that cancels the work (the window
// passes Esc on to cancel()).
// It sits in the strip above the status box that every operation window leaves free while
// its start button is hidden.
class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget *window);

    // Shows the strip for `total` bytes of work and returns the hook for the pass or scan:
    // it updates the strip, drains the event queue, and stops the work on a cancel or when
    // the program ends.
    ProgressHook begin(qint64 total);
    // Hides the strip again.
    void end();

    bool isRunning() const { return m_running; }
    void cancel();

private:
    void update(qint64 done);

    QProgressBar *m_bar;
    QLabel *m_info;
    QToolButton *m_cancel;
    QElapsedTimer m_clock;
    qint64 m_total = 0;
    qint64 m_lastShown = -1;
    qint64 m_lastAnnounced = 0;
    // (ms, done) of the last few seconds: the time left comes from the recent speed, since the
    // speed of a long pass changes once the system's write cache is full.
    QList<QPair<qint64, qint64>> m_recent;
    bool m_running = false;
    bool m_cancelled = false;
};

// The time left, in whole seconds rounded up, for `remaining` bytes at `bytes` per `ms`
// milliseconds: never 0 while anything remains.
qint64 secondsLeft(qint64 remaining, qint64 bytes, qint64 ms);

// Runs `work` on a helper thread and returns when it is done, throwing what it threw. This
// thread meanwhile answers what arrives at once (clicks, a screen reader's questions), and
// every few tens of milliseconds of the work, and after its first block, hands the progress
// it reports on to `shown` (a strip's hook: it shows the progress and may stop the work),
// which the work waits for. A write or a flush that waits for the disk then holds up the
// helper only. A click handler still runs its work from start to end.
void runBesideEvents(
    const std::function<void(const ProgressHook &)> &work, const ProgressHook &shown);
// A hook for work that shows no progress: it drains the event queue, and stops the work when
// the program is ending.
ProgressHook drainingEvents();

// Shows a window's strip for the duration of one piece of work.
class ProgressRun {
public:
    ProgressRun(ProgressStrip *strip, qint64 total)
        : m_strip(strip)
        , m_hook(strip->begin(total))
    {
    }
    ~ProgressRun() { m_strip->end(); }
    ProgressRun(const ProgressRun &) = delete;
    ProgressRun &operator=(const ProgressRun &) = delete;

    const ProgressHook &hook() const { return m_hook; }

private:
    ProgressStrip *m_strip;
    ProgressHook m_hook;
};

} // namespace vanterel::gui
