/*
 * Swaps Qt's message handler while a DisplayCheck lives: a fatal message ends the process, others
 * queue in g_held. The destructor reinstates the former handler, then replays the queue in order.
 * The state is global, so two instances must not overlap.
 */
#include "displaycheck.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vanterel::gui {

namespace {

QtMessageHandler g_previous = nullptr;

// Holds copies, since the context's pointers need not outlive the handler call.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> g_held;

QString noDisplayText()
{
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray x11 = qgetenv("DISPLAY");
    if (wayland.isEmpty() && x11.isEmpty())
        return QStringLiteral("vanterel: не найден дисплей, на котором можно показать окна (не "
                              "заданы ни DISPLAY, ни WAYLAND_DISPLAY); запустите программу в "
                              "графическом сеансе или через xvfb-run");
    // Wayland is named when both are set: wayland-0 and :0 give «wayland-0».
    return QStringLiteral("vanterel: не удалось подключиться к дисплею «%1», чтобы показать "
                          "окна; запустите программу в графическом сеансе или через xvfb-run")
        .arg(QString::fromLocal8Bit(wayland.isEmpty() ? x11 : wayland));
}

void holdOrEnd(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fputs(noDisplayText().toLocal8Bit().append('\n').constData(), stderr);
        std::fflush(stderr);
        // Runs no destructors, so the held messages are never replayed.
        std::_Exit(1);
    }
    g_held.append({ type, QByteArray(context.category ? context.category : ""), text });
}

} // namespace

DisplayCheck::DisplayCheck()
{
    g_previous = qInstallMessageHandler(holdOrEnd);
}

DisplayCheck::~DisplayCheck()
{
    // Must precede the replay, or holdOrEnd would append to the list being walked.
    qInstallMessageHandler(g_previous);
    for (const HeldMessage &message : std::as_const(g_held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    g_held.clear();
}

} // namespace vanterel::gui
