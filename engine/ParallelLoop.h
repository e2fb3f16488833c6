#pragma once
// The thread budget of the whole system and the one loop that spreads work
// over threads.
//
// CorpusThreads() is how many threads a run may use (the calling one
// among them): CORPUS_THREADS when it holds a whole number of at least 1
// (at most 64), else kDefaultCorpusThreads (0: every core, at most 256).
//
// ParallelFor and RunOnThreads start their threads, join every one of them
// on every way out (a failure, a thread the system refuses) and only then
// throw the failure of the lowest index that failed; the others are
// dropped. With one thread (or one job) they start none and run inline, in
// index order. Worker threads must not call the host: yielding, progress
// and stop requests stay on the calling thread (see `while_waiting`).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qs {

// Threads a run uses when CORPUS_THREADS is not set (0: every core). Every
// core: a word list's workers run the reader's last passes as well as the
// cutting, which one worker alone does no faster than the counting thread
// reads and counts; the queue's length, not the workers, sets the memory.
inline constexpr int32_t kDefaultCorpusThreads = 0;

// Threads a run may use (at least 1).
int32_t CorpusThreads();

// job(j) for every j below n, each exactly once, on up to `threads`
// threads: the calling thread and up to threads - 1 workers each take the
// next j in turn, so the order in which jobs run is not fixed. Every job
// runs even after another failed (a job that should stop early checks a
// flag of its own). Once the calling thread has no job left it calls
// while_waiting (when given) again and again until the workers are done:
// the place to yield to the host or take a stop request. A thread the
// system refuses leaves its share to the others.
void ParallelFor(size_t n, size_t threads, const std::function<void(size_t)>& job,
                 const std::function<void()>& while_waiting = {});

// body(w) for w below `threads`: body(0) on the calling thread, each other
// on a thread of its own. A thread the system refuses is left out (its
// body does not run), so the bodies share their work among themselves
// (a queue, a counter) rather than own a fixed part of it.
void RunOnThreads(size_t threads, const std::function<void(size_t)>& body);

}  // namespace qs
