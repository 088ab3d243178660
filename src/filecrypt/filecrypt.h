#pragma once

#include "cipher/pass.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace vanterel {

// One file encrypted or decrypted into another, in the steps a window shows: open() opens
// the source and prepares the destination, run() makes the pass and commits it.
//
// The destination is written to a temporary file beside it and replaces the named file only
// after the whole pass succeeded, so a failed or cancelled pass leaves no partial output and
// an existing file at that path as it was.
class FileTransform {
public:
    FileTransform(QString source, QString destination);

    // Refuses an output that is the input, then opens both. Throws Error.
    void open();
    qint64 sourceSize() const { return m_source.size(); }
    // Reads ahead on a helper thread during run() (see PassOptions::readAhead).
    void setReadAhead(bool on) { m_readAhead = on; }
    // Throws Error or Cancelled; on either the destination is left untouched.
    qint64 run(const ShiftTable &table, const ProgressHook &progress = {});

private:
    QFile m_source;
    QSaveFile m_destination;
    bool m_readAhead = false;
};

} // namespace vanterel
