#pragma once

#include <QByteArray>
#include <QSet>

#include <functional>
#include <mutex>

namespace vanterel {

// The named temporary files that outputs write where the file system has no unnamed ones
// (vfat, exFAT, network shares), named so that one left by a process killed outright, or by
// a power cut, is recognised and removed by the next run that writes into the same folder,
// and never one of a pass still at work: its process holds a lock on it.

// "<name>.vanterel-<system>-<boot>-<process id>-<six random letters>" for a file named `name`
// (no folder), the name cut so that the whole stays within NAME_MAX (at a character's first
// byte). <system> is a hash of the machine's identity and of the process-number space, <boot>
// one of this boot's identity.
QByteArray temporaryName(const QByteArray &name);

// Removes the user's temporary files in `folder` that this system left behind: of an earlier
// boot, or of a process of this boot that is gone, and not locked. Each folder is looked
// through once per run.
void removeLeftoverTemporaryFiles(const QByteArray &folder);

// A walk through folders that each run makes once per folder (the cleanups of this file and
// of keptaside.h, each with a walk of its own).
class FolderWalk {
public:
    // Calls `visit` with the folder open and each name in it, the first time this walk is
    // asked for `folder` in this run; nothing for a folder that cannot be listed.
    void once(const QByteArray &folder, const std::function<void(int, const QByteArray &)> &visit);

private:
    std::mutex m_looking;
    QSet<QByteArray> m_lookedThrough;
};

} // namespace vanterel
