#pragma once

// Runs the companion in a test: its exit status and what it printed; signals a running one.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace testutil {

// How long a test waits for a program it started to answer or end: a loaded machine or a
// sanitizer build is slow, and a disk busy with others' writes may take a second for each
// flush. A program that hangs still fails the test.
constexpr int kProgramWait = 120'000;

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
#ifdef Q_OS_WIN
    // Without a console of its own, as a program that reads its output starts it: with one, it
    // would write pipes in the console's code page, not in the UTF-8 read here.
    p.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= DETACHED_PROCESS; });
#endif
    if (setUp)
        setUp(p);
    p.start();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    CliResult r;
    if (!p.waitForFinished(kProgramWait)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
#ifdef Q_OS_WIN
    // Text lines end with CR LF there; the checks are of their contents.
    r.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return r;
}

#ifdef Q_OS_UNIX
// Whether the process with id `pid` has a handler of its own for `signal`, as Linux lists it
// in /proc; elsewhere nothing tells, and a second must do.
inline bool catchesSignal(qint64 pid, int signal)
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
#else
    Q_UNUSED(pid);
    Q_UNUSED(signal);
    QTest::qWait(1000);
    return true;
#endif
}

// Sends `signal` to the companion `p` once it handles that signal, as the user's Ctrl+C would
// come: a signal sent sooner, while the program is still being loaded, would end it before it
// had a say. A process that has ended is never signalled: its id may be another program's by
// now, and an id of 0 would signal every process of the group, the test runner's included.
inline bool signalWhenHandled(QProcess &p, int signal)
{
    const auto running = [&p] { return p.state() == QProcess::Running && p.processId() > 0; };
    if (!QTest::qWaitFor(
            [&] { return !running() || catchesSignal(p.processId(), signal); }, kProgramWait))
        return false;
    // Nothing reaps the child between this check and the signal: its id is still its own.
    return running() && ::kill(pid_t(p.processId()), signal) == 0;
}
#endif

} // namespace testutil
