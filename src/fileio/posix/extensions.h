#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace vanterel::posix {

// What a system gives beyond POSIX.1-2008 that the POSIX back end uses where it is there.
// linux/ gives Linux's calls; posix/portable.cpp gives, for every other system, the answer
// "not here", and the back end then takes the way POSIX alone allows. A port to a system with
// calls of its own gives its own file in their place.

// A private (0600) file without a name, in the folder open as `folder`, for the result or for
// an old content kept aside; -1 with errno set, EOPNOTSUPP where there are none.
int createUnnamed(int folder);
// Gives the file made by createUnnamed() the name `name` in the folder open as `folder`;
// 0 or the error number.
int nameUnnamed(int fd, int folder, const QByteArray &name);

// Renames `from` to `to` in the folder open as `folder`, failing with EEXIST rather than take
// the place of a file of that name; 0 or the error number, EOPNOTSUPP where the system or the
// file system cannot refuse that way (a plain rename is all there is).
int renameNoReplace(int folder, const QByteArray &from, const QByteArray &to);

// The folder at `path` opened for looking names up in it, for a folder that may be searched
// but not listed; -1 with errno set where the system cannot.
int openSearchOnly(const QByteArray &path);

// A writer of the named pipe `path`, open as `reader`, held while the pipe is opened for
// reading so that the open does not wait for another writer; -1 where there is none.
int openPipeWriter(int reader, const QByteArray &path);

// Gives the file open as `to` the extended attributes of the one open as `from` (its access
// control list among them) and takes away those that `from` lacks (such as a folder's default
// ACL handed down), so that a file renamed over `from` is what `from` was. False when one
// cannot be given or taken away: the file must then be copied into `from` instead. True
// where the system has none.
bool carryAttributes(int from, int to);
// The mode that a new file created with `mode` gets in `folder` when the folder hands a
// default ACL down: the umask is then left out, and the ACL's entries narrow it instead, as the
// kernel does it. -1 for a folder without one, or a system without them.
int handedDownMode(const QByteArray &folder, unsigned mode);

// Makes `to` share the blocks of `from` (a reflink); false where the file system cannot.
bool shareBlocks(int to, int from);
// Reserves room for `length` bytes of the file without changing its size, so that a full disk
// is found before a byte changes; 0, or the error number (EOPNOTSUPP where it cannot).
int reserveSpace(int fd, off_t length);
// Starts the kernel writing `length` bytes from `from` to the disk, without waiting; false
// where the system or the file cannot.
bool startWriteBack(int fd, off_t from, off_t length);

// Takes an exclusive advisory lock on the file without waiting: 0 once held, EWOULDBLOCK
// while another holds one, another error number where the file system has no locks.
int tryLock(int fd);
void unlock(int fd);

} // namespace vanterel::posix
