// The keyword exports: compute, count, rows, save, the saved name and the
// reference corpus name, and the release of the keywords holder.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api/ApiRecord.h"
#include "api/ApiState.h"
#include "api/ExportGuard.h"
#include "api/SaveResultList.h"
#include "api/ToolPages.h"
#include "corpusapi.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/KeyWordList.h"

using namespace qs;
using namespace qs::api;

namespace {

constexpr uint8_t kKeywordsTool = 2;
constexpr uint8_t kLemmaKind = 0;
constexpr uint8_t kStopKind = 2;
constexpr size_t kMaxRowWord = 199;

// Upper-cased by code point: two names that differ only in letter case are one.
std::u16string Folded(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  T_WholeKeywordsHolder* h = State().keywords_holder.get();
  if (h != nullptr) return h->CompareStrings(a, b, false) == 0;
  return Folded(a) == Folded(b);
}

// The keywords tool is the current tool while this lives; then the
// caller's tool again.
class KeywordsToolScope {
 public:
  KeywordsToolScope() : caller_(rt::CurrentTool()) { rt::SetCurrentTool(kKeywordsTool); }
  ~KeywordsToolScope() { rt::SetCurrentTool(caller_); }
  KeywordsToolScope(const KeywordsToolScope&) = delete;
  KeywordsToolScope& operator=(const KeywordsToolScope&) = delete;

 private:
  uint8_t caller_;
};

int16_t ComputeKeyWordsBody(const std::u16string& study, const std::u16string& reference) {
  if (!SettingsBlockSetUp(u"ComputeKeyWords")) return kFalse;
  // A refusal leaves the key words kept as they are.
  if (SameNameIgnoringCase(study, reference)) {
    Fail(u"ComputeKeyWords: the study and reference files are the same file: " + study);
    return kFalse;
  }
  // The lists of the keywords tool, named in its section of the settings,
  // load first: the holder applies those loaded when it is made. The holder
  // (and the files saved from it) stays the caller's tool's.
  bool lists = false;
  {
    const KeywordsToolScope keywords_tool;
    lists = LoadWantedLists(u"ComputeKeyWords");
  }
  if (!lists) {
    FreeKeywordsHolder();
    return kFalse;
  }
  if (!FreeKeywordsHolder() || !CreateKeywordsHolder(rt::ListLoaded(kStopKind), rt::ListLoaded(kLemmaKind)))
    return kFalse;
  RefreshGeneralTagHandler();
  T_WholeKeywordsHolder& h = *State().keywords_holder;
  const std::vector<std::u16string> names{study};
  // The run checks the keywords tool's lists and follows its settings.
  const KeywordsToolScope keywords_tool;
  const TQSComputeResultRec rec = h.ComputeKWs(names, reference, u"", 0, kw_handle_study_only, lt_keywords, false);
  if (!rec.OK) {
    FailUnlessSaid(u"ComputeKeyWords: no key words were computed from " + study);
    FreeKeywordsHolder();
    return kFalse;
  }
  // ComputeKWs has written the notes (the list's name, "based on N text
  // file(s)", the settings); starting them again here would clear them.
  ApiRec().keywordlist_count = h.KWs() != nullptr ? h.KWs()->Count() : 0;
  SetNameField(ApiRec().reference_Corpus_filename, reference);
  return kTrue;
}

void KeyWordDetailsBody(TAPIKeyWordEntryRec* rec, int32_t row) {
  if (rec == nullptr) return;
  std::memset(rec, 0, sizeof *rec);
  T_WholeKeywordsHolder* h = State().keywords_holder.get();
  TKeyWordList* list = h != nullptr ? h->KWs() : nullptr;
  if (list == nullptr || row < 0 || row >= list->Count()) return;
  const TKeyword_entry_rec d = list->KeywordData(row);
  rec->frequency = d.frequency;
  rec->reference_frequency = d.reference_frequency;
  rec->keyness = static_cast<double>(d.keyness);
  const std::u16string word = list->KeyWordAsString(row);
  const size_t n = std::min(word.size(), kMaxRowWord);
  std::memcpy(rec->word, word.data(), n * sizeof(char16_t));
}

}  // namespace

extern "C" {

CORPUSAPI_API int16_t FreeUpKeywords(void) {
  return RunExport(u"FreeUpKeywords", ExportKind::kAction, kFalse,
                   [] { return FreeKeywordsHolder() ? kTrue : kFalse; });
}

CORPUSAPI_API int16_t ComputeKeyWords(void* unused1, void* unused2, const char16_t* study_file,
                                      const char16_t* reference_file) {
  return RunExport(
      u"ComputeKeyWords", ExportKind::kJob, kFalse,
      [&] { return ComputeKeyWordsBody(Arg(study_file), Arg(reference_file)); }, [] { FreeKeywordsHolder(); });
}

CORPUSAPI_API int32_t GetKeyWordlistCount(void) {
  return RunExport(u"GetKeyWordlistCount", ExportKind::kQuery, int32_t{0},
                   [] { return ApiRec().keywordlist_count; });
}

CORPUSAPI_API void GetKeyWordDetails(TAPIKeyWordEntryRec* rec, int32_t row) {
  RunExport(
      u"GetKeyWordDetails", ExportKind::kRow, 0,
      [&] {
        KeyWordDetailsBody(rec, row);
        return 0;
      },
      [&] {
        if (rec) std::memset(rec, 0, sizeof *rec);
      });
}

CORPUSAPI_API int16_t SaveKeyWordList(const char16_t* file_name, uint8_t format, void* rtf_control) {
  return RunExport(u"SaveKeyWordList", ExportKind::kJob, kFalse, [&] {
    T_WholeKeywordsHolder* h = State().keywords_holder.get();
    return SaveResultList(u"SaveKeyWordList", h, h ? h->KWs() : nullptr, lt_keywords, ApiRec().keywords_filename,
                          Arg(file_name), format);
  });
}

CORPUSAPI_API const char16_t* GetSavedKeyWordlistFilename(void) {
  return RunExport(u"GetSavedKeyWordlistFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return WholeName(ApiRec().keywords_filename); });
}

CORPUSAPI_API const char16_t* GetReferenceCorpusFilename(void) {
  return RunExport(u"GetReferenceCorpusFilename", ExportKind::kQuery, static_cast<const char16_t*>(u""),
                   [] { return WholeName(ApiRec().reference_Corpus_filename); });
}

}  // extern "C"
