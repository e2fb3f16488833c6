// A vedivarance holder over text files written for the test: English text
// settings, the factory vedivarance settings with the test's changes, and
// runs over the chosen texts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "platform/encodings.h"
#include "platform/message_sink.h"
#include "platform/process_state.h"
#include "reader/TagHandler.h"
#include "results/BatchProcedures.h"
#include "setstore7.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs::test {

namespace fs = std::filesystem;

class VedivaranceRig : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllDefaults();
    rt::SetCurrentTool(1);
    rt::SetStopState(0);
    rt::SetMessageSink(nullptr);
    rt::SetRunWithoutErrorMessages(true);
    rt::ClearFailureMessage();
    settings::TTextsett_rec32 ts{};
    GetTextSettings(&ts);
    ts.lang.lcid = 0x0409;
    ts.lang.win_codepage = 1252;
    SetTextSettings(&ts);
    SetHitlinerSamplingSeed(12345);
    BatchProcedures().mode = 0;
    BatchProcedures().files_saved = 0;
    dir = fs::temp_directory_path() / ("vedivarance_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    holder.reset();
    tags.reset();
    BatchProcedures().mode = 0;
    rt::SetStopState(0);
    SetHitlinerSamplingSeed(0);
    fs::remove_all(dir);
  }

  // Changes the shared vedivarance settings.
  static void Conc(const std::function<void(settings::TConcSettingsRec32&)>& change) {
    settings::TConcSettingsRec32 c{};
    GetConcSaveRec(&c);
    change(c);
    SetConcSaveRec(&c);
  }

  // Collocates of every word within 5 words either side, met once, in any
  // text, across sentence ends, per search word.
  static void CountEveryCollocate() {
    Conc([](auto& s) {
      s.CollocHorizons[0] = 5;
      s.CollocHorizons[1] = 5;
      s.CollocatesStopAt = 0;
      s.CollocMinFreq = 1;
      s.CollocMinLength = 1;
      s.CollocMinTexts = 0;
      s.MergeSWSForCollocs = 0;
    });
  }

  // Sentence ends marked automatically, the tag handler (made before the
  // holder) reading it.
  void MarkSentenceEnds() {
    settings::TTextsett_rec32 ts{};
    GetTextSettings(&ts);
    ts.standard_markers[1].auto_process = 1;
    SetTextSettings(&ts);
    tags = std::make_unique<THitlinerTextTagHandler>(0x0409, 1252);
    tags->RefreshFromSettings(nullptr);
  }

  fs::path Text(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  void NewHolder(bool using_stoplist = false) {
    holder = std::make_unique<T_WholeHitlinerHolder>(nullptr, nullptr, nullptr, lt_vedivarance, using_stoplist, false,
                                                     tags.get(), nullptr);
  }

  // Runs the search words over the texts with a new holder (unless one is
  // made already); the run's result.
  bool Run(const std::vector<fs::path>& paths, const std::u16string& typed, TBatchMode batch = 0,
           bool jumping = false) {
    if (!holder) NewHolder();
    TSharedChosenFilesClass texts(false, nullptr, 1);
    for (const fs::path& p : paths) EXPECT_TRUE(texts.ToolAddAFile(rt::Utf8ToUtf16(p.string())));
    if (before_run) before_run();
    TSearchWordItems sw(0x0409);
    sw.AddedSearchWords(typed);
    TVedivaranceRunRec run{.texts = texts,
                           .search_words = sw,
                           .context_words = context.get(),
                           .exclusion_words = exclusion.get(),
                           .batch_mode = batch,
                           .jumping_to_SW_place = jumping,
                           .converted_to_unicode = -1};
    const bool ok = holder->MakeVedivarance(run);
    EXPECT_EQ(run.converted_to_unicode, 0);
    hits_per_text.clear();
    for (int32_t i = 0; i < texts.FileCount(); ++i) hits_per_text.push_back(texts.GetFullFileDetails(i).hits);
    return ok;
  }

  TVedivaranceList& List() { return holder->VedivaranceList(); }
  const THitlinerEntryRec& Line(int32_t row) { return *List().HitlinerData(row); }
  // A line's whole text (a short line's read with the rows after it, as a
  // pass over the rows in their order reads them).
  std::u16string LineText(int32_t row) {
    List().WholeLinesAheadFor(row);
    return List().VedivaranceEntry(row)->LineAsString();
  }
  // Each line's text, record bytes (the text's date left out: texts may be
  // written anew for each run), collocate positions and tag runs, in list
  // order: what two runs that must agree are compared by.
  std::vector<std::string> LineBytes() {
    std::vector<std::string> out;
    for (int32_t r = 0; r < List().Count(); ++r) {
      const THitlinerEntryRec& rec = Line(r);
      std::string one = rt::Utf16ToUtf8(LineText(r));
      auto add = [&](const void* p, size_t n) { one.append(static_cast<const char*>(p), n); };
      THitlinerEntryRecBase base = rec.base;
      base.textfile_date = 0;
      add(&base, sizeof base);
      for (const TSortInfoRec& s : rec.other_left_collocs().Items()) add(&s, sizeof s);
      one += '|';
      for (const TSortInfoRec& s : rec.other_right_collocs().Items()) add(&s, sizeof s);
      one += '|';
      for (const TTagPositionRec& t : rec.tag_positions_in_line.Items()) add(&t, sizeof t);
      out.push_back(std::move(one));
    }
    return out;
  }
  // The search word as it stands in line `row`.
  std::u16string HitText(int32_t row) { return List().SearchWordInLine(Line(row)); }
  std::vector<int32_t> WordNumbers() {
    std::vector<int32_t> out;
    for (int32_t r = 0; r < List().Count(); ++r)
      if (!List().GetDeleted(r)) out.push_back(Line(r).base.word_num);
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir;
  std::unique_ptr<THitlinerTextTagHandler> tags;  // made before the holder when wanted
  std::unique_ptr<T_WholeHitlinerHolder> holder;
  std::unique_ptr<TContextWordItems> context;
  std::unique_ptr<TExclusionWordItems> exclusion;
  std::vector<int32_t> hits_per_text;
  std::function<void()> before_run;  // called once the texts are chosen
};

// A digest of what a list (and an extra list beside it) saves.
inline uint64_t StoredDigest(TQSBaseLemmaMatchCapableList* list, const TQSBaseListObject* extra = nullptr) {
  if (!list) return 0;
  TQSMemoryStream s;
  list->SaveToStream(s);
  if (extra) extra->SaveToStream(s);
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(list->Count());
  for (uint8_t b : s.Bytes()) h = (h ^ b) * 1099511628211ull;
  return h;
}

}  // namespace qs::test
