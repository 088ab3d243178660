#pragma once

// What the operation windows (Crypt and Uncrypt, file and archive) share.

#include <QString>

namespace vanterel::gui {

// Keeps a window's busy flag set for its lifetime, so that a click that arrives during a pass
// (through the drained event queue) cannot start a second pass in the same window.
class BusyGuard {
public:
    explicit BusyGuard(bool &busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &m_busy;
};

// The gate's hint: "По умолчанию" and the installation's default password.
QString gateHint();

} // namespace vanterel::gui
