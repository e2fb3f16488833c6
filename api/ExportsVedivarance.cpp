// The vedivarance exports: the four search-word lists, the vedivarance of
// the chosen texts of tool 1, the hits summary, the count, the lines and the
// release of the vedivarance holder.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

#include "api/ApiRecord.h"
#include "engine/ExportText.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "api/SaveResultList.h"
#include "api/ToolPages.h"
#include "corpusapi.h"
#include "engine/BaseDataClass.h"
#include "engine/BaseHolder.h"
#include "engine/SmallRoutines.h"
#include "platform/file_iterator.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"
#include "search/SearchEngine.h"
#include "search/SearchItems.h"
#include "setstore7.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

using namespace qs;
using namespace qs::api;

namespace {

constexpr uint16_t kChosenTextsSavedNotice = 561;
constexpr uint8_t kVedivaranceTool = 1;
constexpr int32_t kMaxExampleLines = 10;
constexpr size_t kMaxLineUnits = 10000;

TSearchWordItems* SearchWords() { return static_cast<TSearchWordItems*>(SearchWordList(0)); }
TTagContextWordItems* TagContextWords() { return static_cast<TTagContextWordItems*>(SearchWordList(1)); }
TExclusionWordItems* ExclusionWords() { return static_cast<TExclusionWordItems*>(SearchWordList(2)); }
TContextWordItems* ContextWords() { return static_cast<TContextWordItems*>(SearchWordList(3)); }

settings::TTextsett_rec32 SharedTextSettings() {
  settings::TTextsett_rec32 t{};
  GetTextSettings(&t);
  return t;
}

// ---- search words ----

int16_t AddASearchWordBody(const std::u16string& word, uint8_t kind) {
  TBaseSearchItems* list = SearchWordList(kind);
  if (list == nullptr) {
    Fail(u"AddASearchWord: no search-word list of kind " + Num(kind) + u" (SetupSearchWords makes kinds 0-3)");
    return kFalse;
  }
  if (list->AddedSearchWords(word) <= 0) {
    FailUnlessSaid(u"AddASearchWord: no search word was added from \"" + word + u"\"");
    return kFalse;
  }
  return kTrue;
}

int16_t LoadSearchWordsBody(const std::u16string& file_name, int32_t n) {
  TBaseSearchItems* list = SearchWordList(0);
  if (list == nullptr) {
    Fail(u"LoadSearchWordsFromFile: no search-word list (SetupSearchWords(0) makes it)");
    return kFalse;
  }
  rt::FoundFile f;
  if (!rt::FileDetails(file_name, &f)) {
    Fail(u"LoadSearchWordsFromFile: not a readable regular file: " + file_name);
    return kFalse;
  }
  if (!list->LoadFromFile(file_name, n)) {
    FailUnlessSaid(u"LoadSearchWordsFromFile: no search word was read from " + file_name);
    return kFalse;
  }
  return kTrue;
}

// ---- the vedivarance ----

int16_t ComputeVedivaranceBody() {
  if (!SettingsBlockSetUp(u"ComputeVedivarance")) return kFalse;
  rt::SetCurrentTool(kVedivaranceTool);
  TQSFileDetails* texts = ChosenTexts();
  if (texts == nullptr || texts->FileCount() == 0) {
    Fail(u"ComputeVedivarance: no texts chosen for tool 1");
    return kFalse;
  }
  // The lists first: the holder applies those loaded when it is made.
  if (!LoadWantedLists(u"ComputeVedivarance")) {
    FreeHitlinerHolder();
    return kFalse;
  }
  if (!FreeHitlinerHolder() || !CreateHitlinerHolder()) return kFalse;
  RefreshHitlinerTagHandler();
  TSearchWordItems* words = SearchWords();
  if (words->Count() == 0) {
    Fail(u"ComputeVedivarance: no search word was given (AddASearchWord with kind 0)");
    FreeHitlinerHolder();
    return kFalse;
  }
  T_WholeHitlinerHolder& h = *State().hitliner_holder;
  TVedivaranceRunRec run{.texts = *texts,
                         .search_words = *words,
                         .context_words = ContextWords(),
                         .exclusion_words = ExclusionWords(),
                         .tag_context_words = TagContextWords()};
  const bool ok = h.MakeVedivarance(run);
  if (!ok) {
    FailUnlessSaid(u"ComputeVedivarance: the vedivarance could not be made");
    FreeHitlinerHolder();
    return kFalse;
  }
  h.StartStandardNotes(0, lt_vedivarance, u"", u"");
  ApiRec().collocate_count = h.fCollocateList ? h.fCollocateList->Count() : 0;
  ApiRec().vedivarance_count = h.VedivaranceList().Count();
  if (texts->SavedToTempFile()) PostToController(kChosenTextsSavedNotice);
  // The run succeeded: what its steps left behind is no failure. A report of
  // the texts that could not be written stays, as a warning of the run.
  rt::ClearFailureMessage();
  if (!h.file_details_report_failure.empty())
    rt::SetFailureMessage(u"ComputeVedivarance: warning: " + h.file_details_report_failure);
  return kTrue;
}

// ---- the hits summary ----

// The line as plain text on one line: controls and tag brackets as spaces,
// runs of spaces as one, no space at either end.
std::u16string LineAsTextOnly(const std::u16string& line) {
  std::u16string out;
  bool space = false;
  for (char16_t c : line) {
    if (c < 32 || c == u' ' || c == 0xA0) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += u' ';
    space = false;
    out += c;
  }
  return out;
}

// A search word's block: its number and text, a tab and its hits; then its
// first lines (at most 10 and lines_per_word), each "(k) line" after a tab,
// the second and later after a line break and a tab. Only lines of that
// search word are shown.
std::u16string HitsBlock(int32_t number, const std::u16string& word, int32_t hits,
                         const std::vector<std::u16string>& lines, int32_t lines_per_word) {
  std::u16string out = u"(" + GroupedDigits(number) + u") " + word + u"\t" + Num(hits);
  if (hits <= 0) return out;
  const int32_t n = std::min({kMaxExampleLines, lines_per_word, static_cast<int32_t>(lines.size())});
  for (int32_t k = 0; k < n; ++k) {
    if (k > 0) out += u"\r\n\t";
    out += u"\t" + LineAsTextOnly(u"(" + Num(k + 1) + u") " + lines[static_cast<size_t>(k)]);
  }
  return out;
}

// The lines of the list found for search word sw (every line when sw < 0), in
// list order, at most max.
std::vector<std::u16string> LinesOfSearchWord(T_WholeHitlinerHolder& h, int32_t sw, int32_t max) {
  std::vector<std::u16string> out;
  TVedivaranceList& list = h.VedivaranceList();
  for (int32_t row = 0; row < list.Count() && static_cast<int32_t>(out.size()) < max; ++row) {
    const THitlinerEntryRec* rec = list.HitlinerData(row);
    if (rec == nullptr || (sw >= 0 && rec->base.sw_number != sw)) continue;
    THolderWord keep;
    list.WholeLinesAheadFor(row);
    out.push_back(h.WordAsString(list.VedivaranceEntry(row)->WholeLine(keep)));
  }
  return out;
}

// The notes as UTF-16 LE with a byte-order mark, each line ending CR LF;
// a missing folder is made. The file is written as every result file is: to
// a new file beside it, renamed into place, never through a link or into a
// FIFO. A file that cannot be written leaves a failure text (the hits
// counted stay the result) and any previous file as it was.
void SaveNotes(const std::vector<std::u16string>& notes, const std::u16string& file_name) {
  std::u16string text = u"\uFEFF";
  for (const auto& line : notes) text += line + u"\r\n";
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  const std::filesystem::path path(rt::PathToUtf8(file_name));
  std::u16string folder_why;
  if (!rt::MadeFolderOf(file_name, &folder_why)) {
    Fail(u"ComputeVedivaranceHits: the summary could not be written: " + file_name + u": could not make its folder" +
         (folder_why.empty() ? u"" : u": " + folder_why));
    return;
  }
  std::string why;
  if (!rt::WriteFileReplacing(path.string(), bytes, {}, &why))
    Fail(u"ComputeVedivaranceHits: the summary could not be written: " + file_name + u": " + rt::Utf8ToUtf16(why));
}

int32_t HitsSummaryBody(const std::u16string& summary_file, int32_t max_hits, int32_t lines_per_word,
                        bool by_search_word) {
  if (!SettingsBlockSetUp(u"ComputeVedivaranceHits")) return 0;
  TQSFileDetails* texts = ChosenTexts();
  if (texts == nullptr || texts->FileCount() == 0) {
    Fail(u"ComputeVedivaranceHits: no texts chosen for tool " + Num(rt::CurrentTool()));
    return 0;
  }
  if (!FreeHitlinerHolder() || !CreateHitlinerHolder()) return 0;
  T_WholeHitlinerHolder& h = *State().hitliner_holder;
  TSearchWordItems& words = *SearchWords();
  const settings::TTextsett_rec32 ts = SharedTextSettings();
  TSearchAndDoEngine engine(h.Unicode(), true, words.Options().lcid);
  h.CopySearchWordItemsToFSWSEtc(words);
  h.SetListType(lt_vedivarance);
  h.StartProcessUsingTextTagHandler();
  SetDefaultExclusionWindow(h.fSettings);
  const int32_t n_texts = texts->FileCount();
  h.SetTotalFilesToProcess(n_texts);
  std::vector<std::u16string>& notes = texts->Notes();
  notes.clear();
  TVedivaranceList& list = h.VedivaranceList();
  int32_t total = 0;

  auto one_text = [&](int32_t i, int32_t sw, TSearchWordItems& items) {
    const TChosenFileDetailsFullRec d = texts->GetFullFileDetails(i);
    TOneTextRunRec one{.fnumber = i,
                       .out_of = n_texts,
                       .main_search_word_number = sw,
                       .text = d,
                       .engine = engine,
                       .search_words = items,
                       .context_words = ContextWords(),
                       .exclusion_words = ExclusionWords(),
                       .tag_context_words = TagContextWords()};
    return h.MadeOneFileVedivarance(one);
  };

  if (by_search_word) {
    const int32_t n = h.SearchWords().Count();
    for (int32_t j = 0; j < n; ++j) {
      if (rt::StopState() != 0) continue;
      std::u16string summary;
      ProgressBarProcedure& bar = State().progress_bar;
      if (bar.proc) bar.proc(bar.context, j * 100 / n, kTrue);
      // The word is searched alone in a list of its own: the caller's
      // search words stay as they were.
      TSearchWordItems one(&ts.ignore_tags, true, words.Options().lcid);
      one.Options() = words.Options();
      one.AddedSearchWords(h.SearchWords().GetSWR(j).typed, max_hits);
      const std::u16string word = one.TypedInWord(0);
      for (int32_t i = 0; i < n_texts; ++i) {
        list.ClearButNotGridHeadings();
        if (list.sws_found_counter.empty()) list.sws_found_counter.resize(1);
        list.sws_found_counter[0] = 0;
        if (!one_text(i, j, one)) continue;
        const int32_t lines = list.Count();
        if (lines < 1 && i != n_texts - 1) continue;
        total += lines;
        summary += HitsBlock(j + 1, word, lines, LinesOfSearchWord(h, -1, kMaxExampleLines), lines_per_word);
        if (lines >= max_hits) break;
      }
      notes.push_back(summary);
    }
  } else {
    // All search words at once; the list and its counters grow over the
    // texts, so the summary is made once, from the totals.
    bool any = false;
    for (int32_t i = 0; i < n_texts; ++i) {
      if (rt::StopState() != 0) break;
      any = one_text(i, -1, words) || any;
    }
    if (any) {
      for (int32_t j = 0; j < words.Count(); ++j)
        words.SetHits(j, j < static_cast<int32_t>(list.sws_found_counter.size())
                             ? list.sws_found_counter[static_cast<size_t>(j)]
                             : 0);
      std::u16string summary;
      for (int32_t j = 0; j < words.Count(); ++j) {
        if (j > 0) summary += u"\r\n";
        const int32_t hits = words.GetHitsFound(j);
        total += hits;
        summary += HitsBlock(j + 1, words.TypedInWord(j), hits, LinesOfSearchWord(h, j, kMaxExampleLines),
                             lines_per_word);
      }
      notes.push_back(u"");
      notes.push_back(summary);
    }
  }
  FreeHitlinerHolder();
  // A stopped run counted only part of the hits: no summary of them is
  // written, and the previous file stays.
  if (rt::StopState() != 0) {
    Fail(u"ComputeVedivaranceHits: stopped; the summary was not written");
    return 0;
  }
  if (total > 0) {
    try {
      SaveNotes(notes, summary_file);
    } catch (...) {
      Fail(u"ComputeVedivaranceHits: the summary could not be written: " + summary_file + u": " +
           rt::CaughtExceptionText());
    }
  } else {
    Fail(u"ComputeVedivaranceHits: no hits; nothing was saved");
  }
  return total;
}

// ---- a line ----

// The record is written straight into the caller's: its fixed fields, the
// line's units taken from where the list keeps them (converted only for an
// 8-bit list), and zeros from the line's end to the record's, so that every
// byte of the caller's record is set as when it was zeroed and filled. The
// record is not built aside and copied: a pass over the lines would move
// 20 KB twice for each line of a few hundred characters.
void VedivaranceLineBody(TAPIHitlinerEntryRec* out, int32_t row) {
  if (out == nullptr) return;
  TAPIHitlinerEntryRec& e = *out;
  std::memset(&e, 0, offsetof(TAPIHitlinerEntryRec, conc_line));
  size_t n = 0;
  T_WholeHitlinerHolder* h = State().hitliner_holder.get();
  if (h != nullptr && row < h->VedivaranceList().Count()) {
    const THitlinerEntryRec* rec = h->VedivaranceList().HitlinerData(row);
    if (rec != nullptr) {
      const THitlinerEntryRecBase& b = rec->base;
      e.hit_characters = b.hit_characters;
      e.byte_position = static_cast<int32_t>(b.byte_position);
      e.word_num = b.word_num;
      e.midpoint = b.midpoint;
      e.left_tag_distance = b.tag_context_distance_from_SW;
      e.filename_num_original = b.filename_num_original;
      e.sw_number = b.sw_number;
      e.tag_context_sortpos = b.tag_context_sort_Ptrpos;
      e.percent_of_file = static_cast<int32_t>(std::nearbyint(b.percent_of_file));
      e.has_percent = b.has_percent != 0 ? kTrue : kFalse;
      for (int k = 0; k < 5; ++k) {
        e.extras.number[k] = b.extras.number[k];
        e.extras.position[k] = b.extras.position[k];
        e.extras.out_of[k] = b.extras.out_of[k];
      }
      for (int k = 0; k < 11; ++k) {
        e.sort_positions[k].start_position = b.fixed_sort_positions[k].start_position;
        e.sort_positions[k].length = b.fixed_sort_positions[k].coll_length;
        e.sort_positions[k].barrier = b.fixed_sort_positions[k].barrier;
      }
      TVedivaranceList& list = h->VedivaranceList();
      // A short line whose text is held in a strip is copied from there.
      if (h->Unicode()) n = CopyLineFromStrip(*rec, true, e.conc_line, kMaxLineUnits);
      if (n == 0) {
        THolderWord keep;
        list.WholeLinesAheadFor(row);
        const TVedivaranceEntry* entry = list.VedivaranceEntry(row);
        // A short line read ahead is copied from where it was read to.
        const void* line = entry ? list.LineReadAheadFor(*entry) : nullptr;
        if (line == nullptr) line = entry ? entry->WholeLine(keep) : rec->conc_line.get();
        if (line != nullptr && h->Unicode()) {
          const auto* units = static_cast<const char16_t*>(line);
          n = std::min(WordLengthW(units), kMaxLineUnits);
          std::memcpy(e.conc_line, units, n * sizeof(char16_t));
        } else if (line != nullptr) {
          const std::u16string text = h->WordAsString(line);
          n = std::min(text.size(), kMaxLineUnits);
          std::memcpy(e.conc_line, text.data(), n * sizeof(char16_t));
        }
      }
    }
  }
  // Zeros to the record's end, its closing padding too.
  char* const tail = reinterpret_cast<char*>(e.conc_line + n);
  std::memset(tail, 0, static_cast<size_t>(reinterpret_cast<char*>(&e + 1) - tail));
}

// ---- a collocate row ----

constexpr size_t kMaxCollocateFreqs = 51;
constexpr size_t kMaxCollocateUnits = 99;
constexpr size_t kApiAssociationValues = 7;

// The record is zeroed, then filled from the row of the holder's collocate
// list when there is one; the whole record is copied to the caller.
void CollocateDetailsBody(TAPICollocateEntryRec* out, int32_t row) {
  TAPICollocateEntryRec& e = ApiRec().colloc_entry;
  std::memset(&e, 0, sizeof e);
  T_WholeHitlinerHolder* h = State().hitliner_holder.get();
  auto* list = h != nullptr ? dynamic_cast<TCollocateList*>(h->fCollocateList.get()) : nullptr;
  if (list != nullptr && row < list->Count()) {
    const TCollocateEntryRec32 d = list->CollocateData(row);
    for (size_t k = 0; k < kApiAssociationValues; ++k) e.association_values[k] = d.relationships[k];
    e.most_frequent = d.most_frequent;
    e.total = d.total;
    e.total_left = d.total_left;
    e.total_right = d.total_right;
    e.sw_number = d.sw_number;
    e.freqs_used = static_cast<int32_t>(d.freqs.size());
    std::copy_n(d.freqs.begin(), std::min(d.freqs.size(), kMaxCollocateFreqs), e.freqs);
    const std::u16string w = list->GetSomeWordAsString(row, kColWord);
    std::memcpy(e.w, w.data(), std::min(w.size(), kMaxCollocateUnits) * sizeof(char16_t));
  }
  if (out != nullptr) std::memcpy(out, &e, sizeof e);
}

}  // namespace

namespace {

// The vedivarance in its own file (format 4, ".cnc" added to a name without
// an extension) or its lines as text, XML, workbook or RTF (0-3).
int16_t SaveVedivaranceBody(const std::u16string& file_name, uint8_t format) {
  T_WholeHitlinerHolder* h = State().hitliner_holder.get();
  return SaveResultList(u"SaveVedivarance", h, h ? &h->VedivaranceList() : nullptr, lt_vedivarance,
                        ApiRec().conc_filename, file_name, format);
}

}  // namespace

extern "C" {

CORPUSAPI_API int16_t FreeUpConc(void) {
  return RunExport(u"FreeUpConc", ExportKind::kAction, kFalse, [] { return FreeHitlinerHolder() ? kTrue : kFalse; });
}

CORPUSAPI_API int16_t SetupSearchWords(uint8_t kind) {
  return RunExport(u"SetupSearchWords", ExportKind::kAction, kFalse, [&] {
    CreateSearchWordList(kind);
    return kTrue;
  });
}

CORPUSAPI_API int16_t AddASearchWord(const char16_t* word, uint8_t kind) {
  return RunExport(u"AddASearchWord", ExportKind::kAction, kFalse, [&] { return AddASearchWordBody(Arg(word), kind); });
}

CORPUSAPI_API int16_t LoadSearchWordsFromFile(const char16_t* file_name, int32_t n) {
  return RunExport(u"LoadSearchWordsFromFile", ExportKind::kAction, kFalse,
                   [&] { return LoadSearchWordsBody(Arg(file_name), n); });
}

CORPUSAPI_API int16_t ClearSearchWords(uint8_t kind) {
  return RunExport(u"ClearSearchWords", ExportKind::kAction, kFalse, [&] {
    if (TBaseSearchItems* list = SearchWordList(kind)) list->Clear();
    return kTrue;
  });
}

CORPUSAPI_API int16_t ComputeVedivarance(void* unused1, void* unused2) {
  (void)unused1;
  (void)unused2;
  return RunExport(u"ComputeVedivarance", ExportKind::kJob, kFalse, [] { return ComputeVedivaranceBody(); },
                   [] { FreeHitlinerHolder(); });
}

CORPUSAPI_API int32_t ComputeVedivaranceHits(const char16_t* summary_file, int32_t max_hits, int32_t lines_per_word,
                                             int16_t by_search_word) {
  return RunExport(
      u"ComputeVedivaranceHits", ExportKind::kJob, int32_t{0},
      [&] { return HitsSummaryBody(Arg(summary_file), max_hits, lines_per_word, by_search_word != 0); },
      [] { FreeHitlinerHolder(); });
}

CORPUSAPI_API int32_t GetVedivaranceCount(void) {
  return RunExport(u"GetVedivaranceCount", ExportKind::kQuery, int32_t{0}, [] { return ApiRec().vedivarance_count; });
}

CORPUSAPI_API int32_t GetCollocateCount(void) {
  return RunExport(u"GetCollocateCount", ExportKind::kQuery, int32_t{0}, [] { return ApiRec().collocate_count; });
}

CORPUSAPI_API void GetCollocateDetails(TAPICollocateEntryRec* rec, int32_t row) {
  RunExport(
      u"GetCollocateDetails", ExportKind::kRow, 0,
      [&] {
        CollocateDetailsBody(rec, row);
        return 0;
      },
      [&] {
        if (rec) std::memset(rec, 0, sizeof *rec);
      });
}

CORPUSAPI_API void SetVedivaranceCount(int32_t count) {
  RunExport(u"SetVedivaranceCount", ExportKind::kAction, 0, [&] {
    ApiRec().vedivarance_count = count;
    return 0;
  });
}

CORPUSAPI_API int16_t SaveVedivarance(const char16_t* file_name, uint8_t format, void* rtf_control) {
  return RunExport(u"SaveVedivarance", ExportKind::kJob, kFalse,
                   [&] { return SaveVedivaranceBody(Arg(file_name), format); });
}

CORPUSAPI_API const char16_t* GetSavedVedivaranceFilename(void) {
  return RunExport(u"GetSavedVedivaranceFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return WholeName(ApiRec().conc_filename); });
}

CORPUSAPI_API void VedivaranceLine(TAPIHitlinerEntryRec* rec, int32_t row) {
  RunExport(
      u"VedivaranceLine", ExportKind::kRow, 0,
      [&] {
        VedivaranceLineBody(rec, row);
        return 0;
      },
      [&] {
        if (rec) std::memset(rec, 0, sizeof *rec);
      });
}

}  // extern "C"
