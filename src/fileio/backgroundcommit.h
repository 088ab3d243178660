#pragma once

#include <QString>

#include <memory>

namespace vanterel {

class OutputFile;

// Commits finished outputs on a helper thread, in the order they are handed over, so that the
// next output is written while the disk still finishes flushing the previous one: a run of
// files then takes the disk's time, not the disk's time plus one wait for each file. What
// waits when the helper comes for it is committed as one batch, with one flush of each folder
// for all its names.
// At most `waiting` outputs wait at a time, whatever their number: each holds descriptors
// and its temporary file until it is committed, so a writer faster than the disk waits in
// add() instead of running ahead without limit.
// The first failure (Error, or Cancelled after a signal) is kept and rethrown by the next
// add() or finish(); the outputs handed over after it are discarded, as an output is.
class BackgroundCommit {
public:
    static constexpr size_t kWaiting = 8;

    // `what` opens the message of a failed commit, as for OutputFile::commit().
    explicit BackgroundCommit(const QString &what, size_t waiting = kWaiting);
    // Commits what is still waiting (an output handed over is whole) unless a commit failed,
    // and ends the helper.
    ~BackgroundCommit();
    BackgroundCommit(const BackgroundCommit &) = delete;
    BackgroundCommit &operator=(const BackgroundCommit &) = delete;

    // Waits while `waiting` outputs are not committed yet.
    void add(std::unique_ptr<OutputFile> file);
    // Waits until every output handed over is committed.
    void finish();

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace vanterel
