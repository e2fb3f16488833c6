// Fuzz target: keyword databases built from key-word files. The input is
// one key-word file (".kws"); a database is built from two copies of it,
// another from one copy, the second merged into the first, and the views
// (associates of a row, follow-up words, their texts' coverage, the texts'
// centrality) run over the result, which is saved and read back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "keywords/KWDatabase.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "tests/fuzz/fuzz_input_file.h"
#include "tests/fuzz/fuzz_settings.h"
#include "wordlists/KeyWordList.h"

namespace {

using namespace qs;

std::unique_ptr<T_WholeKeywordsHolder> NewHolder() {
  return std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr,
                                                 nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseOwnSettingsBlock();
  // Low minimums, so that small files reach the associates and the views.
  settings::TKeyWord_Database_settings s{};
  GetKeywordsDatabaseSettings(&s);
  s.min_database_freq = 1;
  s.min_kws_per_text = 1;
  s.min_associate_texts = 1;
  s.has_related_clusters = 1;
  s.compute_followups = 1;
  s.max_associates = 50;
  s.max_followups = 5;
  SetKeywordsDatabaseSettings(&s);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::InputFile one("one.kws"), two("two.kws");
  if (!one.Write(data, size) || !two.Write(data, size)) return 0;
  rt::SetCurrentTool(2);
  rt::SetStopState(0);
  auto h = NewHolder();
  if (!h->ComputeKWDatabase({one.Path16(), two.Path16()})) return 0;
  auto other = NewHolder();
  if (other->ComputeKWDatabase({one.Path16()})) h->MergeDatabaseLists(*other);

  TKWDBList& db = *h->KWDBList();
  for (int32_t r = 0; r < db.Count() && r < 8; ++r) {
    if (db.FillAListOfAssociatesOf_KKWDnumber(r) < 0) continue;
    TWord_string_numsList followups;
    db.GenerateAssocFollowupWords(followups);
    std::vector<T3LongintAndSingleRec> cover;
    db.ComputeFilenumbersOfAssocClump(followups, cover);
  }
  std::vector<TTextFileCentralityRec> recs;
  db.GenerateTextCentralityScores(recs);
  db.TextCentralityScoresAsStringlist(recs);

  TQSMemoryStream out;
  if (h->SaveToStream(out)) {
    out.Seek(0);
    auto back = NewHolder();
    back->ReadWholeFromStream(out);
  }
  return 0;
}
