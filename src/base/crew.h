#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vanterel {

// Runs the jobs of a wave on a few helper threads and on the caller's own, and returns once
// every job is done: for jobs that wait on the disk rather than on a processor, such as the
// flushes of many small files, where the disk answers several waits at once in about the time
// of one. Where the system makes fewer helpers (or none), fewer run at a time.
class Crew {
public:
    explicit Crew(size_t helpers);
    // Stops the helpers and waits for them.
    ~Crew();
    Crew(const Crew &) = delete;
    Crew &operator=(const Crew &) = delete;

    // Runs job(0) … job(count - 1), each once, in no set order; `job` must not throw.
    void run(size_t count, const std::function<void(size_t)> &job);

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace vanterel
