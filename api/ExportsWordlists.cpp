// The word-list exports: compute, count, rows, save and the saved name.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "api/SaveResultList.h"
#include "api/WordListSaving.h"
#include "corpusapi.h"
#include "engine/BaseDataClass.h"
#include "engine/SmallRoutines.h"
#include "platform/folders.h"
#include "results/Signatures.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListEntry.h"

using namespace qs;
using namespace qs::api;

namespace {

constexpr uint16_t kChosenTextsSavedNotice = 561;
constexpr size_t kMaxRowWord = 199;

// The failure text of a step, unless the step stored its own.
int16_t ComputeWordListBody(bool per_text, const std::u16string& folder) {
  if (!SettingsBlockSetUp(u"ComputeWordList")) return kFalse;
  TQSFileDetails* texts = ChosenTexts();
  if (texts == nullptr || texts->FileCount() == 0) {
    Fail(u"ComputeWordList: no texts chosen for tool " + Num(rt::CurrentTool()));
    return kFalse;
  }
  if (!LoadWantedLists(u"ComputeWordList")) return kFalse;
  if (!CreateWordlistHolder(false)) return kFalse;
  RefreshGeneralTagHandler();
  T_WholeWordlistHolder& h = *State().wordlist_holder;
  bool ok = false;
  int32_t count = 0;
  if (per_text) {
    bool save_failed = false;
    std::u16string last;
    count = h.MakeOneListPerText(*texts, folder, &save_failed, &last);
    ok = !save_failed && count > 0;
    if (ok) SetNameField(ApiRec().wordlist_filename, last);
    else if (!save_failed) FailUnlessSaid(u"ComputeWordList: no text could be read");
  } else {
    int32_t converted = 0;
    ok = h.MakeWordlist(*texts, 0, lt_wordlist, converted);
    // Texts without a word (or none that reached the list) give a list of
    // no rows, as one list per text does.
    if (ok) {
      h.WordList().EnsureFrequencyOrder();
      count = h.WordList().Count();
    }
  }
  if (!ok) {
    FailUnlessSaid(u"ComputeWordList: the word list could not be made");
    FreeWordlistHolder();
    return kFalse;
  }
  ApiRec().wordlist_count = count;
  if (texts->SavedToTempFile()) PostToController(kChosenTextsSavedNotice);
  // A success leaves no failure behind (a text that could not be read is
  // left out, and the notes say so).
  rt::ClearFailureMessage();
  return kTrue;
}


void WordListDetailsBody(TAPIWordlistEntryRec* rec, int32_t row, bool by_frequency) {
  if (rec == nullptr) return;
  std::memset(rec, 0, sizeof *rec);
  T_WholeWordlistHolder* h = State().wordlist_holder.get();
  if (h == nullptr) return;
  TQSWordList* list = h->GetWordList(h->ListType());
  if (list == nullptr || row >= list->Count() || row < 0) return;
  // By frequency the counts and the word come from the same row.
  int32_t r = row;
  if (by_frequency) {
    list->EnsureFrequencyOrder();
    const std::vector<int32_t>& order = list->FrequencyNums();
    r = order[static_cast<size_t>(row)];
    // A host reads the rows in turn: the next row's entry and its word are
    // fetched ahead (rows in frequency order lie scattered in memory).
    if (static_cast<size_t>(row) + 1 < order.size()) {
      if (const TQSBaseListObject* next = list->Get(order[static_cast<size_t>(row) + 1])) {
        __builtin_prefetch(next);
        __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
      }
    }
  }
  const TWordlistEntry* e = list->WordRow(r);
  if (e == nullptr) return;
  rec->number_of_texts = e->data.n_texts;
  rec->frequency = e->data.freq;
  if (e->data.word == nullptr) return;
  if (h->Unicode()) {
    // UTF-16 rows: the word is copied straight from the row.
    const char16_t* w = static_cast<const char16_t*>(e->data.word);
    for (size_t i = 0; i < kMaxRowWord && w[i] != 0; ++i) rec->word[i] = w[i];
    return;
  }
  std::u16string& word = TempWide();
  word = e->MainWordOnly();
  const size_t n = std::min(word.size(), kMaxRowWord);
  std::memcpy(rec->word, word.data(), n * sizeof(char16_t));
}

}  // namespace

namespace qs::api {

int16_t SaveWordListBody(const std::u16string& file_name, uint8_t format) {
  T_WholeWordlistHolder* h = State().wordlist_holder.get();
  return SaveResultList(u"SaveWordList", h, h ? h->GetWordList(h->ListType()) : nullptr, lt_wordlist,
                        ApiRec().wordlist_filename, file_name, format);
}

}  // namespace qs::api

extern "C" {

CORPUSAPI_API int16_t ComputeWordList(int16_t per_text, void* unused, const char16_t* folder) {
  return RunExport(
      u"ComputeWordList", ExportKind::kJob, kFalse,
      [&] { return ComputeWordListBody(per_text != 0, Arg(folder)); }, [] { FreeWordlistHolder(); });
}

CORPUSAPI_API int32_t GetWordlistCount(void) {
  return RunExport(u"GetWordlistCount", ExportKind::kQuery, int32_t{0}, [] { return ApiRec().wordlist_count; });
}

CORPUSAPI_API void GetWordListDetails(TAPIWordlistEntryRec* rec, int32_t row, uint8_t by_frequency) {
  RunExport(
      u"GetWordListDetails", ExportKind::kRow, 0,
      [&] {
        WordListDetailsBody(rec, row, by_frequency != 0);
        return 0;
      },
      [&] {
        if (rec) std::memset(rec, 0, sizeof *rec);
      });
}

CORPUSAPI_API int16_t SaveWordList(const char16_t* file_name, uint8_t format, void* rtf_control) {
  return RunExport(u"SaveWordList", ExportKind::kJob, kFalse,
                   [&] { return SaveWordListBody(Arg(file_name), format); });
}

CORPUSAPI_API const char16_t* GetSavedWordlistFilename(void) {
  return RunExport(u"GetSavedWordlistFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return WholeName(ApiRec().wordlist_filename); });
}

}  // extern "C"
