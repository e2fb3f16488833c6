// Progress reporting of long computations: two percentages, a running-word
// count, a short and a long message, requests to show memory or the time to
// go, and errors. By default each report writes the 832-byte progress record
// into the shared settings block (SetProgressParams) and posts a notice code
// to the controller window (PostToController); when a status bar is attached
// and progress is shown at the tool, it fills the bar's panels instead. Every
// report yields through the process-wide yield procedure before and after.
//
// A fatal error never ends the host's process: it writes the record and the
// log, stores the failure message, sets the stop state to 3 and returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qs {

inline constexpr int kProgressMessageUnits = 201;  // 200 characters and a zero

// The progress record as the controller reads it from the shared block.
struct tProgressParams {
  int32_t reserved0;
  int32_t this_percent;
  int32_t overall_percent;
  int32_t centre_x;
  int32_t centre_y;
  int32_t reserved20;
  int32_t running_words;
  char16_t short_message[kProgressMessageUnits];
  char16_t long_message[kProgressMessageUnits];
};
static_assert(sizeof(tProgressParams) == 832);
static_assert(offsetof(tProgressParams, this_percent) == 4);
static_assert(offsetof(tProgressParams, overall_percent) == 8);
static_assert(offsetof(tProgressParams, centre_x) == 12);
static_assert(offsetof(tProgressParams, running_words) == 24);
static_assert(offsetof(tProgressParams, short_message) == 28);
static_assert(offsetof(tProgressParams, long_message) == 430);

// Report kinds.
enum TProgressKind : uint8_t {
  pk_this_percent = 0,
  pk_overall_percent = 1,
  pk_short_message = 2,
  pk_long_message = 3,
  pk_show_where = 4,
  pk_running_words = 5,
  pk_unused6 = 6,
  pk_memory = 7,
  pk_reset = 8,
  pk_clear = 9,
  pk_time_to_go = 10,
  pk_error = 11,
  pk_fatal = 12,
};

// Notice codes posted to the controller.
enum TProgressCode : uint16_t {
  pc_show = 6100,
  pc_memory = 6101,
  pc_time_to_go = 6102,
  pc_this_percent = 6104,
  pc_overall_percent = 6105,
  pc_long_message = 6106,
  pc_hide = 6107,
  pc_running_words = 6108,
  pc_clear = 6111,
  pc_reset = 6112,
  pc_short_message = 6113,
};

// Where progress is shown (TShellOrTool).
enum TShellOrTool : uint8_t { at_shell = 0, at_tool = 1 };

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// A tool's status bar, when one is attached: numbered panels.
class TProgressStatusBar {
 public:
  virtual ~TProgressStatusBar() = default;
  virtual int32_t PanelCount() const = 0;
  virtual void SetPanelText(int32_t panel, const std::u16string& text) = 0;
  virtual void SetPanelProgress(int32_t panel, int32_t percent) = 0;
  virtual void SetPanelStyle(int32_t panel, int32_t style) = 0;
};

class TProgressClass {
 public:
  TProgressClass();

  void ClearAllAndShow(TPoint centre_of_app_window, uint8_t shell_or_tool);
  void ClearBarsOnly();
  // Store and report only a changed value; the result says whether it changed.
  bool ThisPercent(int32_t value);
  bool OverallPercent(int32_t value);
  // The field is zeroed, then takes at most 200 characters of text.
  void ProgressShortMessage(const std::u16string& text);
  void ProgressLongMessage(const std::u16string& text);
  // The short message, then position * 100 / out_of as this task's percentage
  // (64-bit) when out_of is above 0.
  void ProgressShortMessageOutOf(const std::u16string& text, int64_t position, int64_t out_of);
  void RunningWords(int32_t value);
  void Memory();
  void ShowTimeToGo();
  void ShowWhere(uint8_t shell_or_tool);
  void ShowError(const std::u16string& text);
  // See the file comment: logs, stores the failure message, stop state 3.
  void FatalError(const std::u16string& text);
  void Hide();
  // Hides the display and remembers where it was shown; the result is Hidden.
  bool SuspendProgress();
  void ResumeProgress();
  void ResetParams(TPoint centre);
  // A new job (a computation or a save) starts at 0 of its own work: the
  // percentages, the running words and both messages are cleared, and the
  // shared block's text i of n goes back to 0 of 0, so that nothing of the
  // job before is shown. Written without a report (no yield). A display that
  // a job before hid is shown again (the notice 6100 is posted).
  void StartJob();
  // A whole job ends at 100: both percentages 100 (the message stays the
  // job's own), written without a report.
  void EndJob();

  void SetProgressStatusBar(TProgressStatusBar* bar) { status_bar_ = bar; }
  void SetUsing_statusbar_progress_THIS(bool b);
  void SetUsing_statusbar_progress_OVERALL(bool b);

  const tProgressParams& Params() const { return params_; }
  bool Hidden() const { return hidden_; }
  uint8_t AtShellOrTool() const { return at_shell_or_tool_; }
  bool UsingStatusbarProgressThis() const { return use_statusbar_this_; }
  bool UsingStatusbarProgressOverall() const { return use_statusbar_overall_; }

 private:
  void Notify(uint8_t kind);
  // The record into the shared block (where hosts read it), without the
  // yield and the notice of a report.
  void WriteQuietly();
  void ShowPercentPanel(int32_t panel, int32_t value, bool as_bar);
  void SetMessage(char16_t* field, const std::u16string& text);

  bool use_statusbar_this_ = false;
  bool use_statusbar_overall_ = false;
  tProgressParams params_{};
  TProgressStatusBar* status_bar_ = nullptr;
  bool hidden_ = false;
  uint8_t at_shell_or_tool_ = at_shell;
  uint8_t suspended_place_ = at_shell;
};

// The library's one progress object, made on first use.
TProgressClass& LibraryProgress();
bool LibraryProgressExists();
// At unload: logs "quit quillo_minimal_progress, " (no line break) when
// logging is on and frees the object.
void FreeLibraryProgress();

}  // namespace qs
