#pragma once

#include "cipher/pass.h"
#include "fileio/fileio.h"
#include "fileio/outputfile.h"

#include <QFile>
#include <QString>

namespace vanterel {

// One file encrypted or decrypted into another, in the steps a window shows: open() opens
// the source and prepares the destination, run() makes the pass and commits it.
//
// The destination is an OutputFile: it becomes the named file only after the whole pass
// succeeded, so a failed or cancelled pass leaves no partial output and an existing file at
// that path as it was. A new destination is no more readable than its source.
class FileTransform {
public:
    FileTransform(QString source, QString destination);

    // The windows read regular files only (see SourceKind).
    void setSourceKind(SourceKind kind) { m_sourceKind = kind; }
    // Refuses an output that is the input, then opens both. Throws Error.
    void open();
    // open() in its steps, in its order, for a caller that tells the user which of the two
    // files a refusal is about: the destination refused (none named, or the source itself),
    // the source opened, the destination prepared.
    void refuseDestination();
    void openSource();
    void openDestination();
    qint64 sourceSize() const { return m_source.size(); }
    // Reads ahead on a helper thread during run() (see PassOptions::readAhead).
    void setReadAhead(bool on) { m_readAhead = on; }
    // Throws Error or Cancelled; on either the destination is left untouched.
    qint64 run(const ShiftTable &table, const ProgressHook &progress = {});
    // run() in its two steps, for a caller that has more to do before the output may stand
    // (print the key): the pass, then the commit. Until commit() the named file is as it was,
    // and it stays so when this object goes uncommitted.
    qint64 pass(const ShiftTable &table, const ProgressHook &progress = {});
    void commit();

private:
    QFile m_source;
    OutputFile m_destination;
    SourceKind m_sourceKind = SourceKind::Any;
    bool m_readAhead = false;
};

} // namespace vanterel
