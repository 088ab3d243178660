#pragma once

#include <QString>
#include <QStringList>

namespace vanterel::cli {

// Each command returns the process exit status; errors are thrown as vanterel::Error
// (status 1) or UsageError (status 2).
int encrypt(const QString &lengthText, const QString &source, const QString &destination);
int decrypt(const QString &source, const QString &destination);
int pack(const QString &lengthText, const QString &archive, const QStringList &files);
int list(const QString &archive);
int unpack(const QString &archive, const QStringList &outputs);

} // namespace vanterel::cli
