// The word-list exports: compute, count, rows, save and the saved name.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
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
constexpr uint8_t kFormatText = 0;
constexpr uint8_t kFormatXml = 1;
constexpr uint8_t kFormatWorkbook = 2;
constexpr uint8_t kFormatOwn = 4;
constexpr size_t kMaxRowWord = 199;

// True when the last part of the name has an extension.
bool HasExtension(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind(u'.');
  return dot != std::u16string::npos && dot > start && dot + 1 < name.size();
}

// Creates the folder of a file name and its parents; true when it exists.
bool ForceFolderOf(const std::u16string& file_name) {
  const size_t slash = file_name.rfind(u'/');
  if (slash == std::u16string::npos || slash == 0) return true;
  const std::u16string folder = file_name.substr(0, slash);
  std::error_code ec;
  std::filesystem::create_directories(rt::PathToUtf8(folder), ec);
  return std::filesystem::is_directory(rt::PathToUtf8(folder), ec);
}

// The failure text of a step, unless the step stored its own.
void FailUnlessSaid(const std::u16string& text) {
  if (rt::FailureMessage().empty()) Fail(text);
}

int16_t ComputeWordListBody(bool per_text, const std::u16string& folder) {
  TQSFileDetails* texts = ChosenTexts();
  if (texts == nullptr || texts->FileCount() == 0) {
    Fail(u"ComputeWordList: no texts chosen for tool " + Num(rt::CurrentTool()));
    return kFalse;
  }
  LoadWantedLists();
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
  if (h == nullptr) {
    Fail(u"SaveWordList: there is no word list to save");
    return kFalse;
  }
  if (format > kFormatOwn) {
    Fail(u"SaveWordList: format " + Num(format) + u" is not 0-4");
    return kFalse;
  }
  if (file_name.empty()) {
    Fail(u"SaveWordList: no file name");
    return kFalse;
  }
  if (!ForceFolderOf(file_name)) {
    Fail(u"SaveWordList: could not make the folder of " + file_name);
    return kFalse;
  }
  std::u16string written;
  if (format == kFormatOwn) {
    written = HasExtension(file_name) ? file_name : file_name + DefaultExtFromListType(lt_wordlist);
    if (!h->SaveToFile(written, 0, 0, 0)) {
      FailUnlessSaid(u"SaveWordList: could not save " + written);
      return kFalse;
    }
  } else {
    TQSWordList* list = h->GetWordList(h->ListType());
    written = ChangedFileNameForSaveASFormat(file_name, format, list);
    bool ok = false;
    switch (format) {
      case kFormatText: ok = h->SaveListAsTXT(list, written); break;
      case kFormatXml: ok = h->SaveListAsXML(list, written); break;
      case kFormatWorkbook: ok = h->SaveListAsExcel(list, written); break;
      default: ok = h->SaveListAsRTF(list, written); break;
    }
    if (!ok) {
      FailUnlessSaid(u"SaveWordList: could not save " + written);
      return kFalse;
    }
  }
  SetNameField(ApiRec().wordlist_filename, written);
  return kTrue;
}

}  // namespace qs::api

extern "C" {

CORPUSAPI_API int16_t ComputeWordList(int16_t per_text, void* unused, const char16_t* folder) {
  return RunExport(
      u"ComputeWordList", ExportKind::kAction, kFalse,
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
  return RunExport(u"SaveWordList", ExportKind::kAction, kFalse,
                   [&] { return SaveWordListBody(Arg(file_name), format); });
}

CORPUSAPI_API const char16_t* GetSavedWordlistFilename(void) {
  return RunExport(u"GetSavedWordlistFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return static_cast<const char16_t*>(ApiRec().wordlist_filename); });
}

}  // extern "C"
