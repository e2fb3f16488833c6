// The script API's state and its create and free steps; see ApiState.h.
#include "api/ApiState.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "api/ApiRecord.h"
#include "api/ExportGuard.h"
#include "api/ToolPages.h"
#include "engine/SmallRoutines.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "reader/TagHandler.h"
#include "reader/TagSwapLists.h"
#include "results/Signatures.h"
#include "setstore7.h"
#include "settings/SettingsBlock.h"
#include "keywords/WholeKeywordsHolder.h"
#include "search/SearchItems.h"
#include "vedivarance/VedivaranceHolder.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs::api {

namespace {

// Holds the script API's process-wide objects in function-local statics and builds, replaces and
// frees them for the exports. Building a holder follows a fixed order: the tag objects are made or
// renewed for the current locale, the old holder is freed, and the new one gets raw pointers to
// the tag objects, which the state goes on owning. Freeing the tag objects therefore clears those
// pointers in the holders first. Lemma, match, stop and relation lists are tracked per tool, while
// one process-wide flag per kind says whether the list is in use. Failures are recorded as text
// through Fail and reported as false.
constexpr uint8_t kLemmaKind = 0;
constexpr uint8_t kStopKind = 2;

// Takes a fresh copy of the settings at each call. The copy starts zeroed, so a language of 0 is
// what SettingsBlockSetUp sees when nothing has filled it in.
settings::TTextsett_rec32 SharedTextSettings() {
  settings::TTextsett_rec32 t{};
  GetTextSettings(&t);
  return t;
}

}  // namespace

ApiState& State() {
  static ApiState state;
  return state;
}

TAPI_rec& ApiRec() {
  static TAPI_rec rec{};
  return rec;
}

std::u16string& TempWide() {
  static std::u16string word;
  return word;
}

namespace {

// The record's name fields lie one after another, from temp_filename to
// keywords_filename; each has its whole name here.
constexpr size_t kNameFields =
    (offsetof(TAPI_rec, keywords_filename) - offsetof(TAPI_rec, temp_filename)) / sizeof(char16_t) / kMaxPathUnits + 1;
// From the record's offsets: (3860 - 206) / 2 / 261 = 7 fields before keywords_filename, plus that
// one. A name field added inside this run trips the assertion; one added outside it is refused by
// NameSlot.
static_assert(kNameFields == 8);

std::array<std::u16string, kNameFields>& WholeNames() {
  static std::array<std::u16string, kNameFields> names;
  return names;
}

// The place of a name field of ApiRec() among the whole names.
size_t NameSlot(const char16_t (&field)[kMaxPathUnits]) {
  // The parameter is a reference to the whole array, so sizeof field is 522 bytes and not the size
  // of a pointer. For wordlist_filename at offset 2294 the slot is (2294 - 206) / 522 = 4;
  // temp_filename gives 0.
  const uintptr_t at = reinterpret_cast<uintptr_t>(&field[0]);
  const uintptr_t first = reinterpret_cast<uintptr_t>(&ApiRec().temp_filename[0]);
  const uintptr_t bytes = at - first;  // wraps to a huge value below the first
  if (at < first || bytes % sizeof field != 0 || bytes / sizeof field >= kNameFields)
    throw std::logic_error("not a name field of the result record");
  return bytes / sizeof field;
}

}  // namespace

void ClearApiRec() {
  std::memset(&ApiRec(), 0, sizeof(TAPI_rec));
  // Swapping with an empty string gives the buffer back, which clear() need not do. Pointers that
  // WholeName returned earlier end here.
  std::u16string().swap(TempWide());
  for (std::u16string& name : WholeNames()) std::u16string().swap(name);
}

// The name must not be a view of the field itself, because the field is zeroed before the copy. At
// most 260 units go in, so the last unit stays 0: a name of 300 units is cut in the record but
// kept whole in WholeNames.
void SetNameField(char16_t (&field)[kMaxPathUnits], std::u16string_view name) {
  std::memset(field, 0, sizeof field);
  const size_t n = std::min(name.size(), kMaxPathUnits - 1);
  std::memcpy(field, name.data(), n * sizeof(char16_t));
  WholeNames()[NameSlot(field)] = name;
}

const char16_t* WholeName(const char16_t (&field)[kMaxPathUnits]) { return WholeNames()[NameSlot(field)].c_str(); }

int& ExportDepth() {
  static int depth = 0;
  return depth;
}

// The value 17 that loading sets for "no tool" passes the range test (slots 0 to 17), so it has a
// slot of its own. The pointer is borrowed and ends when that slot is reset or replaced.
TQSFileDetails* ChosenTexts() {
  const uint8_t tool = rt::CurrentTool();
  return tool < kToolCount ? State().chosen_texts[tool].get() : nullptr;
}

bool ChosenTextsEmpty() {
  const TQSFileDetails* t = ChosenTexts();
  return t == nullptr || t->FileCount() == 0;
}

void CreateTagHandlers() {
  ApiState& s = State();
  const settings::TTextsett_rec32 ts = SharedTextSettings();
  const uint32_t lcid = static_cast<uint32_t>(ts.lang.lcid);
  const uint16_t cp = ts.lang.win_codepage;
  // Tag objects serve the text settings' locale: made again when it changed.
  if (s.general_tag_handler && s.general_tag_handler->LCID() != lcid) FreeTagHandlers();
  // Each object is made only when it is null. After a locale change all three are, so the whole
  // set is rebuilt; otherwise the existing objects stay and the holders' pointers to them remain
  // good.
  if (!s.translation_tags) s.translation_tags = std::make_unique<TTagsToTranslateList>(lcid, cp);
  if (!s.hitliner_tag_handler) s.hitliner_tag_handler = std::make_unique<THitlinerTextTagHandler>(lcid, cp);
  if (!s.general_tag_handler) s.general_tag_handler = std::make_unique<TTextTagHandler>(lcid, cp);
}

// Also reached from CreateTagHandlers when the locale changed. Holders that live on then keep null
// tag pointers, since the new objects are passed only to the holder being built.
void FreeTagHandlers() {
  ApiState& s = State();
  // A holder keeps pointers to the tag objects (its notes read them): it
  // forgets them before they go.
  if (s.wordlist_holder) {
    s.wordlist_holder->TextTagHandler = nullptr;
    s.wordlist_holder->TextTranslateTagHandler = nullptr;
  }
  if (s.keywords_holder) {
    s.keywords_holder->TextTagHandler = nullptr;
    s.keywords_holder->TextTranslateTagHandler = nullptr;
  }
  if (s.hitliner_holder) {
    s.hitliner_holder->TextTagHandler = nullptr;
    s.hitliner_holder->TextTranslateTagHandler = nullptr;
  }
  s.translation_tags.reset();
  s.hitliner_tag_handler.reset();
  s.general_tag_handler.reset();
}

// The holder is moved out first, so State() already shows none while it is being destroyed. Its
// address is the key in save_locks, and the entry must go while that address is still its own: a
// later holder could be given the same address and would find the old lock.
bool FreeWordlistHolder() {
  std::unique_ptr<T_WholeWordlistHolder> old = std::move(State().wordlist_holder);
  State().save_locks.erase(old.get());  // the saves of that list are over
  try {
    old.reset();
  } catch (const std::exception& e) {
    Fail(u"the word list could not be freed: " + rt::Utf8ToUtf16(e.what()));
    return false;
  }
  return true;
}

bool FreeKeywordsHolder() {
  std::unique_ptr<T_WholeKeywordsHolder> old = std::move(State().keywords_holder);
  State().save_locks.erase(old.get());  // the saves of that list are over
  try {
    old.reset();
  } catch (const std::exception& e) {
    Fail(u"the key words could not be freed: " + rt::Utf8ToUtf16(e.what()));
    return false;
  }
  return true;
}

// The holder got the tag objects as raw pointers, and the search-word lists live in State(), so
// both remain after this and serve the next holder.
bool FreeHitlinerHolder() {
  std::unique_ptr<T_WholeHitlinerHolder> old = std::move(State().hitliner_holder);
  State().save_locks.erase(old.get());  // the saves of that list are over
  try {
    old.reset();
  } catch (const std::exception& e) {
    Fail(u"the vedivarance could not be freed: " + rt::Utf8ToUtf16(e.what()));
    return false;
  }
  return true;
}

bool SettingsBlockSetUp(const char16_t* export_name) {
  if (SharedTextSettings().lang.lcid != 0) return true;
  Fail(std::u16string(export_name) +
       u": the settings block was never set up (its text settings name no language; SetAllDefaults sets it up)");
  return false;
}

void CreateSearchWordList(int kind) {
  if (kind < 0 || kind >= kSearchWordKinds) return;
  std::unique_ptr<TBaseSearchItems>& list = State().search_word_lists[static_cast<size_t>(kind)];
  // An existing list is kept with what it holds, so building a new vedivarance holder does not
  // empty it.
  if (list) return;
  const settings::TTextsett_rec32 ts = SharedTextSettings();
  const uint32_t lcid = static_cast<uint32_t>(ts.lang.lcid);
  switch (kind) {
    // The pointer to ignore_tags leads into the local copy ts and is good only until this function
    // returns. Kind 3 falls to the default, as the range was tested above.
    case 0: list = std::make_unique<TSearchWordItems>(&ts.ignore_tags, true, lcid); break;
    case 1: list = std::make_unique<TTagContextWordItems>(&ts.ignore_tags, true, lcid); break;
    case 2: list = std::make_unique<TExclusionWordItems>(&ts.ignore_tags, true, lcid); break;
    default: list = std::make_unique<TContextWordItems>(&ts.ignore_tags, true, lcid); break;
  }
}

TBaseSearchItems* SearchWordList(int kind) {
  if (kind < 0 || kind >= kSearchWordKinds) return nullptr;
  return State().search_word_lists[static_cast<size_t>(kind)].get();
}

bool CreateHitlinerHolder() {
  // This must come before the holder is built: it may free and remake the tag objects, and the
  // get() calls below need the final ones.
  CreateTagHandlers();
  for (int kind = 0; kind < kSearchWordKinds; ++kind) CreateSearchWordList(kind);
  if (!FreeHitlinerHolder()) return false;
  ApiState& s = State();
  s.hitliner_holder = std::make_unique<T_WholeHitlinerHolder>(
      nullptr, nullptr, nullptr, lt_vedivarance, rt::ListLoaded(kStopKind), rt::ListLoaded(kLemmaKind),
      s.hitliner_tag_handler.get(), s.translation_tags.get());
  s.hitliner_holder->script_flag = true;
  return true;
}

// The list flags come from the caller here, while the other two holders take them from
// rt::ListLoaded.
bool CreateKeywordsHolder(bool using_stop_list, bool using_lemma_list) {
  CreateTagHandlers();
  if (!FreeKeywordsHolder()) return false;
  ApiState& s = State();
  s.keywords_holder =
      std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, using_stop_list, using_lemma_list,
                                              s.general_tag_handler.get(), s.translation_tags.get());
  s.keywords_holder->script_flag = true;
  return true;
}

bool CreateWordlistHolder(bool index) {
  CreateTagHandlers();
  if (!FreeWordlistHolder()) return false;
  ApiState& s = State();
  // The loaded flags are read at this moment, so LoadWantedLists has to run first for the current
  // tool; otherwise they may describe another tool's lists.
  s.wordlist_holder = std::make_unique<T_WholeWordlistHolder>(
      nullptr, nullptr, nullptr, index ? lt_wordlist_index : lt_wordlist, rt::ListLoaded(kStopKind),
      rt::ListLoaded(kLemmaKind), s.general_tag_handler.get(), s.translation_tags.get());
  s.wordlist_holder->script_flag = true;
  return true;
}

bool LoadedWantedList(uint8_t kind, const char16_t* export_name) {
  const uint8_t tool = rt::CurrentTool();
  if (tool >= kToolCount || kind > 3) return true;
  const char16_t* name = GetLemmaMatchStopFilename(tool, kind);
  // Wanted, but no file named: nothing to load, nothing applied.
  if (GetLemmaMatchStopWanted(tool, kind) == 0 || name == nullptr || name[0] == 0) {
    // Only the flag is cleared. The tool's entry in loaded_lists stays, so when the same file is
    // wanted again the comparison below matches and the list is not read twice.
    rt::SetListLoaded(kind, false);
    return true;
  }
  LoadedListFile wanted{name, LemmaMatchStopCaseSensitivity(kind, tool),
                        static_cast<uint32_t>(SharedTextSettings().lang.lcid)};
  LoadedListFile& loaded = State().loaded_lists[tool][kind];
  // The flag is process-wide, the lists are per tool: the list another tool
  // loaded is not this tool's.
  if (loaded == wanted) {
    rt::SetListLoaded(kind, true);
    return true;
  }
  if (LoadLemmaMatchStopList(kind)) {
    loaded = std::move(wanted);
    return true;
  }
  // The entry is emptied so that it no longer vouches for the earlier file: if a.txt was loaded
  // and b.txt fails, going back to a.txt reads it again. An empty entry cannot match, since a
  // wanted name has at least one unit.
  loaded = LoadedListFile{};
  // Say why: the file cannot be opened, or it holds no entry.
  static constexpr const char16_t* kKinds[4] = {u"lemma", u"match", u"stop", u"relation"};
  std::u16string why;
  int64_t size = 0;
  const int fd = rt::OpenInputFile(rt::PathToUtf8(name), &size, &why);
  if (fd >= 0) {
    ::close(fd);
    why = u"it holds no entry";
  }
  Fail(std::u16string(export_name) + u": the " + kKinds[kind] + u" list " + name + u" could not be read: " + why);
  return false;
}

// Stops at the first kind that fails. The flags of the kinds after it keep their earlier values,
// so a caller should build no holder after false.
bool LoadWantedLists(const char16_t* export_name) {
  for (uint8_t kind = 0; kind < 4; ++kind)
    if (!LoadedWantedList(kind, export_name)) return false;
  return true;
}

// Updates the object in place, so holders' pointers to it stay good. With no handler made yet it
// does nothing.
void RefreshGeneralTagHandler() {
  ApiState& s = State();
  if (s.general_tag_handler) s.general_tag_handler->RefreshFromSettings(s.translation_tags.get());
}

void RefreshHitlinerTagHandler() {
  ApiState& s = State();
  if (s.hitliner_tag_handler) s.hitliner_tag_handler->RefreshFromSettings(s.translation_tags.get());
}

int32_t CopyToCallerBuffer(const std::u16string& text, char16_t* buf, int32_t capacity) {
  if (buf != nullptr && capacity > 0) {
    // The capacity is known to be at least 1 here, so the subtraction cannot wrap. For "corpus"
    // and capacity 4, "cor" and a 0 are written and 6 is returned; a second call needs capacity 7.
    // The cut counts units and may split a surrogate pair.
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity) - 1);
    std::memcpy(buf, text.data(), n * sizeof(char16_t));
    buf[n] = 0;
  }
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

}  // namespace qs::api
