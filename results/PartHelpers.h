// TPartHelpers: long-lived helper threads that run the parts of one job
// (part(j) for each j below n) together with the calling thread, for a
// reader that splits a chunk's work into parts. The calling thread takes
// parts too and waits only for parts a helper has begun, never for a helper
// the system has not run yet (on a busy machine one may start late, and then
// finds the parts taken). One job at a time: a job begun while another runs
// on the same helpers (from another thread) runs its parts in turn on its
// own thread.
// Start and Finish run a job on the helpers alone while the calling thread
// goes on with other work; they are for a set of helpers one thread owns
// (not the shared set below).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wake_up.h"

namespace qs {

class TPartHelpers {
 public:
  // Starts up to `helpers` threads (fewer when the system has none to spare).
  explicit TPartHelpers(size_t helpers);
  // Ends the threads; no job may be running.
  ~TPartHelpers();
  TPartHelpers(const TPartHelpers&) = delete;
  TPartHelpers& operator=(const TPartHelpers&) = delete;

  // part(j) for each j below n, once each; returns when all are done and
  // throws the first failure met.
  // A job Start began is finished first.
  void Run(size_t n, const std::function<void(size_t)>& part);
  // Starts part(j) for each j below n on the helpers alone and returns;
  // Finish then takes the parts no helper has begun, waits for the others
  // and throws the first failure met. A job begun elsewhere on the same
  // helpers meanwhile runs on its own thread. Without helpers, Finish runs
  // every part.
  void Start(size_t n, std::function<void(size_t)> part);
  void Finish();
  // The threads started.
  size_t Helpers() const { return threads_.size(); }

 private:
  // Takes the next part and runs it outside the lock (after waking `wakes`
  // sleeping helpers). Called with mu_ held.
  void RunOne(std::unique_lock<std::mutex>& lock, size_t wakes = 0);
  // How many sleeping helpers, up to `most`, to wake for the parts not yet
  // taken (then counted as on their way). Called with mu_ held.
  size_t ClaimWakes(size_t waiting_parts, size_t most);
  void Loop();

  std::atomic<bool> running_{false};  // a job is on
  std::atomic<uint64_t> jobs_{0};      // jobs begun so far
  std::mutex mu_;
  rt::TWakeUp work_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(size_t)>* part_ = nullptr;
  std::function<void(size_t)> started_;  // the job Start began
  bool started_job_ = false;             // Start's job is not yet finished
  size_t n_ = 0, next_ = 0, finished_ = 0;
  // Helpers asleep on work_, and those woken that have not yet looked for
  // work: a job wakes one helper, and each helper woken wakes two more
  // while parts are left, so that the thread that begins a job does not
  // wake them all itself (and they come in a few steps).
  size_t sleeping_ = 0, waking_ = 0;
  bool quit_ = false;
  std::exception_ptr failure_;
};

// Helpers of the process with `helpers` threads at least, made on first
// use and kept (idle threads wait without work), so that a run over many
// short texts does not start threads for each. A later call that asks for
// more makes a larger set; holders of the former keep theirs.
std::shared_ptr<TPartHelpers> SharedPartHelpers(size_t helpers);

}  // namespace qs
