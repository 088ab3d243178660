#include "backgroundcommit.h"

#include "base/crew.h"
#include "base/helperthread.h"
#include "fileio.h"
#include "outputfile.h"

#include <deque>
#include <exception>
#include <vector>

namespace vanterel {

namespace {

// What the rest of the process may hold open beside the outputs: the standard streams, the
// source read twice (by the pass and by a scan), the output being written.
constexpr size_t kOtherDescriptors = 32;
// An output in flight holds up to three (its temporary file, its folder, an existing file that
// it replaces), and its batch keeps one more of it until the batch's flush.
constexpr size_t kDescriptorsPerOutput = 4;

// How many outputs may be in flight at most with `descriptors` open at once.
size_t mostInFlight(size_t descriptors)
{
    const size_t spare = descriptors > kOtherDescriptors ? descriptors - kOtherDescriptors : 0;
    return qBound(
        BackgroundCommit::kWaiting, spare / kDescriptorsPerOutput, BackgroundCommit::kMostWaiting);
}

// How many of a batch's files are flushed at once: the disk answers several flushes that wait
// side by side in about the time of one, where one after another each waits in turn.
constexpr size_t kFlushesAtOnce = 8;

struct Waiting {
    std::unique_ptr<OutputFile> file;
    qint64 bytes = 0;
};

} // namespace

struct BackgroundCommit::State {
    QString what;
    size_t limit = BackgroundCommit::kWaiting;
    std::deque<Waiting> waiting;
    // Handed over and not committed yet: those waiting and the rest of the batch taken.
    size_t inFlight = 0;
    qint64 inFlightBytes = 0;
    bool busy = false; // the helper works on a batch, its flushes included
    std::exception_ptr failure;
    bool alone = false; // no helper could be made: add() commits each output itself
    std::unique_ptr<Crew> flushers; // the helper's own thread is one of them
    // Last: stopped and joined before the rest goes. Asked to stop, the helper still commits
    // what waits, and then ends.
    HelperThreads helper;

    bool hasRoomFor(qint64 bytes) const
    {
        return inFlight < BackgroundCommit::kWaiting
            || (inFlight < limit && inFlightBytes + bytes <= BackgroundCommit::kWaitingBytes);
    }

    void run()
    {
        HelperThreads::Lock lock = helper.lock();
        for (;;) {
            helper.wait(lock, [this] { return !waiting.empty(); });
            if (waiting.empty())
                return;
            // Every output waiting is one batch: each file's data is flushed before its name is
            // given, and then each folder once for all the names (see FolderFlushes).
            std::vector<Waiting> batch;
            for (; !waiting.empty(); waiting.pop_front())
                batch.push_back(std::move(waiting.front()));
            const bool discarding = bool(failure);
            busy = true;
            lock.unlock();
            std::exception_ptr failed;
            std::vector<std::exception_ptr> flushFailures(batch.size());
            if (!discarding) {
                // The disk takes the whole batch's data in one go, and is waited for by several
                // flushes at a time.
                for (const Waiting &output : batch)
                    output.file->startFlush();
                flushers->run(batch.size(), [&](size_t i) {
                    try {
                        batch[i].file->flushBeforeCommit(what);
                    } catch (...) {
                        flushFailures[i] = std::current_exception();
                    }
                });
            }
            {
                FolderFlushes folders(flushers.get());
                for (size_t i = 0; i < batch.size(); ++i) {
                    Waiting &output = batch[i];
                    if (!discarding && !failed)
                        failed = flushFailures[i];
                    if (!discarding && !failed) {
                        try {
                            output.file->commit(what, folders);
                        } catch (...) {
                            failed = std::current_exception();
                        }
                    }
                    output.file.reset(); // discarded unless committed
                    // Its name waits for the batch's flush, and its place goes to the next.
                    lock.lock();
                    --inFlight;
                    inFlightBytes -= output.bytes;
                    helper.wake();
                    lock.unlock();
                }
            }
            lock.lock();
            busy = false;
            if (failed && !failure)
                failure = failed;
            helper.wake();
        }
    }

    void rethrow()
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

BackgroundCommit::BackgroundCommit(const QString &what)
    : d(std::make_unique<State>())
{
    d->what = what;
    d->limit = mostInFlight(openDescriptorLimit());
    d->flushers = std::make_unique<Crew>(kFlushesAtOnce - 1);
    d->alone = !d->helper.start([this] { d->run(); });
}

BackgroundCommit::~BackgroundCommit() = default;

void BackgroundCommit::add(std::unique_ptr<OutputFile> file)
{
    if (d->alone) {
        d->rethrow();
        try {
            file->commit(d->what);
        } catch (...) {
            d->failure = std::current_exception();
            throw;
        }
        return;
    }
    const qint64 bytes = file->size();
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(lock, [&] { return d->failure || d->hasRoomFor(bytes); });
    d->rethrow();
    d->waiting.push_back({ std::move(file), bytes });
    ++d->inFlight;
    d->inFlightBytes += bytes;
    d->helper.wake();
}

void BackgroundCommit::finish()
{
    HelperThreads::Lock lock = d->helper.lock();
    d->helper.wait(lock, [this] { return d->failure || (d->waiting.empty() && !d->busy); });
    d->rethrow();
}

} // namespace vanterel
