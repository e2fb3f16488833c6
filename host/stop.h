// A stop: SIGINT, SIGTERM, SIGHUP and SIGPIPE are caught and the run ends
// at its next step (or at once, during a computation of a run with its own
// settings block), with 128 + the signal.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace corpus {

// The signals that stop a run.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The first stopping signal caught (0: none). The run stops at its next
// progress step and exits with 128 + the signal; what it wrote aside goes,
// and what it had put in place already is named.
extern volatile sig_atomic_t interrupted;
// The run made its own settings block (the caller chose none), so that
// nothing outside the process holds what it keeps.
extern bool own_block;

// SIGINT, SIGTERM and SIGHUP stop the run as Ctrl-C does (a second one ends
// the process at once); SIGPIPE too, but stays caught, so that a write to a
// closed stdout fails instead of ending the process. A signal the caller
// chose to ignore (nohup, a background job) stays ignored.
void CatchStopSignals();

// Ends a stopped run (see stop.cpp for what it removes).
[[noreturn]] void ExitStopped();
void ExitIfStopped();

// The yield procedure given to the library: passes a stop on, draws the
// progress line.
void Yield(void*);

// Runs a library call that writes nothing but into the run's folder aside
// (a computation, a save aside); a stop meanwhile ends the run at once
// (ExitStopped), within about 10 ms when the run has its own block, without
// waiting for the library to call back.
int16_t ComputeEndedByAStop(const std::function<int16_t()>& compute);

}  // namespace corpus
