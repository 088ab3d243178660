#include "progressstrip.h"

#include "app/announcer.h"
#include "app/programend.h"
#include "base/speed.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>

#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vanterel::gui {

namespace {

QString duration(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// How often the event queue is drained while work runs: a few dozen times a second keeps the
// windows live and a screen reader answered; more often only costs time.
constexpr int kDrainMs = 15;

} // namespace

// Drains the event queue at most every kDrainMs.
ProgressHook drainingEvents()
{
    auto timer = std::make_shared<QElapsedTimer>();
    return [timer](qint64) {
        if (!timer->isValid() || timer->elapsed() >= kDrainMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            timer->start();
        }
        return !quitRequested();
    };
}

namespace {

// How often a screen reader is told how far the work is.
constexpr qint64 kAnnounceMs = 5000;

// How far back the speed for the time left is measured.
constexpr qint64 kRecentMs = 5000;

} // namespace

void runBesideEvents(
    const std::function<void(const ProgressHook &)> &work, const ProgressHook &shown)
{
    // The work's hook asks this thread what to show and whether to go on: after its first
    // block, so that what the window was told before the work began counts, and then every
    // kDrainMs. Meanwhile it waits for the answer, a queued call that this thread handles as
    // it waits for events below.
    std::mutex mutex;
    std::condition_variable answeredCondition;
    bool answered = false;
    bool goOn = true;
    QObject answering;
    QElapsedTimer sinceAsked;
    const ProgressHook asking = [&](qint64 done) {
        if (sinceAsked.isValid() && sinceAsked.elapsed() < kDrainMs)
            return true;
        sinceAsked.start();
        QMetaObject::invokeMethod(
            &answering,
            [&, done] {
                const bool go = shown(done);
                const std::lock_guard<std::mutex> held(mutex);
                goOn = go;
                answered = true;
                answeredCondition.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> held(mutex);
        answeredCondition.wait(held, [&] { return answered; });
        answered = false;
        return goOn;
    };
    std::exception_ptr failure;
    // The default stack: the work is what a click handler would run, commits included.
    const std::unique_ptr<QThread> helper(QThread::create([&] {
        try {
            work(asking);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // This thread waits for events meanwhile, so that what arrives (a click, a screen reader's
    // question) is answered at once; the helper's end is one of them.
    QObject::connect(helper.get(), &QThread::finished, &answering, [] {});
    helper->start();
    while (!helper->isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
}

qint64 secondsLeft(qint64 remaining, qint64 bytes, qint64 ms)
{
    if (remaining <= 0)
        return 0;
    if (bytes <= 0 || ms <= 0)
        return 1;
    // remaining * ms / bytes milliseconds, rounded up to whole seconds, without overflow.
    const double seconds = double(remaining) * double(ms) / double(bytes) / 1000.0;
    return qMax<qint64>(1, qint64(std::ceil(seconds)));
}

ProgressStrip::ProgressStrip(QWidget *window)
    : QWidget(window)
    , m_bar(new QProgressBar(this))
    , m_info(new QLabel(this))
    , m_cancel(new QToolButton(this))
{
    setObjectName(QStringLiteral("ProgressStrip"));
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_info->setObjectName(QStringLiteral("ProgressInfo"));
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    setGeometry(8, 326, 172, 40);
    m_bar->setGeometry(0, 0, 146, 18);
    m_bar->setRange(0, 1000);
    m_bar->setFormat(QStringLiteral("%p%"));
    m_cancel->setGeometry(150, 0, 22, 18);
    m_cancel->setText(QStringLiteral("✕"));
    m_cancel->setToolTip(QStringLiteral("Отменить (Esc)"));
    m_cancel->setAccessibleName(QStringLiteral("Отменить"));
    setAccessibleName(QStringLiteral("Ход работы"));
    m_bar->setAccessibleName(QStringLiteral("Выполнено"));
    m_info->setGeometry(0, 20, 172, 18);
    QFont small = m_info->font();
    small.setPixelSize(11);
    m_info->setFont(small);
    connect(m_cancel, &QToolButton::clicked, this, &ProgressStrip::cancel);
    hide();
}

ProgressHook ProgressStrip::begin(qint64 total)
{
    m_total = total;
    m_cancelled = false;
    m_running = true;
    m_lastShown = -1;
    m_lastAnnounced = 0;
    m_clock.start();
    m_bar->setValue(0);
    m_recent.clear();
    // Nothing is measured yet; the status box says what the window does.
    m_info->clear();
    raise();
    show();
    const ProgressHook drain = drainingEvents();
    return [this, drain](qint64 done) {
        update(done);
        return drain(done) && !m_cancelled;
    };
}

void ProgressStrip::end()
{
    m_running = false;
    hide();
}

void ProgressStrip::cancel()
{
    if (m_running)
        m_cancelled = true;
}

void ProgressStrip::update(qint64 done)
{
    const qint64 ms = m_clock.elapsed();
    if (m_lastShown >= 0 && ms - m_lastShown < 100)
        return; // a tenth of a second is as often as anybody can read it
    m_lastShown = ms;
    m_bar->setValue(m_total > 0 ? int(qMin(done, m_total) * 1000 / m_total) : 1000);
    // A screen reader hears how far the work is every few seconds, wherever the focus is.
    if (ms - m_lastAnnounced >= kAnnounceMs) {
        m_lastAnnounced = ms;
        announce(window(), QStringLiteral("Выполнено %1 %").arg(m_bar->value() / 10));
    }
    m_recent.append({ ms, done });
    while (m_recent.size() > 2 && ms - m_recent.at(1).first >= kRecentMs)
        m_recent.removeFirst();
    if (ms < 200 || done == 0)
        return;
    const qint64 remaining = m_total - qMin(done, m_total);
    if (remaining == 0) {
        // The last bytes are written; the file is being saved.
        m_info->setText(speedText(done, ms) % QStringLiteral(" · сохранение…"));
        return;
    }
    const auto &[sinceMs, sinceDone] = m_recent.constFirst();
    const bool recent = ms - sinceMs >= 200 && done > sinceDone;
    const qint64 left = recent ? secondsLeft(remaining, done - sinceDone, ms - sinceMs)
                               : secondsLeft(remaining, done, ms);
    m_info->setText(speedText(done, ms) % QStringLiteral(" · осталось ") % duration(left));
}

} // namespace vanterel::gui
