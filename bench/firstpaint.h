#pragma once

// What the start-time programs share: the time from the program's start (the shell's
// EPOCHREALTIME handed over as START) to the first time `window` has been drawn, printed in
// seconds on standard output; the program then ends. Made with `new`: the application owns it.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<QWidget *()> window)
        : QObject(qApp)
        , m_window(std::move(window))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget *window = m_window();
            if (window && static_cast<QWidget *>(watched)->window() == window) {
                m_done = true;
                // The rest of the window is drawn in the same pass; the next turn of the event
                // loop comes once it is on the screen.
                QTimer::singleShot(0, qApp, [] {
                    const char *start = std::getenv("START");
                    const double now = std::chrono::duration<double>(
                        std::chrono::system_clock::now().time_since_epoch())
                                           .count();
                    std::printf("%.4f\n", start ? now - std::atof(start) : 0.0);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QWidget *()> m_window;
    bool m_done = false;
};
