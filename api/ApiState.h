// The script API's own state, one of each for the process: the word-list,
// keywords and vedivarance holders, the four search-word lists, the chosen texts of each tool (18), the three tag objects, the
// caller's progress procedures and the text being read in per-text mode;
// and the internal steps that create and free them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "corpusapi.h"
#include "platform/output_lock.h"
#include "texts/ChosenTextsFile.h"

namespace qs {
class T_WholeWordlistHolder;
class T_WholeKeywordsHolder;
class T_WholeHitlinerHolder;
class TBaseSearchItems;
class TTagsToTranslateList;
class TTextTagHandler;
class THitlinerTextTagHandler;
}  // namespace qs

namespace qs::api {

inline constexpr int kToolCount = 18;
// Search-word list kinds: 0 search words, 1 tag-context words, 2 exclusion
// words, 3 context words.
inline constexpr int kSearchWordKinds = 4;

struct ProgressShowProcedure {
  TShowProgressNOutOfandMessageProc proc = nullptr;
  void* context = nullptr;
};
struct ProgressBarProcedure {
  TProgressBarPositionProc proc = nullptr;
  void* context = nullptr;
};

// What one tool's list of one kind was loaded from into libLemmatix: the
// file, the case sensitivity and the locale it was read with (file empty:
// nothing loaded).
struct LoadedListFile {
  std::u16string file;
  uint8_t case_sensitivity = 0;
  uint32_t lcid = 0;
  bool operator==(const LoadedListFile&) const = default;
};

struct ApiState {
  // The output locks the lists hold for their saves (api/OutputLocks.h);
  // first, so that they go after the holders.
  std::map<const void*, std::unique_ptr<rt::OutputLock>> save_locks;
  std::unique_ptr<T_WholeWordlistHolder> wordlist_holder;
  std::unique_ptr<T_WholeKeywordsHolder> keywords_holder;
  std::unique_ptr<T_WholeHitlinerHolder> hitliner_holder;
  std::array<std::unique_ptr<TBaseSearchItems>, kSearchWordKinds> search_word_lists;
  std::array<std::unique_ptr<TQSFileDetails>, kToolCount> chosen_texts;
  std::unique_ptr<TTagsToTranslateList> translation_tags;
  std::unique_ptr<THitlinerTextTagHandler> hitliner_tag_handler;
  std::unique_ptr<TTextTagHandler> general_tag_handler;
  // Per tool and list kind (0 lemma, 1 match, 2 stop, 3 relation): each
  // tool has its own lists in libLemmatix.
  std::array<std::array<LoadedListFile, 4>, kToolCount> loaded_lists;
  ProgressShowProcedure progress_show;
  ProgressBarProcedure progress_bar;
  TChosenFileDetailsFullRec current_text_details;
};

ApiState& State();

// The current tool's chosen texts (nullptr when none were chosen).
TQSFileDetails* ChosenTexts();
// True when the current tool has no text chosen.
bool ChosenTextsEmpty();

// Creates each missing tag object from the shared text settings (its locale
// and code page). Tag objects of another locale are made again.
void CreateTagHandlers();
// Frees the three tag objects; a holder that used them forgets them.
void FreeTagHandlers();
// Frees the word-list holder (the reference is cleared first). False when
// freeing raised an exception.
bool FreeWordlistHolder();
// Frees the keywords holder (the reference is cleared first). False when
// freeing raised an exception.
bool FreeKeywordsHolder();
// Frees the vedivarance holder (the reference is cleared first). False when
// freeing raised an exception.
bool FreeHitlinerHolder();
// False, with a failure text naming the export, when the shared settings
// block was never set up (no defaults or controller settings were written
// to it: its text settings name no language), so that no computation runs
// on zeroed settings and returns an empty result as a success.
bool SettingsBlockSetUp(const char16_t* export_name);
// Creates the search-word list of a kind 0-3 when it is missing (the text
// settings' ignore-tag symbols, whole words, the text settings' locale).
// Nothing for another kind.
void CreateSearchWordList(int kind);
// The search-word list of a kind (nullptr when missing or the kind is not 0-3).
TBaseSearchItems* SearchWordList(int kind);
// CreateTagHandlers, the four search-word lists, frees the old vedivarance
// holder and makes a new one (list type 10, the loaded flags of the stop and
// lemma lists, the vedivarance tag handler and the translation tags) with
// the script flag set. False when the old holder could not be freed.
bool CreateHitlinerHolder();
// CreateTagHandlers, frees the old keywords holder and makes a new one (list
// type 1, the stop and lemma lists as given, the general tag handler and the
// translation tags) with the script flag set. False when the old holder could
// not be freed.
bool CreateKeywordsHolder(bool using_stop_list, bool using_lemma_list);
// CreateTagHandlers, frees the old holder and makes a new one (list type 23
// for an index, else 0) with the loaded flags of the stop and lemma lists and
// the script flag set. False when the old holder could not be freed.
bool CreateWordlistHolder(bool index);
// Loads each list kind the current tool wants, unless that tool's list
// already holds the file named (read with the same case sensitivity and
// locale), and sets the process-wide loaded flag of each kind to whether the
// current tool's list is in use. A wanted list whose file cannot be read (or
// holds no entry) is a failure of the export named, naming the file; false
// then.
bool LoadWantedLists(const char16_t* export_name);
// The same for one list kind.
bool LoadedWantedList(uint8_t kind, const char16_t* export_name);
void RefreshGeneralTagHandler();
void RefreshHitlinerTagHandler();

// Copies text into a caller's buffer of capacity units (at most capacity - 1
// and a 0; nothing when buf is NULL or capacity < 1) and returns the text's
// whole length in units, so that a caller can ask again with enough room.
int32_t CopyToCallerBuffer(const std::u16string& text, char16_t* buf, int32_t capacity);

}  // namespace qs::api
