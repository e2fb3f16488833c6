// The set-up, stop and release exports, and GetLastFailureMessage.
#include <algorithm>
#include <cstring>

#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "controller/IniSettings.h"
#include "corpusapi.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"
#include "setstore7.h"

using namespace qs;
using namespace qs::api;

extern "C" {

CORPUSAPI_API int32_t GetLastFailureMessage(char16_t* buf, int32_t capacity) {
  return RunExport(u"GetLastFailureMessage", ExportKind::kQuery, int32_t{0},
                   [&] { return CopyToCallerBuffer(rt::FailureMessage(), buf, capacity); });
}

CORPUSAPI_API void ReadSettingsAndSetupWindowMessaging(uint32_t shell_wnd, TYieldProc yield, void* context) {
  RunExport(u"ReadSettingsAndSetupWindowMessaging", ExportKind::kAction, 0, [&] {
    // The library has no window: 1 stands for it as the sender of notices.
    rt::SetOwnWindow(1);
    SetShellWnd(shell_wnd);
    rt::SetYieldProc(yield, context);
    // A missing file leaves the settings as they are (the reader logs it).
    ReadControllerIniSettings();
    return 0;
  });
}

CORPUSAPI_API void SetCurrentTool(uint8_t tool) {
  RunExport(u"SetCurrentTool", ExportKind::kAction, 0, [&] {
    // The per-tool tables have 18 entries: a larger index would run past them.
    if (tool >= kToolCount) {
      Fail(u"SetCurrentTool: tool " + Num(tool) + u" is not 0-17; the tool stays " + Num(rt::CurrentTool()));
      return 0;
    }
    rt::SetCurrentTool(tool);
    return 0;
  });
}

CORPUSAPI_API void SetProcessMessages(TYieldProc yield, void* context) {
  // It cannot fail: the last failure stays readable (a host installs its
  // procedure for each run and takes it back after).
  RunExport(u"SetProcessMessages", ExportKind::kQuery, 0, [&] {
    rt::SetYieldProc(yield, context);
    return 0;
  });
}

CORPUSAPI_API void SetProgressShowProc(TShowProgressNOutOfandMessageProc proc, void* context) {
  RunExport(u"SetProgressShowProc", ExportKind::kAction, 0, [&] {
    State().progress_show = {proc, context};
    return 0;
  });
}

CORPUSAPI_API void SetProgressBarPositionProc(TProgressBarPositionProc proc, void* context) {
  RunExport(u"SetProgressBarPositionProc", ExportKind::kAction, 0, [&] {
    State().progress_bar = {proc, context};
    return 0;
  });
}

CORPUSAPI_API void StopProcessing(void) {
  RunExport(u"StopProcessing", ExportKind::kQuery, 0, [] {
    rt::SetStopState(2);
    return 0;
  });
}

CORPUSAPI_API int16_t FreeUpWordlist(void) {
  return RunExport(u"FreeUpWordlist", ExportKind::kAction, kFalse,
                   [] { return FreeWordlistHolder() ? kTrue : kFalse; });
}

CORPUSAPI_API int16_t FreeFilesToProcess(void) {
  return RunExport(u"FreeFilesToProcess", ExportKind::kAction, kFalse, [] {
    FreeTagHandlers();
    const uint8_t tool = rt::CurrentTool();
    if (tool < kToolCount) State().chosen_texts[tool].reset();
    return kTrue;
  });
}

}  // extern "C"
