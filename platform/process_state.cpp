// One copy per process of the state declared in process_state.h.
#include "platform/process_state.h"

#include <chrono>

namespace qs::rt {
namespace {

// Holds the values behind the accessors below in one object, reached through S(). YieldNow,
// MaybeYield and YieldIfDue share last_yield, so a host call made through one restarts the 10 ms
// wait for the others.
struct State {
  YieldProc yield = nullptr;
  void* yield_context = nullptr;
  int32_t stop_state = 0;
  uint8_t current_tool = 17;
  uint32_t own_window = 0;
  std::u16string temp_folder;
  bool batch_mode = false;
  bool quiet = false;
  std::u16string failure;
  bool loaded[4] = {false, false, false, false};
  uint32_t yield_counter = 0;
  std::chrono::steady_clock::time_point last_yield{};
};

// Built on the first call, so a static initialiser elsewhere can use the accessors without
// depending on link order.
State& S() {
  static State state;
  return state;
}

}  // namespace

void SetYieldProc(YieldProc proc, void* context) {
  S().yield = proc;
  S().yield_context = context;
}

void YieldNow() {
  State& s = S();
  // Stamped before the callback runs, so time spent in the host counts towards the next 10 ms.
  s.last_yield = std::chrono::steady_clock::now();
  if (s.yield) s.yield(s.yield_context);
}

// With steps of 1 ms the clock is read only every 256 ms, which is why slow loops need YieldIfDue.
int32_t MaybeYield() {
  State& s = S();
  // Look at the clock only every 256 calls; yield when 10 ms have passed.
  if ((++s.yield_counter & 0xFF) == 0) {
    auto now = std::chrono::steady_clock::now();
    if (now - s.last_yield >= std::chrono::milliseconds(10)) YieldNow();
  }
  // Read after the yield, so a stop set by the host during the callback is returned by this same
  // call.
  return s.stop_state;
}

int32_t YieldIfDue() {
  State& s = S();
  if (std::chrono::steady_clock::now() - s.last_yield >= std::chrono::milliseconds(10)) YieldNow();
  return s.stop_state;
}

int32_t StopState() { return S().stop_state; }
void SetStopState(int32_t value) { S().stop_state = value; }

uint8_t CurrentTool() { return S().current_tool; }
void SetCurrentTool(uint8_t tool) { S().current_tool = tool; }

uint32_t OwnWindow() { return S().own_window; }
void SetOwnWindow(uint32_t handle) { S().own_window = handle; }

const std::u16string& TempFolder() { return S().temp_folder; }
void SetTempFolder(const std::u16string& folder) { S().temp_folder = folder; }

bool BatchMode() { return S().batch_mode; }
void SetBatchMode(bool on) { S().batch_mode = on; }
bool RunWithoutErrorMessages() { return S().quiet; }
void SetRunWithoutErrorMessages(bool on) { S().quiet = on; }

// The reference is to the live string: copy it to keep the text across a later set or clear.
const std::u16string& FailureMessage() { return S().failure; }
void SetFailureMessage(const std::u16string& text) { S().failure = text; }
void ClearFailureMessage() { S().failure.clear(); }

// A kind outside 0 to 3, such as -1 or 4, reads as not loaded, and setting it does nothing.
bool ListLoaded(int kind) { return kind >= 0 && kind < 4 && S().loaded[kind]; }
void SetListLoaded(int kind, bool loaded) {
  if (kind >= 0 && kind < 4) S().loaded[kind] = loaded;
}

namespace {
uint8_t g_tms_style = 7;
}  // namespace

uint8_t Global_TMSStyle() { return g_tms_style; }
void SetGlobal_TMSStyle(uint8_t style) { g_tms_style = style; }

}  // namespace qs::rt
