#pragma once

#include <QtGlobal>

#include <functional>

class QFile;

namespace vanterel {

// Finds the end markers of an open regular file, from its start to its end, with a few
// threads at once: each reads stripes of the file at their offsets through the file's own
// descriptor and searches each block while it is still in its processor's cache, so the
// kernel's copies run side by side instead of one after another.
// `found` gets the 1-based position of each marker's last byte, in file order, and
// `reached` the position scanned up to after each stripe (and again at least every 20 ms
// while the threads are slow), both on the calling thread, which the threads wake only once
// many stripes are ready; either may throw to stop the scan, which then waits for its
// threads. Throws Error on a read failure, naming the file. The stripes waiting keep a few
// markers each, not their bytes: the memory is the same whatever the file holds.
// Returns false, having read nothing, where threads gain nothing: a small file, a single
// processor, or a system without positioned reads.
bool findMarkersInStripes(QFile &file, const std::function<void(qint64 markerEnd)> &found,
    const std::function<void(qint64 position)> &reached);

} // namespace vanterel
