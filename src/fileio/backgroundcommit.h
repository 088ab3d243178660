#pragma once

#include <QString>

#include <memory>

namespace vanterel {

class OutputFile;

// Commits finished outputs on a helper thread, in the order they are handed over, so that the
// next output is written while the disk still finishes flushing the previous one: a run of
// files then takes the disk's time, not the disk's time plus one wait for each file. What
// waits when the helper comes for it is committed as one batch: its files' data flushed
// several at a time, its names given in order, and one flush of each folder for all of them.
// The fewer and larger the batches, the fewer times the disk is made to write its journal.
// Each output holds descriptors and its temporary file until it is committed, so a writer
// faster than the disk waits in add() instead of running ahead without limit: `kWaiting`
// outputs may always be in flight, whatever their size; more, up to `kMostWaiting`, while
// they hold less than `kWaitingBytes` in all and the process's limit on open descriptors
// leaves room for them (a service may get as few as 64). An output stops counting once it is
// committed; until the batch's flush only a descriptor of it is kept.
// The first failure (Error, or Cancelled after a signal) is kept and rethrown by the next
// add() or finish(); the outputs handed over after it are discarded, as an output is.
class BackgroundCommit {
public:
    static constexpr size_t kWaiting = 8;
    static constexpr size_t kMostWaiting = 256;
    static constexpr qint64 kWaitingBytes = qint64(8) << 20;

    // `what` opens the message of a failed commit, as for OutputFile::commit().
    explicit BackgroundCommit(const QString &what);
    // Commits what is still waiting (an output handed over is whole) unless a commit failed,
    // and ends the helper.
    ~BackgroundCommit();
    BackgroundCommit(const BackgroundCommit &) = delete;
    BackgroundCommit &operator=(const BackgroundCommit &) = delete;

    // Waits while there is no room for `file` (see above).
    void add(std::unique_ptr<OutputFile> file);
    // Waits until every output handed over is committed.
    void finish();

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace vanterel
