#pragma once

// An archive of many tiny members for the tests of large member counts: member i holds the
// decimal digits of i - 1.

#include "archive/archivewriter.h"
#include "cipher/shifttable.h"
#include "fileio/outputfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace testutil {

inline void writeNumberedArchive(const QString &path, const QByteArray &key, int members)
{
    vanterel::OutputFile out(path);
    out.open(QStringLiteral("create"));
    vanterel::ArchiveWriter writer(out);
    const vanterel::ShiftTable enc(key, vanterel::Direction::Encrypt);
    for (int i = 0; i < members; ++i) {
        QBuffer source;
        source.setData(QByteArray::number(i));
        source.open(QIODevice::ReadOnly);
        writer.appendMember(source, enc);
    }
    out.commit(QStringLiteral("commit"));
}

} // namespace testutil
