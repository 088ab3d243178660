#pragma once

#include "archiveformat.h"

#include <QString>

#include <memory>

namespace vanterel {

// Scans an archive on a helper thread while the caller works on the members found so far.
// The first `keep` members come out in order through a queue of a few, the helper waiting
// while it is full; the members after them are only counted. A kept member that is damaged
// ends the queue before it and is reported by refuseDamaged().
// So any archive takes the same memory, and the caller can extract the first members while
// the scan goes on. The helper touches nothing but its own opening of the archive.
class BackgroundScan {
public:
    BackgroundScan(const QString &path, qint64 keep);
    // Stops the scan and waits for the helper.
    ~BackgroundScan();
    BackgroundScan(const BackgroundScan &) = delete;
    BackgroundScan &operator=(const BackgroundScan &) = delete;

    // The next of the kept members; false once the scan has ended and every kept member has
    // been taken. Throws what the scan threw (Error) when it failed before that member.
    bool next(ArchiveMember &member);
    // Whether the scan has come to its end, successfully or not; never waits.
    bool finished() const;
    // Waits for the end of the scan and returns the number of members in the archive. Throws
    // what the scan threw (Error for a read failure). Call it once next() has returned false
    // or while few members wait: the helper waits for room in the queue.
    qint64 count();
    // Waits for the end of the scan; throws Error naming the first kept member found damaged.
    void refuseDamaged();

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace vanterel
