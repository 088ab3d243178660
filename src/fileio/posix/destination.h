#pragma once

#include "fileio/outputbackend.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace vanterel {

// Where an output goes on a POSIX system: the file its path names once symbolic links are
// followed, and the folder that holds it, open, so that every name is used relative to it and
// a path near PATH_MAX works as long as each name fits.
struct Destination {
    QByteArray target; // the file written, after following symbolic links
    QByteArray folder; // the folder that holds it
    QByteArray name; // its name in that folder
    int folderFd = -1;
    bool kernelLink = false; // the last name is a link only the kernel can follow

    // Follows `path` to its file, as the kernel's protected-symlinks rule allows, refuses a name
    // that could not be committed, and opens the folder.
    Failure find(const QString &path);
    // The kernel's protected-regular and protected-fifos rules: another user's file or pipe in
    // a world-writable sticky folder is not written.
    Failure refuseAnothers(const struct stat &file) const;
    // Whether the folder held open is still the one its path names: a result is not put into
    // a folder that was moved or removed during the pass, nor into another put in its place.
    bool folderStillInPlace() const;
};

// The descriptor that `path` names when it is /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N and that descriptor is a regular file open for writing, with its status in
// `st`; else -1.
int handedDescriptor(const QString &path, struct stat &st);

// The folder at `path`, open for names to be looked up relative to it; -1 with errno set.
int openFolder(const QByteArray &path);

// An openat() that waits (a named pipe without a reader) gives up when a cancel is requested:
// -1 with errno ECANCELED.
int openRetrying(int folder, const QByteArray &name, int flags, mode_t mode);

} // namespace vanterel
