#pragma once

#include <QString>

#include <stdexcept>

class QIODevice;

namespace vanterel {

// A refused or failed operation. The message is meant for the user: it names the file
// involved and, where the system gave one, the reason.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message);
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Raised when the caller's progress hook asks a running pass or scan to stop.
class Cancelled : public std::runtime_error {
public:
    Cancelled();
};

// "<what> «<file>»: <reason>", the file shown with the platform's separators.
QString fileMessage(const QString &what, const QString &path, const QString &reason = {});
// The device's file name for messages, or a generic description for other devices.
QString deviceName(const QIODevice &device);

} // namespace vanterel
