/* libSetstore7: the suite's settings, kept in one named block of shared memory
 * that every process of the suite maps (96,784 bytes of fixed layout).
 *
 * Conventions
 * - Call SetupSetstoreSharing once before any other function; calling it again
 *   closes this process's view and maps the block again.
 * - Booleans are one byte (uint8_t): 0 is false, any other value true. Setters
 *   store the byte the caller gives; the library itself writes 1 for true.
 * - Texts are zero-terminated UTF-16 (char16_t). A getter of a text returns a
 *   pointer into the shared block; it stays valid while the block is mapped
 *   (until the next SetupSetstoreSharing or the library's unload) and shows
 *   whatever any process writes there later. Never free it.
 * - Window handles are 32-bit unsigned values, as stored in the block.
 * - Setters that report a change return 1 when the stored value changed.
 * - With no block mapped (SetupSetstoreSharing not called, or the mapping
 *   failed) every accessor returns a neutral value (0, false, an empty text,
 *   a zeroed record) and writes nothing.
 * - No C++ exception crosses this interface.
 * - The header offers no locking: the block has none; the later write wins.
 */
#ifndef SETSTORE7_H
#define SETSTORE7_H

#include <stdint.h>

#if defined(BUILDING_SETSTORE7)
#define SETSTORE7_API __attribute__((visibility("default")))
#else
#define SETSTORE7_API
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h> /* char16_t */
#endif

/* ---- The shared block ---- */

/* Maps the settings block, creating a fresh block of zeros (with the block
 * size 96,784 as a 32-bit word at offset 0) when no other process maps it. */
SETSTORE7_API void SetupSetstoreSharing(void);

/* BEGIN settings accessors */
/* Settings accessors. A getter named Get plus the setting reads it; a setter
 * named Set plus the setting writes it. Unless its comment says otherwise:
 * - A scalar or record setter writes only a value that differs from the stored
 *   one and returns 1 exactly when it wrote (a record is compared byte by
 *   byte). A record argument or buffer is the size given beside it.
 * - A text setter compares the text (up to its first 0) with the stored text;
 *   when they differ it stores at most the field's length minus one units and
 *   a 0 and returns 1. A longer text is stored cut, so the same call returns
 *   1 again. A null text is the empty text.
 * - A folder setter first turns the folder into its absolute form without a
 *   trailing "/" (folders of at most 3 characters stay as they are), at most
 *   260 units, and compares all 261 units of the field.
 * - A text pointer getter returns the field inside the block (see the
 *   conventions above); an indexed one returns NULL for an index out of range.
 * - Text copy getters, (char16_t* buffer, int32_t capacity): the caller's
 *   buffer receives the stored text cut to capacity - 1 units, a 0, and zeros
 *   up to the field's length or the capacity, whichever is less; the result
 *   is the stored text's length in units (compare it with capacity to see a
 *   cut). A null buffer or a capacity below 1 receives nothing. The field's
 *   length is given beside each.
 * - Indexes are checked: out of range a getter returns 0 (a zero-filled
 *   buffer) and a setter returns 0 and writes nothing, except where a comment
 *   gives another answer.
 * - Colours are 32-bit values (red in the low byte); window handles uint32_t.
 */

/* ---- byte values ---- */
SETSTORE7_API uint8_t GetCurrentTMSStyle(void);
SETSTORE7_API uint8_t SetCurrentTMSStyle(uint8_t value);
SETSTORE7_API uint8_t GetCustomLanguageTagsLoaded(void);
SETSTORE7_API uint8_t SetCustomLanguageTagsLoaded(uint8_t value);
SETSTORE7_API uint8_t GetUNCNetworkFilesChecking(void);
SETSTORE7_API uint8_t SetUNCNetworkFilesChecking(uint8_t value);
SETSTORE7_API uint8_t GetDisplayWordsPerMillion(void);
SETSTORE7_API uint8_t GetPostProcessSaveFilenames(void);
SETSTORE7_API uint8_t SetPostProcessSaveFilenames(uint8_t value);
SETSTORE7_API uint8_t GetAutoSave(void);
SETSTORE7_API uint8_t SetAutoSave(uint8_t value);
SETSTORE7_API uint8_t GetAskWhetherToSaveModifiedData(void);
SETSTORE7_API uint8_t SetAskWhetherToSaveModifiedData(uint8_t value);
SETSTORE7_API uint8_t GetAskWhetherToSaveRunConcData(void);
SETSTORE7_API uint8_t SetAskWhetherToSaveRunConcData(uint8_t value);
SETSTORE7_API uint8_t GetShouldColourPercentages(void);
SETSTORE7_API uint8_t SetShouldColourPercentages(uint8_t value);
SETSTORE7_API uint8_t GetMaySaveQSBufferFile(void);
SETSTORE7_API uint8_t SetMaySaveQSBufferFile(uint8_t value);
SETSTORE7_API uint8_t GetTimeLinePlotBase(void);
SETSTORE7_API uint8_t SetTimeLinePlotBase(uint8_t value);
SETSTORE7_API uint8_t GetTimeLinePlotBaseRounding(void);
SETSTORE7_API uint8_t SetTimeLinePlotBaseRounding(uint8_t value);
SETSTORE7_API uint8_t GetQSHelpAccessMode(void);
SETSTORE7_API uint8_t SetQSHelpAccessMode(uint8_t value);
SETSTORE7_API uint8_t GetOpenAndSaveDialogOption(void);
SETSTORE7_API uint8_t SetOpenAndSaveDialogOption(uint8_t value);
SETSTORE7_API uint8_t GetDeadKeyListCustomised(void);
SETSTORE7_API uint8_t SetDeadKeyListCustomised(uint8_t value);
SETSTORE7_API uint8_t GetRestrictTo3LetterExtensions(void);
SETSTORE7_API uint8_t SetRestrictTo3LetterExtensions(uint8_t value);
SETSTORE7_API uint8_t GetMenuAltered(void);
SETSTORE7_API uint8_t GetUpdateCheckFrequency(void);
SETSTORE7_API uint8_t SetUpdateCheckFrequency(uint8_t value);
SETSTORE7_API uint8_t GetLemmaHeadWordFreqOnly(void);
SETSTORE7_API uint8_t SetLemmaHeadWordFreqOnly(uint8_t value);
SETSTORE7_API uint8_t GetLemmaOmitHeadWordInWordlist(void);
SETSTORE7_API uint8_t SetLemmaOmitHeadWordInWordlist(uint8_t value);
SETSTORE7_API uint8_t GetConvertTextFileOptions(void);
SETSTORE7_API uint8_t SetConvertTextFileOptions(uint8_t value);
SETSTORE7_API uint8_t GetSettingsSimple(void);
SETSTORE7_API uint8_t SetSettingsSimple(uint8_t value);
SETSTORE7_API uint8_t GetTextsChosenFor(void);
SETSTORE7_API uint8_t SetTextsChosenFor(uint8_t value);
SETSTORE7_API uint8_t GetUserHasUsedQuillo(void);
SETSTORE7_API uint8_t SetUserHasUsedQuillo(uint8_t value);
SETSTORE7_API uint8_t GetQShellInitialised(void);
SETSTORE7_API uint8_t SetQShellInitialised(uint8_t value);
SETSTORE7_API uint8_t GetKwSort(void);
SETSTORE7_API uint8_t SetKwSort(uint8_t value);
SETSTORE7_API uint8_t GetShowViewerUnusualLinesToolbar(void);
SETSTORE7_API uint8_t SetShowViewerUnusualLinesToolbar(uint8_t value);
SETSTORE7_API uint8_t GetViewerAlignMode(void);
SETSTORE7_API uint8_t SetViewerAlignMode(uint8_t value);
SETSTORE7_API uint8_t GetKwsAllIn_one_ResultsFile(void);
SETSTORE7_API uint8_t SetKwsAllIn_one_ResultsFile(uint8_t value);
SETSTORE7_API uint8_t GetTempBoolean(void);
SETSTORE7_API uint8_t SetTempBoolean(uint8_t value);
SETSTORE7_API uint8_t GetUserHasMSWord(void);
SETSTORE7_API uint8_t SetUserHasMSWord(uint8_t value);
SETSTORE7_API uint8_t GetRandomising(void);
SETSTORE7_API uint8_t SetRandomising(uint8_t value);
SETSTORE7_API uint8_t GetExactWordLength(void);
SETSTORE7_API uint8_t SetExactWordLength(uint8_t value);
SETSTORE7_API uint8_t GetCurrentList(void);
SETSTORE7_API uint8_t SetCurrentList(uint8_t value);
SETSTORE7_API uint8_t GetSavingWordlistIndex(void);
SETSTORE7_API uint8_t SetSavingWordlistIndex(uint8_t value);
SETSTORE7_API uint8_t GetSavingFileOrderIndex(void);
SETSTORE7_API uint8_t SetSavingFileOrderIndex(uint8_t value);
SETSTORE7_API uint8_t GetTextSelectingWithin(void);
SETSTORE7_API uint8_t SetTextSelectingWithin(uint8_t value);
SETSTORE7_API uint8_t GetTextSelectingAtAll(void);
SETSTORE7_API uint8_t SetTextSelectingAtAll(uint8_t value);
SETSTORE7_API uint8_t GetHitlinerParam(void);
SETSTORE7_API uint8_t GetCutLowCase(void);
SETSTORE7_API uint8_t GetIsDoublingWords(void);
SETSTORE7_API uint8_t GetCallingTool(void);
SETSTORE7_API uint8_t GetLogging(void);
SETSTORE7_API uint8_t GetPrintConfirmation(void);
SETSTORE7_API uint8_t SetPrintConfirmation(uint8_t value);
SETSTORE7_API uint8_t GetKeywordsSettingsHandleAmount(void);
SETSTORE7_API uint8_t SetKeywordsHandleAmount(uint8_t value);
SETSTORE7_API uint8_t GetConcFileNameWanted(void);
SETSTORE7_API uint8_t SetConcFileNameWanted(uint8_t value);
SETSTORE7_API uint8_t GetTagModified(void);
SETSTORE7_API uint8_t SetTagModified(uint8_t value);
SETSTORE7_API uint8_t GetTagsExcludeModified(void);
SETSTORE7_API uint8_t SetTagsExcludeModified(uint8_t value);
SETSTORE7_API uint8_t GetTagTranslateModified(void);
SETSTORE7_API uint8_t SetTagTranslateModified(uint8_t value);
SETSTORE7_API uint8_t SetTextSettingsRequirePrecomposedCharacters(uint8_t value);
SETSTORE7_API uint8_t SetTextSettingsNumbersIncluded(uint8_t value);
SETSTORE7_API uint8_t SetTagVisibility(uint8_t value);
SETSTORE7_API uint8_t SetTagTreatment(uint8_t value);
SETSTORE7_API uint8_t SetClearingDefaultMarkup(uint8_t value);

/* ---- fields of the vedivarance settings (ConcSaveRec) ----
 * The word setters take the whole 81-unit field (162 bytes), compared and
 * copied as it is. */
SETSTORE7_API uint8_t GetConcSaveRecWithCollocates(void);
SETSTORE7_API uint8_t SetConcSaveRecWithCollocates(uint8_t value);
SETSTORE7_API uint8_t GetConcSaveRecBlanking(void);
SETSTORE7_API uint8_t SetConcSaveRecBlanking(uint8_t value);
SETSTORE7_API uint8_t GetConcSaveRecDisplayOptions(void);
SETSTORE7_API uint8_t SetConcSaveRecDisplayOptions(uint8_t value);
SETSTORE7_API uint8_t GetConcSaveRecHideOptions(void);
SETSTORE7_API uint8_t SetConcSaveRecHideOptions(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecPlotFilesBeforeSWs(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecShowColloc0Freq(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecCollocatesStopAt(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecContextStopAt(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecWithContext(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecCollocatesCaseSensitive(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecIgnoreConcTextStats(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecMergeSWSForCollocs(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecSkipPunctuation(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecSWPadded(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecShowFullFilenamePath(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecColouringOptions(uint8_t value);
SETSTORE7_API uint8_t SetConcSaveRecClusterSettingsToLeft(int16_t value);
SETSTORE7_API uint8_t SetConcSaveRecClusterSettingsToRight(int16_t value);
SETSTORE7_API uint8_t SetConcSaveRecClusterSettingsMinFreq(int16_t value);
SETSTORE7_API uint8_t SetConcSaveRecClusterNMIn(int16_t value);
SETSTORE7_API uint8_t SetConcSaveRecClusterNMax(int16_t value);
SETSTORE7_API uint16_t GetConcSaveRecCharactersToSaveOnDisk(void);
SETSTORE7_API uint8_t SetConcSaveRecCharactersToSaveOnDisk(uint16_t value);
SETSTORE7_API uint16_t GetConcSaveRecCollocMinFreq(void);
SETSTORE7_API uint8_t SetConcSaveRecCollocMinFreq(uint16_t value);
SETSTORE7_API int16_t GetConcSaveRecCollocMinLength(void);
SETSTORE7_API uint8_t SetConcSaveRecCollocMinLength(int16_t value);
SETSTORE7_API int32_t GetConcSaveRecEntriesWantedPerSW(void);
SETSTORE7_API uint8_t SetConcSaveRecEntriesWantedPerSw(int32_t value);
SETSTORE7_API uint8_t SetConcSaveRecAvoidHitsWithin(int32_t value);
SETSTORE7_API int32_t GetConcSaveRecCollocHorizons(void);
SETSTORE7_API uint8_t SetConcSaveRecCollocHorizons(int32_t value);
SETSTORE7_API int32_t GetConcSaveRecContextHorizons(void);
SETSTORE7_API uint8_t SetConcSaveRecContextHorizons(int32_t value);
SETSTORE7_API int32_t GetConcSaveRecSearchword(char16_t* buffer, int32_t capacity); /* 81 units */
SETSTORE7_API int32_t GetConcSaveRecExclusionword(char16_t* buffer, int32_t capacity); /* 81 units */
SETSTORE7_API int32_t GetConcSaveRecContextword(char16_t* buffer, int32_t capacity); /* 81 units */
SETSTORE7_API uint8_t SetConcSaveRecSearchword(const void* record); /* 162 bytes */
SETSTORE7_API uint8_t SetConcSaveRecExclusionword(const void* record); /* 162 bytes */
SETSTORE7_API uint8_t SetConcSaveRecContextword(const void* record); /* 162 bytes */

/* ---- keyword settings fields ---- */
SETSTORE7_API uint8_t SetKeyWordsSettingsMaxWanted(int32_t value);
SETSTORE7_API int32_t GetKeywordsSettingsReferenceCorpus(char16_t* buffer, int32_t capacity); /* 261 units */
SETSTORE7_API uint8_t SetKeywordsSettingsReferenceCorpus(const char16_t* text);

/* ---- 16-bit values ---- */
SETSTORE7_API int16_t GetWordListDispersionDivisions(void);
SETSTORE7_API uint8_t SetWordListDispersionDivisions(int16_t value);
SETSTORE7_API int16_t GetRandomRange(void);
SETSTORE7_API uint8_t SetRandomRange(int16_t value);
SETSTORE7_API int16_t GetWordlistIndexHighFreqNum(void);
SETSTORE7_API uint8_t SetWordlistIndexHighFreqNum(int16_t value);
SETSTORE7_API int32_t GetFileChooseListStyle(void);
SETSTORE7_API uint8_t SetFileChooseListStyle(int32_t value);
SETSTORE7_API int32_t GetIgnoreTagsSpan(void);
SETSTORE7_API uint8_t SetIgnoreTagsSpan(int32_t value);

/* ---- 32-bit values ---- */
SETSTORE7_API int32_t GetStringLoadingSafetyLimit(void);
SETSTORE7_API uint8_t SetStringLoadingSafetyLimit(int32_t value);
SETSTORE7_API int32_t GetDefaultMonitor(void);
SETSTORE7_API uint8_t SetDefaultMonitor(int32_t value);
SETSTORE7_API int32_t GetAutoSaveMinutes(void);
SETSTORE7_API uint8_t SetAutoSaveMinutes(int32_t value);
SETSTORE7_API int32_t GetKeyboardChoice(void);
SETSTORE7_API uint8_t SetKeyboardChoice(int32_t value);
SETSTORE7_API int32_t GetChosenLanguageInterface(void);
SETSTORE7_API uint8_t SetChosenLanguageInterface(int32_t value);
SETSTORE7_API int32_t GetTempOne32char(void);
SETSTORE7_API uint8_t SetTempOne32char(int32_t value);
SETSTORE7_API int32_t GetTempLongint(void);
SETSTORE7_API uint8_t SetTempLongint(int32_t value);
SETSTORE7_API int32_t GetCurrentEntries(void);
SETSTORE7_API uint8_t SetCurrentEntries(int32_t value);
SETSTORE7_API int32_t GetTimesEndOfTextHeaderCut(void);
SETSTORE7_API uint8_t SetTimesEndOfTextHeaderCut(int32_t value);
SETSTORE7_API int32_t GetCutStartOfTextLine(void);
SETSTORE7_API uint8_t SetCutStartOfTextLine(int32_t value);
SETSTORE7_API int32_t GetMinimumPrintFrequency(void);
SETSTORE7_API uint8_t SetMinimumPrintFrequency(int32_t value);
SETSTORE7_API int32_t GetMaximumPrintFrequency(void);
SETSTORE7_API uint8_t SetMaximumPrintFrequency(int32_t value);
SETSTORE7_API int32_t GetTotalBytes(void);
SETSTORE7_API uint8_t SetTotalBytes(int32_t value);
SETSTORE7_API int32_t GetConcCharactersForTextOnly(void);
SETSTORE7_API uint8_t SetConcCharactersForTextOnly(int32_t value);
SETSTORE7_API uint32_t GetProgressWnd(void);
SETSTORE7_API uint8_t SetProgressWnd(uint32_t value);
SETSTORE7_API uint32_t GetShellWnd(void);
SETSTORE7_API uint8_t SetShellWnd(uint32_t value);
SETSTORE7_API int32_t GetTagsWanted(void);
SETSTORE7_API int32_t GetTagsTranslateWanted(void);
SETSTORE7_API uint8_t SetTagsTranslateWanted(int32_t value);
SETSTORE7_API int32_t GetTagsExcludeWanted(void);
SETSTORE7_API uint8_t SetTagsExcludeWanted(int32_t value);

/* ---- whole records (buffer sizes beside them) ---- */
SETSTORE7_API void GetPlotSettings(void* buffer); /* 60 bytes */
SETSTORE7_API uint8_t SetPlotSettings(const void* record); /* 60 bytes */
SETSTORE7_API void GetCharGramSettings(void* buffer); /* 124 bytes */
SETSTORE7_API uint8_t SetCharGramSettings(const void* record); /* 124 bytes */
SETSTORE7_API void GetMovingWindowSettings(void* buffer); /* 68 bytes */
SETSTORE7_API uint8_t SetMovingWindowSettings(const void* record); /* 68 bytes */
SETSTORE7_API void GetCollocateScriptSettings(void* buffer); /* 84 bytes */
SETSTORE7_API uint8_t SetCollocateScriptSettings(const void* record); /* 84 bytes */
SETSTORE7_API void GetVersionInfo(void* buffer); /* 204 bytes */
SETSTORE7_API uint8_t SetVersionInfo(const void* record); /* 204 bytes */
SETSTORE7_API void GetWordCloudSettings(void* buffer); /* 60 bytes */
SETSTORE7_API uint8_t SetWordCloudSettings(const void* record); /* 60 bytes */
SETSTORE7_API void GetWordlistIndexSettings(void* buffer); /* 3352 bytes */
SETSTORE7_API uint8_t SetWordlistIndexSettings(const void* record); /* 3352 bytes */
SETSTORE7_API void GetConcgramMutualChecks(void* buffer); /* 256 bytes */
SETSTORE7_API uint8_t SetConcgramMutualChecks(const void* record); /* 256 bytes */
SETSTORE7_API void GetConcgramSettings(void* buffer); /* 96 bytes */
SETSTORE7_API uint8_t SetConcgramSettings(const void* record); /* 96 bytes */
SETSTORE7_API void GetProxySettings(void* buffer); /* 908 bytes */
SETSTORE7_API uint8_t SetProxySettings(const void* record); /* 908 bytes */
SETSTORE7_API void GetPrinterPrefs(void* buffer); /* 348 bytes */
SETSTORE7_API uint8_t SetPrinterPrefs(const void* record); /* 348 bytes */
SETSTORE7_API void GetPrinterRec(void* buffer); /* 572 bytes */
SETSTORE7_API uint8_t SetPrinterRec(const void* record); /* 572 bytes */
SETSTORE7_API void GetTagPreferences(void* buffer); /* 60 bytes */
SETSTORE7_API uint8_t SetTagPreferences(const void* record); /* 60 bytes */
SETSTORE7_API void GetMediaMarkers(void* buffer); /* 1316 bytes */
SETSTORE7_API uint8_t SetMediaMarkers(const void* record); /* 1316 bytes */
SETSTORE7_API void GetTextSettings(void* buffer); /* 3028 bytes */
SETSTORE7_API void GetKeywordsSettings(void* buffer); /* 2664 bytes */
SETSTORE7_API uint8_t SetKeywordsSettings(const void* record); /* 2664 bytes */
SETSTORE7_API void GetKeywordsDatabaseSettings(void* buffer); /* 68 bytes */
SETSTORE7_API uint8_t SetKeywordsDatabaseSettings(const void* record); /* 68 bytes */
SETSTORE7_API void GetConcSaveRec(void* buffer); /* 2580 bytes */
SETSTORE7_API void GetProgressParams(void* buffer); /* 832 bytes */
SETSTORE7_API uint8_t SetProgressParams(const void* record); /* 832 bytes */
SETSTORE7_API void GetRulerPlotWordCloudFeatures(void* buffer); /* 44 bytes */
SETSTORE7_API uint8_t SetRulerPlotWordCloudFeatures(const void* record); /* 44 bytes */
SETSTORE7_API void GetClipboardSettings(void* buffer); /* 24 bytes */
SETSTORE7_API uint8_t SetClipboardSettings(const void* record); /* 24 bytes */
SETSTORE7_API void GetWordlistSettings(void* buffer); /* 24 bytes */
SETSTORE7_API uint8_t SetWordlistSettings(const void* record); /* 24 bytes */
SETSTORE7_API void GetPercentColourRanges(void* buffer); /* 16 bytes */
SETSTORE7_API void GetStartupOptions(void* buffer); /* 5 bytes */
SETSTORE7_API uint8_t SetStartupOptions(const void* record); /* 5 bytes */
SETSTORE7_API void GetTemp2Longint(void* buffer); /* 8 bytes */
SETSTORE7_API uint8_t SetTemp2Longint(const void* record); /* 8 bytes */
SETSTORE7_API void GetTemp2Int64(void* buffer); /* 16 bytes */
SETSTORE7_API uint8_t SetTemp2Int64(const void* record); /* 16 bytes */
SETSTORE7_API void GetDetailedConsistencySettings(void* buffer); /* 60 bytes */
SETSTORE7_API uint8_t SetDetailedConsistencySettings(const void* record); /* 60 bytes */
SETSTORE7_API uint8_t SetIgnoreTags(const void* record); /* 24 bytes */
SETSTORE7_API void GetAllMenuCheckStates(void* buffer); /* 225 bytes */
SETSTORE7_API void GetMenuCurrentShortcuts(void* buffer); /* 450 bytes */

/* ---- texts ---- */
SETSTORE7_API const char16_t* GetTempPathFolder(void);
SETSTORE7_API uint8_t SetTempPathFolder(const char16_t* text);
SETSTORE7_API const char16_t* GetNamesOfFavouriteLanguages(void);
SETSTORE7_API uint8_t SetNamesOfFavouriteLanguages(const char16_t* text);
SETSTORE7_API const char16_t* GetHelpfilename(void);
SETSTORE7_API uint8_t SetHelpfilename(const char16_t* text);
SETSTORE7_API const char16_t* GetTempURL(void);
SETSTORE7_API uint8_t SetTempURL(const char16_t* text);
SETSTORE7_API const char16_t* GetMyTempFilename(void);
SETSTORE7_API uint8_t SetMyTempFilename(const char16_t* text);
SETSTORE7_API const char16_t* GetUserDLLFileName(void);
SETSTORE7_API uint8_t SetUserDLLFileName(const char16_t* text);
SETSTORE7_API const char16_t* GetVedivaranceSWFilename(void);
SETSTORE7_API uint8_t SetVedivaranceSWFilename(const char16_t* text);
SETSTORE7_API int32_t GetConc_Context_W_TXT_Marker(char16_t* buffer, int32_t capacity); /* 31 units */
SETSTORE7_API uint8_t SetConc_Context_W_TXT_Marker(const char16_t* text);
SETSTORE7_API int32_t GetConc_SW_TXT_Marker(char16_t* buffer, int32_t capacity); /* 31 units */
SETSTORE7_API uint8_t SetConc_SW_TXT_Marker(const char16_t* text);
SETSTORE7_API int32_t GetSplitterEOTMarker(char16_t* buffer, int32_t capacity); /* 31 units */
SETSTORE7_API uint8_t SetSplitterEOTMarker(const char16_t* text);
SETSTORE7_API const char16_t* GetEndOfTextHeader(void);
SETSTORE7_API const char16_t* GetWordListClusterTag(void);
SETSTORE7_API const char16_t* GetTagsToExcludeFilename(void);
SETSTORE7_API const char16_t* GetTagsToIncludeFilename(void);
SETSTORE7_API const char16_t* GetTagsToTranslateFilename(void);
SETSTORE7_API const char16_t* GetInstructionsFolder(void);
SETSTORE7_API const char16_t* GetTheLogFilename(void);
SETSTORE7_API const char16_t* GetDownloadMediaFolder(void);
SETSTORE7_API uint8_t SetDownloadMediaFolder(const char16_t* folder);
SETSTORE7_API const char16_t* GetUserReadWriteFolder(void);
SETSTORE7_API uint8_t SetUserReadWriteFolder(const char16_t* folder);
SETSTORE7_API const char16_t* GetTempZipFolder(void);
SETSTORE7_API uint8_t SetTempZipFolder(const char16_t* folder);
SETSTORE7_API const char16_t* GetDefaultTextFolder(void);
SETSTORE7_API uint8_t SetDefaultTextFolder(const char16_t* folder);

/* ---- per-tool and other indexed values ---- */
/* tools 0-4 */
SETSTORE7_API uint8_t GetSettingsAlteredByTool(uint8_t tool);
SETSTORE7_API uint8_t SetSettingsAlteredByTool(uint8_t tool, uint8_t value);
/* tools 0-3 */
SETSTORE7_API uint8_t GetFastMinimalProcessing(uint8_t tool);
SETSTORE7_API uint8_t SetFastMinimalProcessing(uint8_t tool, uint8_t value);
/* tools 0-2 */
SETSTORE7_API uint8_t GetZipAllResults(uint8_t tool);
SETSTORE7_API uint8_t SetZipAllResults(uint8_t tool, uint8_t value);
/* tools 0-2 */
SETSTORE7_API uint8_t GetOutputResultsCase(uint8_t tool);
SETSTORE7_API uint8_t SetOutputResultsCase(uint8_t tool, uint8_t value);
/* tools 0-3; the setter 0-2 */
SETSTORE7_API uint8_t GetRemoveDuplicatesAutomatically(uint8_t tool);
SETSTORE7_API uint8_t SetRemoveDuplicatesAutomatically(uint8_t tool, uint8_t value);
/* tools 0-3; the setter 0-2 */
SETSTORE7_API uint8_t GetWizardStartsAutomatically(uint8_t tool);
SETSTORE7_API uint8_t SetWizardStartsAutomatically(uint8_t tool, uint8_t value);
/* tools 0-3 */
SETSTORE7_API uint8_t GetNewChoiceOfTextFiles(uint8_t tool);
SETSTORE7_API uint8_t GetUseUserFilter(uint8_t tool);
/* tools 0-3 */
SETSTORE7_API uint8_t GetRelationMatchWanted(uint8_t tool);
SETSTORE7_API uint8_t SetRelationMatchWanted(uint8_t tool, uint8_t value);
/* tools 0-3 */
SETSTORE7_API uint8_t GetLemmaListSettings(uint8_t tool);
SETSTORE7_API uint8_t SetLemmaListSettings(uint8_t tool, uint8_t value);
/* tools 0-3: four option bytes */
SETSTORE7_API int32_t GetStopListSettings(uint8_t tool);
SETSTORE7_API uint8_t SetStopListSettings(uint8_t tool, int32_t value);
/* tools 0-3 */
SETSTORE7_API void GetMatchListSettings(uint8_t tool, void* buffer); /* 106 bytes */
SETSTORE7_API uint8_t SetMatchListSettings(uint8_t tool, const void* record); /* 106 bytes */
/* tools 0-17 */
SETSTORE7_API int32_t GetToolsOpen(uint8_t tool);
SETSTORE7_API uint8_t SetToolsOpen(uint8_t tool, int32_t value);
SETSTORE7_API uint8_t GetKeypressMode(uint8_t tool);
SETSTORE7_API uint8_t SetKeyPressMode(uint8_t tool, uint8_t value);
SETSTORE7_API uint32_t GetActiveMainToolWindow(uint8_t tool);
SETSTORE7_API uint8_t SetActiveMainToolWindow(uint8_t tool, uint32_t value);
SETSTORE7_API uint32_t GetActiveChildToolWindow(uint8_t tool);
SETSTORE7_API uint8_t SetActiveChildToolWindow(uint8_t tool, uint32_t value);
/* tools 0-17 */
SETSTORE7_API const char16_t* GetDefaultFolder(uint8_t tool);
SETSTORE7_API uint8_t SetDefaultFolder(uint8_t tool, const char16_t* folder);
/* tools 0-9 */
SETSTORE7_API const char16_t* GetLastOpenedFolder(uint8_t tool);
SETSTORE7_API uint8_t SetLastOpenedFolder(uint8_t tool, const char16_t* folder);
/* tools 0-9 */
SETSTORE7_API const char16_t* GetLastMainToolFileName(uint8_t tool);
/* tools 0-3, kinds 0-3 (lemma, match, stop, relation) */
SETSTORE7_API uint8_t GetLemmaMatchStopWanted(uint8_t tool, uint8_t kind);
SETSTORE7_API uint8_t SetLemmaMatchStopWanted(uint8_t tool, uint8_t kind, uint8_t value);
/* tools 0-3, kinds 0-3 */
SETSTORE7_API const char16_t* GetLemmaMatchStopFilename(uint8_t tool, uint8_t kind);
SETSTORE7_API uint8_t SetLemmaMatchStopFilename(uint8_t tool, uint8_t kind, const char16_t* text);
/* tags 0-224 */
SETSTORE7_API uint8_t GetPopupMenuTagInUse(int32_t tag);
SETSTORE7_API uint8_t SetPopupMenuTagInUse(int32_t tag, uint8_t value);
SETSTORE7_API uint8_t GetMenuItemChecked(int32_t tag);
SETSTORE7_API uint8_t GetCarryoutProcedureTagBoolean(int32_t tag);
SETSTORE7_API uint8_t SetCarryoutProcedureTagBoolean(int32_t tag, uint8_t value);
/* entries 1-28 */
SETSTORE7_API void GetTextSelectAtAllString(int16_t entry, void* buffer); /* 496 bytes */
SETSTORE7_API uint8_t SetTextSelectAtAllString(int16_t entry, const void* record); /* 496 bytes */
SETSTORE7_API void GetTextSelectWithinContext(int16_t entry, void* buffer); /* 496 bytes */
SETSTORE7_API uint8_t SetTextSelectWithinContext(int16_t entry, const void* record); /* 496 bytes */
/* slots 0-9; a file name of 261 units, 2 reserved bytes, a 32-bit value */
SETSTORE7_API void GetChosenTextFiles(uint8_t slot, void* buffer); /* 528 bytes */


/* ---- values whose setters differ ---- */
/* Stores only 2, 3 or 4 (and only when different); any other value gives 0. */
SETSTORE7_API uint8_t SetDisplayWordsPerMillion(uint8_t value);
/* Stores no result: the value is written as it is. */
SETSTORE7_API void SetMenuAltered(uint8_t value);
SETSTORE7_API void SetCallingTool(uint8_t value);
/* Write the value without a change test; always 1. */
SETSTORE7_API uint8_t SetHitlinerParam(uint8_t value);
SETSTORE7_API uint8_t SetCutLowCase(uint8_t value);
SETSTORE7_API uint8_t SetIsDoublingWords(uint8_t value);
/* Stores the flag without a test and switches this library's own log on or
 * off with it; always 1. */
SETSTORE7_API uint8_t SetLogging(uint8_t value);
/* Set the flag to 1. */
SETSTORE7_API void SetColoursDone(void);
SETSTORE7_API void SetDefDirDone(void);
SETSTORE7_API void SetAllSettingsDone(void);
/* Adds 1 to the count of cut end-of-text headers. */
SETSTORE7_API void IncTimesEndOfTextHeaderCut(void);
/* The stored "this text not wanted" byte with its lowest bit inverted. */
SETSTORE7_API uint8_t GetThisTextFileWanted(void);
/* When it stores a value above 0 it also sets the tag treatment to 1. */
SETSTORE7_API uint8_t SetTagsWanted(int32_t value);
/* Maximum number of texts: a value below 1 stands for 2147483647. */
SETSTORE7_API uint8_t SetTextSettingsMaxTexts(int32_t value);
/* Heading widths of kinds 0-2; another kind reads 2 and is refused. */
SETSTORE7_API int16_t GetBaseHeadingsWidth(uint8_t kind);
SETSTORE7_API uint8_t SetBaseHeadingsWidth(uint8_t kind, int16_t width);

/* ---- records whose setters differ ---- */
/* After storing, the text settings' complex-script byte (offset 1041) is set
 * from the locale identifier at offset 4. */
SETSTORE7_API uint8_t SetTextSettings(const void* record); /* 3028 bytes */
/* The language part (the first 1,040 bytes of the text settings); sets the
 * complex-script byte as SetTextSettings does. */
SETSTORE7_API uint8_t SetLangDetails(const void* record); /* 1040 bytes */
/* Stores one standard text marker (kind 14-21) without a change test; a
 * marker whose text is exactly "auto" is stored with its byte 201 set to 1.
 * 1, or 0 for another kind. */
SETSTORE7_API uint8_t SetStandardTextMarkers(uint8_t kind, const void* marker); /* 204 bytes */
/* Stores all eight standard text markers without a change test. */
SETSTORE7_API void SetTextSettingsStandardMarkers(const void* markers); /* 1632 bytes */
/* First mirrors eleven of the record's flags into menu check marks (tag 87
 * from byte 1739, 181 from byte 1733, 100/101/112 from bits 0/3/4 of byte
 * 1744, 117-121 from bits 0-4 of byte 1766), then stores the record. */
SETSTORE7_API uint8_t SetConcSaveRec(const void* record); /* 2580 bytes */
/* When any of the four colours is not 0, first sets ShouldColourPercentages. */
SETSTORE7_API uint8_t SetPercentColourRanges(const void* colours); /* 16 bytes */
/* The colour of a percentage: 0-33 colour 0, 34-67 colour 1, 68-85 colour 2,
 * 86-100 colour 3; 0 for any other value. */
SETSTORE7_API int32_t GetAPercentageColour(uint32_t percentage);
/* The match basis (byte 0 of a tool's match-list settings), tools 0-3. */
SETSTORE7_API uint8_t SetMatchListBasis(uint8_t tool, uint8_t basis);

/* ---- texts whose setters differ ---- */
/* Clears the 81-unit field before storing at most 80 units. */
SETSTORE7_API uint8_t SetEndOfTextHeader(const char16_t* text);
/* Clears the 21-unit field before storing at most 20 units. */
SETSTORE7_API uint8_t SetWordListClusterTag(const char16_t* text);
/* The default text file mask, or "*.*" while the field is empty. */
SETSTORE7_API const char16_t* GetDefaultTextSpecs(void);
/* At most 10 units; storing an empty text leaves "." in the field. */
SETSTORE7_API uint8_t SetDefaultTextSpecs(const char16_t* text);
/* Tag-file names, stored without a change test (at most 260 units); 1, or 0
 * when the argument is the field's own address. */
SETSTORE7_API uint8_t SetTagsToExcludeFilename(const char16_t* text);
SETSTORE7_API uint8_t SetTagsToIncludeFilename(const char16_t* text);
SETSTORE7_API uint8_t SetTagsToTranslateFilename(const char16_t* text);
/* Compares the folder as given with the stored text; when they differ it
 * stores the folder in its absolute form as the folder setters do. */
SETSTORE7_API uint8_t SetInstructionsFolder(const char16_t* folder);
/* Stores the log file name as a text setter does and makes the stored name
 * this library's own log file name, changed or not. */
SETSTORE7_API uint8_t SetTheLogFileName(const char16_t* text);
/* which 1 selects the first temporary text, any other value the second. */
SETSTORE7_API int32_t GetATempString(int32_t which, char16_t* buffer, int32_t capacity); /* 261 units */
SETSTORE7_API uint8_t SetATempString(int32_t which, const char16_t* text);
/* The last used file of kind 2 (keyword database) or 23 (word-list index);
 * NULL for another kind. */
SETSTORE7_API const char16_t* GetLastUsedFile(uint8_t kind);
/* Stores at most 260 units without a change test: 1, or 0 for another kind. */
SETSTORE7_API uint8_t SetLastUsedFile(uint8_t kind, const char16_t* name);
/* A name whose extension (from the last dot of the file name, compared
 * exactly) is ".kdb" or ".tokens" goes to SetLastUsedFile (2 or 23) and gives
 * its result; any other is stored for tool 0-9 without a change test and
 * gives 1, or 0 for another tool. */
SETSTORE7_API uint8_t SetLastMainToolFileName(uint8_t tool, const char16_t* name);
/* Slot 0-9: stores the name (at most 260 units) and the value; 1 when either
 * differed. */
SETSTORE7_API uint8_t SetChosenTextFiles(uint8_t slot, const char16_t* name, int32_t value);

/* ---- per-tool values whose setters differ ---- */
/* Tools 0-3; stored without a change test. */
SETSTORE7_API void SetNewChoiceOfTextFiles(uint8_t tool, uint8_t value);
/* Value first, then tool 0-3; stored without a change test: 1, or 0 for
 * another tool. */
SETSTORE7_API uint8_t SetUseUserFilter(uint8_t value, uint8_t tool);

/* ---- menus (tags 0-224) ---- */
/* When it stores, it also sets MenuAltered to 1. */
SETSTORE7_API uint8_t SetMenuItemChecked(int32_t tag, uint8_t value);
/* Sets all 225 popup-tag flags to 0. */
SETSTORE7_API void ClearPopupMenuTagsInUse(void);
/* The default shortcut when use_default is not 0, else the current one. */
SETSTORE7_API uint16_t GetMenuShortcut(int32_t tag, uint8_t use_default);
SETSTORE7_API uint8_t SetMenuShortcut(int32_t tag, uint8_t use_default, uint16_t shortcut);
/* Every current shortcut := its default (tags 0 to 224 in order). */
SETSTORE7_API void SetMenuCurrentShortcutsToDefaultValues(void);
/* Column visibility, list 0-10 and column 0-20; out of range the getter
 * answers 1 and the setter 0. */
SETSTORE7_API uint8_t GetDefaultColumnVisible(uint8_t list, int32_t column);
SETSTORE7_API uint8_t SetDefaultColumnVisible(uint8_t list, int32_t column, uint8_t value);

/* ---- colour styles (style 0-12, row 0-11, colour index 0-3) ---- */
/* The colour 0x1FFFFFFF means "no change": the colour setters then write
 * nothing and return 0. A row record is four colours, two typeface bytes and
 * two reserved bytes (20 bytes). */
SETSTORE7_API int32_t GetWordHandling1Colour(uint8_t style, uint8_t row);
SETSTORE7_API uint8_t SetWordHandling1Colour(uint8_t style, uint8_t row, int32_t colour);
SETSTORE7_API void GetAllWordHandling1ColourRecsOfStyle(uint8_t style, void* buffer); /* 48 bytes */
SETSTORE7_API void GetWordHandling4ColourRecAndTypeface(uint8_t style, uint8_t row, void* buffer); /* 20 bytes */
SETSTORE7_API uint8_t SetWordHandling4ColourRecAndTypeface(uint8_t style, uint8_t row, const void* record); /* 20 bytes */
SETSTORE7_API void GetAllWordHandling4ColourRecsOfStyle(uint8_t style, void* buffer); /* 240 bytes */
/* The row's four colours. */
SETSTORE7_API void GetWordHandling4ColourRec(uint8_t style, uint8_t row, void* buffer); /* 16 bytes */
SETSTORE7_API int32_t GetWordHandling4Colour(uint8_t style, uint8_t row, uint8_t index);
/* Stores the colour (1 when it differed); then, for row 0 or 1 and index 0 or
 * 2, also writes it into colour index + row of every row of the style but
 * row 1. */
SETSTORE7_API uint8_t SetWordHandling4Colour(uint8_t style, uint8_t row, uint8_t index, int32_t colour);
/* Compared with the first typeface byte; when different, both are written. */
SETSTORE7_API uint8_t SetWordHandling4Typeface(uint8_t style, uint8_t row, uint8_t value);

/* ---- the temporary variant ---- */
/* A 16-byte variant: a type tag, three reserved words and 8 value bytes
 * (little-endian, at the start of value). Only types whose value is held in
 * the record are accepted, since the block is seen by other processes:
 * 0 empty, 1 null, 2 int16, 3 int32, 4 float, 5 double, 6 currency (int64 in
 * ten-thousandths), 7 date (double), 10 error code (int32), 11 Boolean (int16,
 * 0 false, any other value true), 16 int8, 17 uint8, 18 uint16, 19 uint32,
 * 20 int64, 21 uint64. Any other tag (strings, arrays, interfaces, by-reference
 * values) is refused.
 * Comparison: empty equals only empty and null only null; an error code
 * equals only the same error code; all other types compare as numbers of
 * their value (Boolean true counts as -1), so int32 1 equals double 1.0;
 * two values of one type with the same bytes are always equal. */
typedef struct SetstoreVariant {
  uint16_t vt;
  uint16_t reserved[3];
  uint8_t value[8];
} SetstoreVariant;
/* Copies the stored variant (zeros, the empty variant, without a block). */
SETSTORE7_API void GetTempVariant(SetstoreVariant* variant);
/* Stores the variant when it is accepted and differs from the stored one as
 * the comparison above says; 0 for a refused type. */
SETSTORE7_API uint8_t SetTempVariant(const SetstoreVariant* variant);

/* ---- tool windows ---- */
/* Tells the controller window (ShellWnd) that a tool window appeared:
 * posts WM_USER+611 (wParam tool, lParam window) unless window is 0, tool is
 * 16 or no controller window is set. */
SETSTORE7_API void SetNewWnd(uint8_t tool, uint32_t window);
/* Tells the controller window that a tool window went away: posts
 * WM_USER+612 (wParam tool, lParam window) when a controller window is set. */
SETSTORE7_API void UnSetWnd(uint8_t tool, uint32_t window);

/* END settings accessors */

/* BEGIN factory defaults */

/* ---- Factory defaults and colour styles ---- */

/* Rewrites the whole block with the factory defaults: every byte 0, then the
 * defaults in their fixed order. When the user's documents folder cannot be
 * found (no XDG documents folder and no HOME) the folders stay empty, every
 * other default is still written (a block without them would name no
 * language), and the failure ("Couldn't find My Documents folder
 * location.") is logged and kept as this library's last failure text. */
SETSTORE7_API void SetAllDefaults(void);

/* Sets the default folders under "<documents>/quillo7": the texts folder
 * ".../text", the download folder ".../download", each tool's folder (named
 * after the tool), the instructions folder and the temporary ZIP folder.
 * Fails as SetAllDefaults does, then writing nothing. */
SETSTORE7_API void SetAllFoldersToDefault(void);

/* Writes the factory colours of all thirteen styles, the percentage colours
 * (and ShouldColourPercentages 1) and the plot colours. The style argument
 * changes nothing. Returns 1; 0 only when no block is mapped. */
SETSTORE7_API uint8_t ResetToDefaultColours(uint8_t style);

/* The factory one-colour entry of a style (0-12) and row (0-11); 0 outside.
 * Does not read the block. */
SETSTORE7_API int32_t GetWordHandling1ColourDEFAULT(uint8_t style, uint8_t row);

/* Writes the factory four-colour record of a style and row into the caller's
 * 20-byte buffer: four colours at 0-15, both typeface bytes at 16-17; bytes
 * 18-19 are left as they are. A row above 11 gives row 0's record with
 * typeface 0; a style above 12 gives zeros in bytes 0-17. */
SETSTORE7_API void GetWordHandling4ColourRecAndTypefaceDEFAULT(uint8_t style, uint8_t row,
                                                                void* buffer);

/* END factory defaults */

#ifdef __cplusplus
}
#endif

#endif /* SETSTORE7_H */
