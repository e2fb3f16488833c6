// ComputePlots on a small study text: the positive key words become plot
// rows in the vedivarance plot's order, the refusals leave what was there,
// and the shared vedivarance settings are put back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/BaseStream.h"
#include "engine/MathsRoutines.h"
#include "keywords/KWPlot.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"
#include "wordlists/WholeWordlistHolder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh holder and a scratch directory named after the process id, so test
// processes running side by side do not share files. Tests within one process reuse the name,
// which works because TearDown removes the directory each time.
struct ComputePlotsTest : ::testing::Test {
  fs::path dir;
  std::unique_ptr<T_WholeKeywordsHolder> h;
  bool quiet_before = false;

  void SetUp() override {
    rt::SetStopState(0);
    // The old value is kept before the switch is set, because the setting is shared by the process
    // and TearDown has to hand it back to later tests.
    quiet_before = rt::RunWithoutErrorMessages();
    rt::SetRunWithoutErrorMessages(true);
    dir = fs::temp_directory_path() / ("kwplots_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // plot is computed. It holds CAT twice, DOG once and THE four times.
    std::ofstream(dir / "study.txt") << "the cat sat on the mat and the dog saw the cat near a big red barn today\n";
    h = std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr,
                                                nullptr);
    SetSource((dir / "study.txt").string());
  }
  void TearDown() override {
    rt::SetRunWithoutErrorMessages(quiet_before);
    fs::remove_all(dir);
  }

  void SetSource(const std::string& name) {
    settings::QS_keywords_settings_type32& set = h->KWs()->KWSettings;
    // The whole buffer is zeroed first, so a shorter name keeps no tail of a longer one. The copy
    // widens byte by byte without a length check: the path must be ASCII and shorter than the
    // buffer.
    std::memset(set.source_text_name, 0, sizeof set.source_text_name);
    for (size_t i = 0; i < name.size(); ++i) set.source_text_name[i] = static_cast<char16_t>(name[i]);
  }
  // The frequency is 2 whatever the text holds, so hit counts that match the text, such as 1 for
  // DOG, cannot have been taken from the list entry.
  void AddKeyWord(const std::u16string& word, float keyness, float bic, bool negative) {
    TKeyWordList& l = *h->KWs();
    TKeyword_entry_rec d{};
    d.frequency = 2;
    d.keyness = keyness;
    d.BIC = bic;
    d.negative = negative ? 1 : 0;
    l.Add(std::make_unique<TKeyWordEntry>(&l, d, h->NewWordFromString(word), nullptr, nullptr));
  }
};

TEST_F(ComputePlotsTest, PositiveKeyWordsBecomeRows) {
  AddKeyWord(u"CAT", 30, 3, false);
  AddKeyWord(u"THE", 20, 2, true);
  AddKeyWord(u"DOG", 10, 1, false);
  // Both shared settings are read here rather than assumed, so the comparison after the run holds
  // for whatever values were in force.
  const int32_t wanted = GetConcSaveRecEntriesWantedPerSW();
  settings::TConcSettingsRec32 conc{};
  GetConcSaveRec(&conc);
  const uint8_t skip = conc.SkipPunctuation;
  ASSERT_TRUE(h->ComputePlots());
  TKWPlotList& p = *h->KWPlots();
  ASSERT_EQ(p.Count(), 2);
  EXPECT_EQ(p.Row(0)->data.wd_entry_number, 1);
  EXPECT_EQ(p.Row(1)->data.wd_entry_number, 2);
  int32_t hits = 0, words = 0;
  for (int32_t r = 0; r < p.Count(); ++r) {
    hits += p.Row(r)->data.hits;
    words = std::max(words, p.Row(r)->data.words_in_file);
    const std::u16string w = p.Row(r)->MainWordOnly();
    // The keyness is looked up by word, since the test does not fix which of the two words comes
    // first.
    EXPECT_EQ(p.Row(r)->data.plot_keyness, w == u"CAT" ? 30.0f : 10.0f) << std::string(w.begin(), w.end());
  }
  // Two hits for CAT and one for DOG. If the negative THE were plotted too, its four hits would
  // make this 7.
  EXPECT_EQ(hits, 3);
  EXPECT_EQ(p.OverallPlotEntry().data.hits, 3);
  EXPECT_EQ(p.OverallPlotEntry().data.words_in_file, words);
  EXPECT_EQ(p.OverallPlotEntry().data.plot_positions->Count(), 3);
  EXPECT_TRUE(p.reliable_Kwlink_numbers);
  EXPECT_EQ(h->KWs()->KWSettings.plots_computed, 1);
  EXPECT_EQ(GetConcSaveRecEntriesWantedPerSW(), wanted);
  GetConcSaveRec(&conc);
  EXPECT_EQ(conc.SkipPunctuation, skip);
  // A count other than 0 here would mean that a busy mark taken during the run was not released.
  EXPECT_EQ(p.ListBusy(), 0);

  // BIC scores as keyness.
  h->KWs()->KWSettings.bic_keyness = 1;
  // The second run works on the same list. The count of 2 checked further down shows that it
  // replaces the rows and does not append to them.
  ASSERT_TRUE(h->ComputePlots());
  for (int32_t r = 0; r < p.Count(); ++r) {
    const float bic = p.Row(r)->MainWordOnly() == u"CAT" ? 3.0f : 1.0f;
    // Grid row 0 is the overall row, so list row r is asked for as r + 1.
    EXPECT_EQ(p.NumericalData(3, r + 1).value, bic);
  }

  // A first study list of several texts: nothing done, the rows stay.
  h->KWs()->KWSettings.first_study_multi_text = 1;
  EXPECT_FALSE(h->ComputePlots());
  EXPECT_EQ(p.Count(), 2);
}

// The overall row's dispersion is that of all the key words' positions
// together over the text (it was always 0), and the keyword file's stream
// keeps it. Two key words, each spread evenly through the text.
TEST_F(ComputePlotsTest, TheOverallRowHasTheDispersionOfAllPositionsTogether) {
  {
    // The inner block closes the stream, so the longer text is complete before it is read. 110
    // lines of 8 words give each key word 110 hits, one every 8 words.
    std::ofstream text(dir / "study.txt");
    for (int i = 0; i < 110; ++i) text << "alpha beta gamma delta epsilon zeta eta theta.\n";
  }
  AddKeyWord(u"ALPHA", 30, 3, false);
  AddKeyWord(u"ETA", 20, 2, false);
  ASSERT_TRUE(h->ComputePlots());
  TKWPlotList& p = *h->KWPlots();
  ASSERT_EQ(p.Count(), 2);
  const TKWPlotEntry& overall = p.OverallPlotEntry();
  ASSERT_EQ(overall.data.hits, 220);
  ASSERT_EQ(overall.data.plot_positions->Count(), 220);
  for (int32_t r = 0; r < p.Count(); ++r) EXPECT_GT(p.Row(r)->data.dispersion, 0.98f) << r;
  std::vector<int32_t> all;
  // The lists are joined end to end, so the positions start low again at the second row and the
  // joined list is not in ascending order.
  for (int32_t r = 0; r < p.Count(); ++r)
    for (int32_t pos : p.Row(r)->data.plot_positions->Positions()) all.push_back(pos);
  const float expected = PositionsDispersion(all, overall.data.words_in_file, overall.data.divisions);
  EXPECT_GT(expected, 0.98f);
  EXPECT_FLOAT_EQ(overall.data.dispersion, expected);
  EXPECT_FLOAT_EQ(p.NumericalData(2, 0).value, expected);

  TQSMemoryStream s;
  ASSERT_TRUE(p.SaveToStream(s));
  s.Seek(0);
  TKWPlotList back(h.get());
  ASSERT_TRUE(back.ReadFromStream(s));
  // The stored figure and the one worked out again from the positions must both match, so neither
  // can be lost in the stream without a failure.
  EXPECT_FLOAT_EQ(back.OverallPlotEntry().data.dispersion, expected);
  EXPECT_FLOAT_EQ(back.OverallPlotEntry().data.plot_positions->ComputedDispersion(), expected);
}

// The key word "#" stands for every token holding a digit that the word
// list counted as "#" (6b, v2, x1y, 3rd, 1,000, ...): its plot finds all of
// them, as many hits as its frequency, not only the plain numbers.
TEST_F(ComputePlotsTest, TheHashKeyWordFindsWhatTheWordListCountedAsHash) {
  // Twelve tokens hold a digit: 6b, 2007, v2, x1y, 1,000, 3.5, a-1 and 3rd in the first line, then
  // 42, 1990s, 12A and x86. Only four of them are plain numbers.
  const std::string text =
      "alpha 6b 2007 beta v2 x1y gamma 1,000 3.5 delta a-1 3rd.\nThe 42 cats of 1990s, room 12A and x86.\n";
  std::ofstream(dir / "study.txt") << text;
  SetAllDefaults();
  T_WholeWordlistHolder list(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  // The test rests on this setting: digit tokens are expected under "#" while it is 0.
  ASSERT_EQ(list.TextSettings().numbers_included, 0);
  TSharedChosenFilesClass texts(false, nullptr, 0);
  ASSERT_TRUE(texts.ToolAddAFile(rt::Utf8ToUtf16((dir / "study.txt").string())));
  int32_t converted = 0;
  ASSERT_TRUE(list.MakeWordlist(texts, 0, lt_wordlist, converted));
  int32_t hash_row = -1;
  for (int32_t r = 0; r < list.WordList().Count(); ++r)
    if (list.WordList().Get(r)->MainWordOnly() == u"#") hash_row = r;
  ASSERT_GE(hash_row, 0);
  // The word list's own count is kept for comparison with the plot's hits, so the two counts are
  // tied to each other as well as to 12.
  const int32_t numbers = list.WordList().WordRow(hash_row)->data.freq;
  ASSERT_EQ(numbers, 12);

  AddKeyWord(u"#", 30, 3, false);
  AddKeyWord(u"ALPHA", 20, 2, false);
  ASSERT_TRUE(h->ComputePlots());
  TKWPlotList& p = *h->KWPlots();
  ASSERT_EQ(p.Count(), 2);
  const TKWPlotEntry* hash = p.Row(0)->MainWordOnly() == u"#" ? p.Row(0) : p.Row(1);
  EXPECT_EQ(hash->MainWordOnly(), u"#");
  EXPECT_EQ(hash->data.hits, numbers);
  EXPECT_EQ(hash->data.plot_positions->Count(), numbers);
  // ALPHA occurs once, which makes 13 hits over both rows.
  EXPECT_EQ(p.OverallPlotEntry().data.hits, numbers + 1);
}

TEST_F(ComputePlotsTest, NoPositiveKeyWordsOrNoText) {
  AddKeyWord(u"THE", 20, 2, true);
  AddKeyWord(u"CAT", 20, 2, false);
  // Row 1 is CAT, the only positive word. With it deleted and THE negative, nothing is left to
  // plot.
  h->KWs()->SetDeleted(1, true);
  EXPECT_FALSE(h->ComputePlots());
  EXPECT_EQ(h->KWPlots()->Count(), 0);
  EXPECT_EQ(h->KWs()->KWSettings.plots_computed, 0);

  SetSource((dir / "missing.txt").string());
  EXPECT_FALSE(h->ComputePlots());
  // The key words are still unusable here, yet the message names the file, so the missing text is
  // reported even when there is nothing to plot.
  EXPECT_NE(rt::FailureMessage().find(u"missing.txt"), std::u16string::npos);
}

}  // namespace
}  // namespace qs
