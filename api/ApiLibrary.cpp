// Load and unload of the script API library; see ApiLibrary.h.
#include "api/ApiLibrary.h"

#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/CrashReportHooks.h"
#include "api/ToolPages.h"
#include "controller/ControllerToolWindows.h"
#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "indexes/IndexHandler.h"
#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/tool_names.h"
#include "results/BatchProcedures.h"
#include "setstore7.h"
#include "texts/FontTables.h"
#include "texts/LanguageList.h"
#include "keywords/StoredResultFileCheck.h"
#include "keywords/WholeKeywordsHolder.h"
#include "search/SearchItems.h"
#include "vedivarance/VedivaranceHolder.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs::api {

namespace {

constexpr uint8_t kNoTool = 17;

bool Logging() { return rt::RuntimeLog().Keeping(); }

}  // namespace

void LoadCorpusapi() {
  // The state is made first so that it outlives the unload step (statics
  // end in the reverse order of their making).
  State();
  TempWide();
  InstallBatchDefaults();
  InstallIndexHandlerFactory();
  if (rt::TempFolder().empty()) {
    if (auto f = rt::PrivateTempFolder()) rt::SetTempFolder(*f);
  }
  rt::SetCurrentTool(kNoTool);
  SetupSetstoreSharing();
  if (rt::CurrentTool() == rt::kControllerTool && GetShellWnd() == 0) SetAllDefaults();
  SetUpLogging();
  LibraryProgress();
  rt::SetOwnWindow(0);
  InstallCrashReportHooks();
  CreateLibraryToolPages();
  // With a controller already running the lists are its own (nothing is
  // made; the host is never asked to end).
  PrepareToolWindowLists();
  ResetBaseDataSetType();
  InstallWordlistComparer();
  // The fifteen character sets' font lists (empty, nothing fills them here)
  // and the language list (empty) with the locales the system knows.
  CreateCharsetFontLists();
  CreateLanguageList();
  ClearApiRec();
}

void UnloadCorpusapi() {
  ApiState& s = State();
  try {
    FreeHitlinerHolder();
    FreeKeywordsHolder();
    FreeWordlistHolder();
    for (auto& list : s.search_word_lists) list.reset();
  } catch (...) {
    rt::Fail(u"unloading: " + rt::CaughtExceptionText());
  }
  FreeTagHandlers();
  const uint8_t tool = rt::CurrentTool();
  if (tool < kToolCount) s.chosen_texts[tool].reset();
  ClearApiRec();
  FreeToolWindowLists();
  FreeLibraryToolPages();
  FreeLibraryProgress();
  UnbindOwnWindow();
  QuitMultiToolBase(Logging());
  LogChosenTextsClosing();
  if (Logging()) rt::AddToLogFile(u"quit TEXTBUF", true);
  LogCrashHooksClosing();
  ReleaseBatchProcedures();
  FreeLanguageList();
  FreeCharsetFontLists();
}

}  // namespace qs::api
