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

// Raised when the caller's progress hook asks a running pass or scan to stop, or a cancel
// was requested (cancel.h).
class Cancelled : public std::runtime_error {
public:
    Cancelled();
};

// "<what> «<file>»: <reason>", the file shown with the platform's separators. A reason in the
// toolkit's words for a common error number (a QFile's errorString()) is given in Russian.
QString fileMessage(const QString &what, const QString &path, const QString &reason = {});
// The device's file name for messages, or a generic description for other devices. A device
// that is not a file names its file in its objectName.
QString deviceName(const QIODevice &device);

// The reason for an operating-system error number (errno; GetLastError on Windows), in
// Russian for the common cases and in the system's own words for the rest.
QString systemReason(int errorNumber);
// fileMessage() with the reason for an operating-system error number.
QString systemMessage(const QString &what, const QString &path, int errorNumber);

} // namespace vanterel
