#pragma once

#include <QByteArray>

namespace vanterel {

// Gives the file open as `to` the extended attributes of the one open as `from` (its access
// control list among them) and takes away those that `from` lacks (such as a folder's default
// ACL handed down), so that a file renamed over `from` is what `from` was. False when one
// cannot be given or taken away: the file must then be copied into `from` instead.
bool carryAttributes(int from, int to);

// The mode that a new file created with `mode` gets in `folder` when the folder hands a
// default ACL down: the umask is then left out, and the ACL's entries narrow it instead, as the
// kernel does it. -1 for a folder without one.
int handedDownMode(const QByteArray &folder, unsigned mode);

} // namespace vanterel
