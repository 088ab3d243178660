#pragma once

#include <memory>

class QThread;

namespace vanterel::gui {

// Connects to the desktop session's message bus on a thread of its own while the start goes
// on. The toolkit's bridge to screen readers connects there at the first text a control is
// given, and the start waited for it: without an address in the environment, finding the
// session's bus means starting a program that asks the display. Where the system has no such
// bus, nothing happens. Made once the application object exists, and gone before it: going,
// it waits for the connection, so that no thread outlives the toolkit.
class SessionBusMeanwhile {
public:
    SessionBusMeanwhile();
    ~SessionBusMeanwhile();

private:
    std::unique_ptr<QThread> m_thread; // null where there is no bus
};

} // namespace vanterel::gui
