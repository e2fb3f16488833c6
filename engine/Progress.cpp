/*
 * Keeps one record of a job's progress and delivers each change either to the panels of an
 * attached status bar or, through the shared block and a posted notice, to the controller. The
 * public reporting calls store their value in the record first and then go through Notify, which
 * picks the route from the place shown, the bar and the hidden flag. StartJob and EndJob bypass
 * Notify and write the record directly, so they do not yield. The functions at the end own the
 * single shared object, which is created on demand and can be freed and made again.
 */
#include "engine/Progress.h"

#include <algorithm>
#include <cstring>

#include "engine/SmallRoutines.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

// Panels of the tool's status bar.
constexpr int32_t kPanelShortMessage = 1;
constexpr int32_t kPanelOverall = 2;
constexpr int32_t kPanelThis = 3;
constexpr int32_t kPanelLongMessage = 10;
constexpr int32_t kStyleProgress = 8;
constexpr int32_t kStyleText = 12;

// The code posted for each kind; 0 for none.
uint16_t CodeOfKind(uint8_t kind) {
  // The error kinds have no code, so Notify writes the record for them without posting. Hiding has
  // no kind either: pc_hide is posted directly by Hide and SuspendProgress.
  switch (kind) {
    case pk_this_percent: return pc_this_percent;
    case pk_overall_percent: return pc_overall_percent;
    case pk_short_message: return pc_short_message;
    case pk_long_message: return pc_long_message;
    case pk_show_where: return pc_show;
    case pk_running_words: return pc_running_words;
    case pk_memory: return pc_memory;
    case pk_reset: return pc_reset;
    case pk_clear: return pc_clear;
    case pk_time_to_go: return pc_time_to_go;
    default: return 0;
  }
}

std::u16string Decimal(int32_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

std::unique_ptr<TProgressClass>& ProgressSlot() {
  static std::unique_ptr<TProgressClass> p;
  return p;
}

}  // namespace

TProgressClass::TProgressClass() = default;

// Zeroing the whole field removes the tail of a longer earlier text and leaves the last unit as
// the terminator, since at most 200 units are copied.
void TProgressClass::SetMessage(char16_t* field, const std::u16string& text) {
  std::memset(field, 0, kProgressMessageUnits * sizeof(char16_t));
  size_t n = std::min<size_t>(text.size(), kProgressMessageUnits - 1);
  std::memcpy(field, text.data(), n * sizeof(char16_t));
}

// As text, a value below 1 empties the panel instead of showing "0%".
void TProgressClass::ShowPercentPanel(int32_t panel, int32_t value, bool as_bar) {
  if (as_bar)
    status_bar_->SetPanelProgress(panel, value);
  else
    status_bar_->SetPanelText(panel, value < 1 ? std::u16string() : Decimal(value) + u"%");
}

void TProgressClass::Notify(uint8_t kind) {
  // Reports come only on changes, so each may hand control to the host.
  qs::rt::YieldNow();
  // The caller has already stored its value in params_, so what is held back here still appears in
  // the next record written.
  if (hidden_) return;
  // On this route neither the shared record nor a notice is written, and kinds without a panel,
  // such as running words, show nothing.
  if (at_shell_or_tool_ == at_tool && status_bar_ && status_bar_->PanelCount() >= 1) {
    switch (kind) {
      case pk_this_percent:
        ShowPercentPanel(kPanelThis, params_.this_percent, use_statusbar_this_);
        break;
      case pk_overall_percent:
        ShowPercentPanel(kPanelOverall, params_.overall_percent, use_statusbar_overall_);
        break;
      case pk_short_message:
        status_bar_->SetPanelText(kPanelShortMessage, params_.short_message);
        break;
      case pk_long_message:
        status_bar_->SetPanelText(kPanelLongMessage, params_.long_message);
        break;
      case pk_reset:
      case pk_clear:
        ShowPercentPanel(kPanelThis, 0, use_statusbar_this_);
        ShowPercentPanel(kPanelOverall, 0, use_statusbar_overall_);
        status_bar_->SetPanelText(kPanelLongMessage, u"");
        status_bar_->SetPanelText(kPanelShortMessage, u"");
        break;
      default:
        break;
    }
  } else {
    // The record goes out before the notice, so a controller that reacts to the code finds the new
    // values.
    SetProgressParams(&params_);
    if (uint16_t code = CodeOfKind(kind)) PostToController(code);
  }
  // Errors are messages to the user in both modes: logged and kept as the
  // failure message (no dialog blocks the host).
  if (kind == pk_error || kind == pk_fatal) {
    // ShowError and FatalError put their text in long_message before calling Notify, so the
    // failure message is the one already cut to 200 units.
    qs::rt::Fail(params_.long_message);
    if (kind == pk_fatal) qs::rt::SetStopState(3);
  }
  qs::rt::YieldNow();
}

void TProgressClass::ResetParams(TPoint centre) {
  params_ = tProgressParams{};
  params_.centre_x = centre.x;
  params_.centre_y = centre.y;
  Notify(pk_reset);
}

void TProgressClass::WriteQuietly() { SetProgressParams(&params_); }

void TProgressClass::StartJob() {
  // Saved first because the next assignment zeroes the whole record, and the window's centre must
  // outlast the job.
  const TPoint centre{params_.centre_x, params_.centre_y};
  params_ = tProgressParams{};
  params_.centre_x = centre.x;
  params_.centre_y = centre.y;
  const int32_t none[2] = {0, 0};
  SetTemp2Longint(none);
  WriteQuietly();
  // A display hidden by a job before (clusters, relationships and keywords
  // runs hide it at their end) is shown again where it was: each job
  // reports its own progress.
  if (hidden_) {
    // Done by hand rather than through ShowWhere, whose report would yield.
    hidden_ = false;
    PostToController(pc_show);
  }
}

void TProgressClass::EndJob() {
  // Set directly, as ThisPercent would report. A later ThisPercent(100) then finds no change and
  // stays silent.
  params_.this_percent = 100;
  params_.overall_percent = 100;
  WriteQuietly();
}

void TProgressClass::ClearAllAndShow(TPoint centre_of_app_window, uint8_t shell_or_tool) {
  at_shell_or_tool_ = shell_or_tool;
  // The controller's progress window would come to the front here; there is
  // no window system to ask.
  ShowWhere(shell_or_tool);
  SetUsing_statusbar_progress_THIS(shell_or_tool == at_tool);
  SetUsing_statusbar_progress_OVERALL(shell_or_tool == at_tool);
  ResetParams(centre_of_app_window);
}

void TProgressClass::ClearBarsOnly() {
  ThisPercent(0);
  OverallPercent(0);
}

bool TProgressClass::ThisPercent(int32_t value) {
  // This test keeps calls from a tight loop cheap: Notify and its yields run only when the whole
  // percentage moves.
  if (value == params_.this_percent) return false;
  params_.this_percent = value;
  Notify(pk_this_percent);
  return true;
}

bool TProgressClass::OverallPercent(int32_t value) {
  if (value == params_.overall_percent) return false;
  params_.overall_percent = value;
  Notify(pk_overall_percent);
  return true;
}

void TProgressClass::ProgressShortMessage(const std::u16string& text) {
  SetMessage(params_.short_message, text);
  Notify(pk_short_message);
}

void TProgressClass::ProgressLongMessage(const std::u16string& text) {
  SetMessage(params_.long_message, text);
  Notify(pk_long_message);
}

void TProgressClass::ProgressShortMessageOutOf(const std::u16string& text, int64_t position,
                                               int64_t out_of) {
  ProgressShortMessage(text);
  // The product is formed in 64 bits before dividing: position 30,000,000 gives 3,000,000,000, too
  // large for an int32_t. Position 1 of 3 gives 33.
  if (out_of > 0) ThisPercent(static_cast<int32_t>(position * 100 / out_of));
}

void TProgressClass::RunningWords(int32_t value) {
  params_.running_words = value;
  Notify(pk_running_words);
}

void TProgressClass::Memory() { Notify(pk_memory); }

void TProgressClass::ShowTimeToGo() {
  // Must come before Notify, which returns early while the display is hidden.
  hidden_ = false;
  Notify(pk_time_to_go);
}

void TProgressClass::ShowWhere(uint8_t shell_or_tool) {
  // Both fields are set before the report because Notify chooses its route by them.
  at_shell_or_tool_ = shell_or_tool;
  hidden_ = false;
  Notify(pk_show_where);
}

void TProgressClass::ShowError(const std::u16string& text) {
  SetMessage(params_.long_message, text);
  Notify(pk_error);
}

void TProgressClass::FatalError(const std::u16string& text) {
  SetMessage(params_.long_message, text);
  Notify(pk_fatal);
}

void TProgressClass::Hide() {
  // Switching to text style first makes the zeros from ClearBarsOnly appear as empty panels rather
  // than empty bars.
  SetUsing_statusbar_progress_THIS(false);
  SetUsing_statusbar_progress_OVERALL(false);
  ClearBarsOnly();
  PostToController(pc_hide);
  if (status_bar_ && status_bar_->PanelCount() >= 1) {
    // Blanked directly because ClearBarsOnly reports nothing for a percentage that was already 0.
    status_bar_->SetPanelText(kPanelThis, u"");
    status_bar_->SetPanelText(kPanelOverall, u"");
    status_bar_->SetPanelText(kPanelLongMessage, u"");
  }
  // Set last, since Notify would otherwise drop the reports of ClearBarsOnly.
  hidden_ = true;
}

// Unlike Hide, this leaves the percentages, panels and bar styles as they are, so ResumeProgress
// can carry on from them. The result is always true.
bool TProgressClass::SuspendProgress() {
  PostToController(pc_hide);
  suspended_place_ = at_shell_or_tool_;
  hidden_ = true;
  return hidden_;
}

void TProgressClass::ResumeProgress() { ShowWhere(suspended_place_); }

void TProgressClass::SetUsing_statusbar_progress_THIS(bool b) {
  // The flag is kept even with no bar attached, but attaching one later does not apply the style;
  // this setter has to run again, as it does in ClearAllAndShow.
  use_statusbar_this_ = b;
  if (status_bar_ && status_bar_->PanelCount() >= 1)
    status_bar_->SetPanelStyle(kPanelThis, b ? kStyleProgress : kStyleText);
}

void TProgressClass::SetUsing_statusbar_progress_OVERALL(bool b) {
  use_statusbar_overall_ = b;
  if (status_bar_ && status_bar_->PanelCount() >= 1)
    status_bar_->SetPanelStyle(kPanelOverall, b ? kStyleProgress : kStyleText);
}

TProgressClass& LibraryProgress() {
  auto& p = ProgressSlot();
  if (!p) p = std::make_unique<TProgressClass>();
  return *p;
}

// Asks without creating the object, which calling LibraryProgress would do.
bool LibraryProgressExists() { return ProgressSlot() != nullptr; }

void FreeLibraryProgress() {
  if (qs::rt::RuntimeLog().Keeping()) qs::rt::AddToLogFile(u"quit quillo_minimal_progress, ", false);
  // References obtained from LibraryProgress dangle after this; the next call to it makes a fresh
  // object with no status bar attached.
  ProgressSlot().reset();
}

}  // namespace qs
