#include "sessionbus.h"

#include <QDBusConnection>
#include <QThread>

namespace vanterel::gui {

// The toolkit keeps the connection for the whole program, whichever thread asked for it first;
// the bridge's own request then finds it made, or waits for the same one.
SessionBusMeanwhile::SessionBusMeanwhile()
    : m_thread(QThread::create([] { QDBusConnection::sessionBus(); }))
{
    m_thread->start();
}

SessionBusMeanwhile::~SessionBusMeanwhile()
{
    m_thread->wait();
}

} // namespace vanterel::gui
