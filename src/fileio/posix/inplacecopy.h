#pragma once

#include <QByteArray>

namespace vanterel {

// How a copy into an existing file ended.
struct InPlaceCopy {
    int error = 0; // 0, or the error number that stopped it
    bool untouched = true; // on error: not a byte of the file was changed
    bool restored = true; // on error: what was changed has been put back
};

// Copies the whole of `source` into the existing file `destination`, named `name` in the folder
// open as `folder`, from its first byte, so that it ends as long as `source`, and flushes it.
// Its old content is kept aside first and put back if anything fails: the file is then as it
// was. It is kept in a named file beside the destination, flushed before the first byte is
// copied and removed once the copy is on the disk (keptaside.h), so that a power cut or a kill
// in between leaves it for the next run to put back; where the folder takes none, in a private
// file without a name (in the folder or the temporary folder), a reflink where the file system
// has them. With no room to keep it aside, nothing is touched. While the copy runs, a signal
// that would end the program waits for it (HeldEnding).
InPlaceCopy copyInPlace(int source, int destination, int folder, const QByteArray &name);

} // namespace vanterel
