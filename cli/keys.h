#pragma once

#include "invocation.h"

#include <QByteArray>
#include <QFile>

namespace vanterel::cli {

// The key length asked for with --length: a whole number of kMinKeyLength…kMaxKeyLength in
// decimal digits, or else UsageError. (The window's box corrects its text instead; a script
// that asks for a length that cannot be is told so.)
int requestedKeyLength(const Invocation &in);

// The key of decrypt and unpack: the first line of the file named by --key-file, or else of
// standard input, as readKeyLine() reads it. A line that holds anything but the digits 0…9
// is refused with UsageError.
QByteArray readKey(const Invocation &in);

// Where encrypt and pack deliver their new key: a new file named by --key-out, or else
// standard output. The key file is created at once, readable and writable by its owner only
// (an existing file of that name is refused), and the key is written whole, synced with its
// folder and closed before any work: a key that cannot be delivered stops the command before
// it has touched an output, a pipe included. When the command fails after that, the key file is
// removed again.
class KeyOutput {
public:
    KeyOutput(const Invocation &in, const QByteArray &key);
    ~KeyOutput();
    KeyOutput(const KeyOutput &) = delete;
    KeyOutput &operator=(const KeyOutput &) = delete;

    // Refuses an output of the command that would overwrite the key file, or, where the key
    // is printed, that is standard output itself.
    void refuseOverwriting(const QString &output) const;
    // Refuses a source that is the key file (the key would go into the output it opens), or
    // standard output where the key is printed.
    void refuseReading(const QString &source) const;
    // Without --key-out, prints the key on standard output, or throws Error. The command
    // commits its output only after this returned.
    void beforeCommit() const;

private:
    QByteArray m_key;
    QString m_fileName; // empty: the key goes to standard output
    mutable int m_uncommitted = -1; // the key file's slot in TemporaryNames until beforeCommit()
    int m_exceptionsAtStart;
};

} // namespace vanterel::cli
