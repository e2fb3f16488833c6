// Signals and the stop of a run; see stop.h.
#include "stop.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "library.h"
#include "staging.h"
#include "terminal.h"

namespace corpus {

volatile sig_atomic_t interrupted = 0;
bool own_block = false;

namespace {

// A library call that writes nothing but aside is running: a stop may end
// the process from within it.
std::atomic<bool> stop_ends_call{false};

void OnStopSignal(int signal_number) {
  if (interrupted == 0) interrupted = signal_number;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    default: return "SIGINT";
  }
}

}  // namespace

// Ends a stopped run, naming what it had put in place already (a stop that
// comes while lines are printed); what it wrote aside goes. With its own
// settings block, the run ends at once, as a killed one would but with the
// clean-up of a run that ends (its outputs aside and locks, its temporary
// files and its block go): the libraries' teardown of lists never used
// again (millions of lines freed one by one) would keep the process for
// seconds, and a save stopped meanwhile wrote only into the folder aside.
// Otherwise exit runs the libraries' own clean-up, which removes the
// settings block when no other process holds it. A closed stdout (SIGPIPE)
// ends the run quietly.
[[noreturn]] void ExitStopped() {
  // One thread ends the run; another that comes meanwhile waits for it.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set())
    for (;;) ::pause();
  const int signal_number = interrupted;
  const std::string saved = SavedOutputs();
  const std::string after = saved.empty() ? "" : " after saving " + saved;
  if (signal_number == SIGINT) Say("interrupted" + after);
  else if (signal_number != SIGPIPE) Say(std::string("stopped by ") + SignalName(signal_number) + after);
  // What is still buffered for a closed stdout must not raise SIGPIPE again.
  ::signal(SIGPIPE, SIG_IGN);
  if (own_block) {
    std::fflush(nullptr);
    NoteTemporaryFilesWritten();
    RemoveOwnTemporaryFiles();
    RemoveOwnBlock();
    RemoveBlocksOfDeadRuns();
    // Last, right before the end: a save still running makes no file after.
    RemoveOutputsAside();
    ::_exit(128 + signal_number);
  }
  std::exit(128 + signal_number);
}

void ExitIfStopped() {
  if (interrupted) ExitStopped();
}

void CatchStopSignals() {
  for (int signal_number : kStopSignals) {
    struct sigaction old {};
    ::sigaction(signal_number, nullptr, &old);
    if (old.sa_handler == SIG_IGN && signal_number != SIGPIPE) continue;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = signal_number == SIGPIPE ? 0 : SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    ::sigaction(signal_number, &sa, nullptr);
  }
}

void Yield(void*) {
  if (interrupted) {
    api.stop();
    // The computation's rest (the lists derived from its lines, their sort)
    // would be thrown away: it is not waited for.
    if (stop_ends_call) ExitStopped();
  }
  DrawProgress();
}

int16_t ComputeEndedByAStop(const std::function<int16_t()>& compute) {
  // A stop that came before the call ends the run here, before the call
  // makes its files.
  ExitIfStopped();
  if (!own_block) return compute();
  std::atomic<bool> done{false};
  stop_ends_call = true;
  std::thread watch([&done] {
    while (!done.load()) {
      if (interrupted && stop_ends_call.load()) ExitStopped();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const int16_t ok = compute();
  stop_ends_call = false;
  done = true;
  watch.join();
  return ok;
}

}  // namespace corpus
