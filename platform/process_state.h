// Process-wide state shared by every library of the suite loaded in one process
// (Lemmatix and Corpusapi both see this one copy): the host's yield procedure,
// the stop state, the current tool, the own window handle, the temporary
// folder, the batch and quiet flags, the last failure message and the
// loaded-list flags. Nothing here is thread-safe: the libraries run on the
// caller's thread, one call at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rt_export.h"

namespace qs::rt {

// Host callback "procedure plus context": the context is the first argument.
using YieldProc = void (*)(void* context);

// Installs the host's yield procedure (nullptr restores the default, which
// does nothing: there is no message pump on this platform).
RT_API void SetYieldProc(YieldProc proc, void* context);
// Calls the yield procedure at once.
RT_API void YieldNow();
// Cheap form for long loops: calls the host at most about once per 10 ms of
// work (a counter plus a clock check), so a corpus of 10^8 words does not make
// 10^8 host calls. Returns the stop state afterwards.
RT_API int32_t MaybeYield();
// For loops whose steps take a millisecond or more: calls the host when
// 10 ms have passed since it was last called (a clock check each call).
// Returns the stop state afterwards.
RT_API int32_t YieldIfDue();

// Stop state: 0 running, 2 stop requested, 3 or more skip completion.
RT_API int32_t StopState();
RT_API void SetStopState(int32_t value);

// Current tool index (0..17; 17 means no tool).
RT_API uint8_t CurrentTool();
RT_API void SetCurrentTool(uint8_t tool);

// The library's own window handle (32-bit, as in the settings block).
RT_API uint32_t OwnWindow();
RT_API void SetOwnWindow(uint32_t handle);

// The process-wide temporary folder (UTF-16, no trailing "/").
RT_API const std::u16string& TempFolder();
RT_API void SetTempFolder(const std::u16string& folder);

// Batch mode and run-without-error-messages flags.
RT_API bool BatchMode();
RT_API void SetBatchMode(bool on);
RT_API bool RunWithoutErrorMessages();
RT_API void SetRunWithoutErrorMessages(bool on);

// The last failure message (what an export stores before returning failure).
// A failure is recorded with Fail (platform/failure.h), which also logs it;
// SetFailureMessage alone only puts back a message that was there before.
RT_API const std::u16string& FailureMessage();
RT_API void SetFailureMessage(const std::u16string& text);
RT_API void ClearFailureMessage();

// Loaded flags of the four list kinds (0 lemma, 1 match, 2 stop, 3 relation).
RT_API bool ListLoaded(int kind);
RT_API void SetListLoaded(int kind, bool loaded);

// The colour style the suite's displays and exports use (0-12); 7 at start.
RT_API uint8_t Global_TMSStyle();
RT_API void SetGlobal_TMSStyle(uint8_t style);

}  // namespace qs::rt
