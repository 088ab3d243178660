#pragma once

// Runs the companion in a test: its exit status and what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace testutil {

struct CliResult {
    int status = -1; // -1: it crashed, was killed or did not end in time
    QString out;
    QString err;
};

// Runs the companion in `folder` with `input` on its standard input; `setUp` may redirect
// its channels, or run another program (a shell) instead, before it starts.
inline CliResult runCli(const QString &folder, const QStringList &args,
    const QByteArray &input = {}, const std::function<void(QProcess &)> &setUp = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProgram(QStringLiteral(VANTEREL_CLI));
    p.setArguments(args);
    if (setUp)
        setUp(p);
    p.start();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    CliResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace testutil
