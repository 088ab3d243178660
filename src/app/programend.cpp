/*
 * Decides whether the process may end and keeps the decision in one flag. mayEndProgram() collects
 * the losses of the top-level windows into a single question and changes no state itself; its
 * callers raise the flag, which progress hooks and closing windows then read.
 */
#include "programend.h"

#include "app/dialogs.h"

#include <QApplication>
#include <QSessionManager>
#include <QWidget>

#include <utility>

namespace vanterel::gui {

namespace {

bool g_quit = false;

} // namespace

void requestQuit()
{
    g_quit = true;
}

bool quitRequested()
{
    return g_quit;
}

void withdrawQuitRequest()
{
    g_quit = false;
}

bool mayEndProgram()
{
    QStringList lost;
    WorkAtRisk *keyHolder = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *work = dynamic_cast<WorkAtRisk *>(window);
        if (!work)
            continue;
        lost += work->lostOnEnd();
        // One window at most is offered for showing its key, the first found. Choosing that
        // abandons the end, so the user has to ask for it again.
        if (!keyHolder && work->canShowKey())
            keyHolder = work;
    }
    if (lost.isEmpty())
        return true;
    const QString question
        = QStringLiteral("Если завершить программу сейчас, будет потеряно:\n\n• ")
        + lost.join(QStringLiteral("\n• ")) + QStringLiteral("\n\nЗавершить программу?");
    switch (askBeforeLeaving(QApplication::activeWindow(), question,
        QStringLiteral("Завершить программу"), keyHolder != nullptr)) {
    case LeaveChoice::Leave:
        return true;
    case LeaveChoice::ShowKey:
        keyHolder->showKey();
        return false;
    case LeaveChoice::Stay:
        break;
    }
    return false;
}

void endProgram(int status)
{
    if (!mayEndProgram())
        return;
    // Raised before exit(), because a pass may be running beneath this call, and the event loop
    // can return only after that pass has seen the flag and stopped.
    requestQuit();
    QCoreApplication::exit(status);
}

void askAtSessionEnd()
{
#ifndef QT_NO_SESSIONMANAGER
    static bool asking = false; // once for the process, however often the windows are made
    if (std::exchange(asking, true))
        return;
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager &session) {
        // Without leave to ask, the session ends regardless: passes stop and leave nothing.
        if (!session.allowsInteraction()) {
            requestQuit();
            return;
        }
        const bool end = mayEndProgram();
        // The question is over, so the right to interact goes back to the session manager.
        session.release();
        if (end)
            requestQuit();
        else
            session.cancel();
    });
#endif
}

} // namespace vanterel::gui
