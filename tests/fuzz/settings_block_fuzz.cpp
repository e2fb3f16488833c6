// Fuzz target: the settings block as another process may have left it: the
// input's bytes become the block (the rest zeros) and every getter without
// arguments reads it. Strings in the block need not end, numbers need not
// make sense: every getter must still return without reading past the block.
// fuzz-links: Setstore7_static corpusrt
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "settings/SetstoreShared.h"
#include "settings/SettingsBlock.h"
#include "setstore7.h"
#include "tests/fuzz/fuzz_settings.h"

namespace {

// Running total that takes in what the getters give back. Being volatile, its reads and writes
// must really happen, so the values fed to it cannot be dropped as unused. It is never reset or
// checked, and as an unsigned number it simply wraps on overflow.
volatile uint64_t sink;
// Uses up one getter's result, deducing T from it, so one call form serves numbers, enums and
// pointers alike. A getter that returns a struct by value would not compile here unless the struct
// converts to an integer.
template <class T>
void Touch(T v) {
  // The choice has to be made at compile time: static_cast cannot turn a pointer into an integer,
  // so with a plain if the last branch would not compile for pointer results.
  if constexpr (std::is_pointer_v<T>) {
    // Null is accepted as a result. Otherwise only the first element is read, which shows that the
    // pointer can be followed but not that the string behind it ends.
    if (v) sink = sink + static_cast<uint64_t>(v[0]);
  } else {
    sink = sink + static_cast<uint64_t>(v);
  }
}

}  // namespace

// libFuzzer calls this once, before the first input. The switch to the process's own block has to
// come first, since each input then overwrites that block with raw bytes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qs::fuzz::UseOwnSettingsBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* block = qs::settings::BlockBytes();
  if (!block) return 0;
  const size_t n = qs::settings::layout::kSettingsBlockSize;
  // The block outlives each call, so it is cleared first. Otherwise a short input would run on top
  // of the previous one's tail, and a failure could not be repeated from its input alone.
  std::memset(block, 0, n);
  // Input beyond the block's size is ignored; a 3-byte input sets bytes 0 to 2 and leaves the rest
  // zero.
  std::memcpy(block, data, size < n ? size : n);
  // The getters are listed by hand, so a new one is covered only once it is added here.
  Touch(GetAskWhetherToSaveModifiedData());
  Touch(GetAskWhetherToSaveRunConcData());
  Touch(GetAutoSave());
  Touch(GetAutoSaveMinutes());
  Touch(GetCallingTool());
  Touch(GetChosenLanguageInterface());
  Touch(GetConcCharactersForTextOnly());
  Touch(GetConcFileNameWanted());
  Touch(GetConcSaveRecBlanking());
  Touch(GetConcSaveRecCharactersToSaveOnDisk());
  Touch(GetConcSaveRecCollocHorizons());
  Touch(GetConcSaveRecCollocMinFreq());
  Touch(GetConcSaveRecCollocMinLength());
  Touch(GetConcSaveRecContextHorizons());
  Touch(GetConcSaveRecDisplayOptions());
  Touch(GetConcSaveRecEntriesWantedPerSW());
  Touch(GetConcSaveRecHideOptions());
  Touch(GetConcSaveRecWithCollocates());
  Touch(GetConvertTextFileOptions());
  Touch(GetCurrentEntries());
  Touch(GetCurrentList());
  Touch(GetCurrentTMSStyle());
  Touch(GetCustomLanguageTagsLoaded());
  Touch(GetCutLowCase());
  Touch(GetCutStartOfTextLine());
  Touch(GetDeadKeyListCustomised());
  Touch(GetDefaultMonitor());
  Touch(GetDefaultTextFolder());
  Touch(GetDefaultTextSpecs());
  Touch(GetDisplayWordsPerMillion());
  Touch(GetDownloadMediaFolder());
  Touch(GetEndOfTextHeader());
  Touch(GetExactWordLength());
  Touch(GetFileChooseListStyle());
  Touch(GetHelpfilename());
  Touch(GetHitlinerParam());
  Touch(GetIgnoreTagsSpan());
  Touch(GetInstructionsFolder());
  Touch(GetIsDoublingWords());
  Touch(GetKeyboardChoice());
  Touch(GetKeywordsSettingsHandleAmount());
  Touch(GetKwSort());
  Touch(GetKwsAllIn_one_ResultsFile());
  Touch(GetLemmaHeadWordFreqOnly());
  Touch(GetLemmaOmitHeadWordInWordlist());
  Touch(GetLogging());
  Touch(GetMaximumPrintFrequency());
  Touch(GetMaySaveQSBufferFile());
  Touch(GetMenuAltered());
  Touch(GetMinimumPrintFrequency());
  Touch(GetMyTempFilename());
  Touch(GetNamesOfFavouriteLanguages());
  Touch(GetOpenAndSaveDialogOption());
  Touch(GetPostProcessSaveFilenames());
  Touch(GetPrintConfirmation());
  Touch(GetProgressWnd());
  Touch(GetQSHelpAccessMode());
  Touch(GetQShellInitialised());
  Touch(GetRandomRange());
  Touch(GetRandomising());
  Touch(GetRestrictTo3LetterExtensions());
  Touch(GetSavingFileOrderIndex());
  Touch(GetSavingWordlistIndex());
  Touch(GetSettingsSimple());
  Touch(GetShellWnd());
  Touch(GetShouldColourPercentages());
  Touch(GetShowViewerUnusualLinesToolbar());
  Touch(GetStringLoadingSafetyLimit());
  Touch(GetTagModified());
  Touch(GetTagTranslateModified());
  Touch(GetTagsExcludeModified());
  Touch(GetTagsExcludeWanted());
  Touch(GetTagsToExcludeFilename());
  Touch(GetTagsToIncludeFilename());
  Touch(GetTagsToTranslateFilename());
  Touch(GetTagsTranslateWanted());
  Touch(GetTagsWanted());
  Touch(GetTempBoolean());
  Touch(GetTempLongint());
  Touch(GetTempOne32char());
  Touch(GetTempPathFolder());
  Touch(GetTempURL());
  Touch(GetTempZipFolder());
  Touch(GetTextSelectingAtAll());
  Touch(GetTextSelectingWithin());
  Touch(GetTextsChosenFor());
  Touch(GetTheLogFilename());
  Touch(GetThisTextFileWanted());
  Touch(GetTimeLinePlotBase());
  Touch(GetTimeLinePlotBaseRounding());
  Touch(GetTimesEndOfTextHeaderCut());
  Touch(GetTotalBytes());
  Touch(GetUNCNetworkFilesChecking());
  Touch(GetUpdateCheckFrequency());
  Touch(GetUserDLLFileName());
  Touch(GetUserHasMSWord());
  Touch(GetUserHasUsedQuillo());
  Touch(GetUserReadWriteFolder());
  Touch(GetVedivaranceSWFilename());
  Touch(GetViewerAlignMode());
  Touch(GetWordListClusterTag());
  Touch(GetWordListDispersionDivisions());
  Touch(GetWordlistIndexHighFreqNum());
  // No result is compared with an expected value; a failure shows only as a crash, a hang or a
  // sanitizer report.
  return 0;
}
