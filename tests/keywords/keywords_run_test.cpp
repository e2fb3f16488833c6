// The keywords run over word-list files: the key words of a study list
// against a reference list with the default settings (figures worked out by
// hand from the keyness formulas), both handle amounts, the small-list
// minimum frequency, languages, source names, the run's refusals and
// failures, study archives, batch saving and zipping, unreadable reference
// files and the stored result-file check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "engine/MathsRoutines.h"
#include "keywords/KeyWordsOfOneList.h"
#include "keywords/StoredResultFileCheck.h"
#include "keywords/KWWorkbook.h"
#include "keywords/WholeKeywordsHolder.h"
#include "lemmatix.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "results/BatchProcedures.h"
#include "results/ResultFileHeader.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "tests/support/test_folder.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Runs the keywords computation over small word-list files with known counts and compares rows,
// scores, counters, messages and written files with figures worked out by hand. A ListSpec
// describes a list, ListHolder turns it into a word-list holder, Write saves that to the test's
// folder, and Run passes file names to ComputeKWs on a keywords holder, whose rows and settings
// are then read. Settings, batch options, stop state and current tool are process-wide: SetUp puts
// them back before it writes the two standard lists, and a test changes shared settings before the
// run that should see them. Word lists are saved under tool 0 and runs normally go under tool 2,
// so Write switches between the two.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("kw"));

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string U8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// One row of a list. The prefix lets two rows carry the same word, and texts is the number of
// texts the word occurs in.
struct WordCount {
  std::u16string word;
  int32_t freq;
  std::u16string prefix = {};
  int32_t texts = 1;
};

// A word list: its words, running words, texts and language.
struct ListSpec {
  // The frequencies need not add up to the running words: those of Study() sum to 96 of 1000. The
  // scores depend on the total given here, so words can be added to a list without moving the
  // scores of the others.
  std::vector<WordCount> words;
  int32_t running = 0;
  std::vector<std::string> texts = {"/corpus/study.txt"};
  int32_t lcid = 0x0409;
};

// Against Reference() the words cover the different outcomes: CAT is far more frequent here, THE
// half as frequent (3% against 6%), A equally frequent (2.5%), ZEBRA is missing there, and AND and
// DOG differ too little to be kept. Changing one count changes the expected figures of many tests.
ListSpec Study() {
  return {{{u"A", 25}, {u"AND", 12}, {u"CAT", 20}, {u"DOG", 5}, {u"THE", 30}, {u"ZEBRA", 4}}, 1000};
}
// ZOO is the one word the study list lacks, so it can become a key word only when the reference
// list is gone through as well.
ListSpec Reference() {
  return {{{u"A", 2500}, {u"AND", 1000}, {u"CAT", 100}, {u"DOG", 50}, {u"THE", 6000}, {u"ZOO", 700}},
          100000,
          {"/corpus/reference.txt"}};
}

// Builds the list in memory without computing it from texts. Rows may be given in any order, since
// they are sorted after the last one is added. The caller owns the holder.
std::unique_ptr<T_WholeWordlistHolder> ListHolder(const ListSpec& spec) {
  auto h = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                   nullptr);
  settings::TTextsett_rec32 ts = h->TextSettings();
  ts.lang.lcid = spec.lcid;
  h->SetTextSettings(ts);
  for (const WordCount& w : spec.words) h->WordList().AddWordRow(w.word, w.freq, w.texts, w.prefix);
  h->WordList().DoAlphabeticalAscendingSort();
  // Whole division, with 0 for a list without texts. 1000 words over three texts give 333 each,
  // 999 together, so the overall totals are set separately below from the exact figure.
  const int32_t per_text = spec.texts.empty() ? 0 : spec.running / static_cast<int32_t>(spec.texts.size());
  for (const std::string& t : spec.texts) {
    TOne_text_stats_rec r;
    r.filename = U16(t);
    r.tokens = per_text;
    r.running_words_used.count = per_text;
    h->StatsList().Add(std::make_unique<TStatsEntry>(r, &h->StatsList(), false));
  }
  h->StatsList().Overall_stats.tokens = spec.running;
  h->StatsList().Overall_stats.running_words_used.count = spec.running;
  return h;
}

struct Row {
  std::u16string word;
  float keyness;
};

// Holds the folder and the names of the two standard list files. A test may point study or
// reference at another file, and a later Run without a reference of its own then uses it.
class KeywordsRunTest : public ::testing::Test {
 protected:
  // The defaults come first, as the lists and the runs depend on them. The folder must exist
  // before Write is called, because Path builds on it.
  void SetUp() override {
    SetAllDefaults();
    rt::SetCurrentTool(2);
    rt::SetStopState(0);
    rt::ClearFailureMessage();
    rt::SetRunWithoutErrorMessages(false);
    BatchProcedures() = TBatchProceduresRec{};
    dir = qs::test::FreshTestFolder("kwrun_");
    study = Write("study.lst", Study());
    reference = Write("reference.lst", Reference());
  }
  // Batch options and batch mode outlive a holder, so they are put back here for the next test in
  // the process.
  void TearDown() override {
    BatchProcedures() = TBatchProceduresRec{};
    rt::SetBatchMode(false);
    fs::remove_all(dir);
  }
  std::u16string Path(const std::string& name) const { return U16((dir / name).string()); }
  // Saves under tool 0 and leaves tool 2 current whatever was current before, so a test that wants
  // another tool must set it after its last Write. A failed save is an EXPECT, because ASSERT
  // cannot be used in a function that returns a value; the name is returned even then.
  std::u16string Write(const std::string& name, const ListSpec& spec) {
    // Word-list files carry the word-list tool's signature.
    rt::SetCurrentTool(0);
    auto h = ListHolder(spec);
    EXPECT_TRUE(h->SaveToFile(Path(name), 0, 0, 0));
    rt::SetCurrentTool(2);
    return Path(name);
  }
  // A ZIP archive without entries: only the end record.
  std::u16string EmptyZip(const std::string& name) {
    // The end record is 22 bytes: its four-byte signature and then zeros, which say no entries, an
    // empty directory and no comment.
    const char end_record[22] = {'P', 'K', 5, 6};
    std::ofstream(dir / name, std::ios::binary).write(end_record, sizeof end_record);
    return Path(name);
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::unique_ptr<T_WholeKeywordsHolder> NewHolder() {
    return std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr,
                                                   nullptr);
  }
  // Reads the shared settings, lets the caller change some fields and writes the whole record
  // back, so fields not touched keep their values. The change lasts until SetUp restores the
  // defaults for the next test.
  void SetShared(const std::function<void(settings::QS_keywords_settings_type32&)>& change) {
    settings::QS_keywords_settings_type32 k{};
    GetKeywordsSettings(&k);
    change(k);
    SetKeywordsSettings(&k);
  }
  // An empty ref stands for the standard reference list, so a run with an empty reference name
  // cannot be asked for here. The amount 0 goes through the study list alone, and batch 0 keeps
  // the result in the holder.
  TQSComputeResultRec Run(T_WholeKeywordsHolder& h, const std::vector<std::u16string>& names,
                          TKWHandlingAmount amount = 0, TBatchMode batch = 0, const std::u16string& ref = {}) {
    return h.ComputeKWs(names, ref.empty() ? reference : ref, u"", batch, amount, lt_keywords, false);
  }
  // Copies the rows in the order the list holds them, so comparing the words also checks the
  // sorting.
  static std::vector<Row> Rows(const T_WholeKeywordsHolder& h) {
    std::vector<Row> rows;
    for (int32_t i = 0; i < h.KWs()->Count(); ++i)
      rows.push_back({h.KWs()->KeyWordAsString(i), h.KWs()->KeywordData(i).keyness});
    return rows;
  }
  static std::vector<std::u16string> Words(const T_WholeKeywordsHolder& h) {
    std::vector<std::u16string> w;
    for (const Row& r : Rows(h)) w.push_back(r.word);
    return w;
  }
  fs::path dir;
  std::u16string study, reference;
};

using W = std::vector<std::u16string>;

// The keyness is the log-likelihood G2. For CAT the two lists together have 120 in 101000 words,
// so 1.188 are expected in the study list and 118.812 in the reference: 2 x (20 ln(20 / 1.188) +
// 100 ln(100 / 118.812)) = 78.46. The sign is negative when the word is relatively rarer in the
// study list, and the rows run from the highest signed value down.
TEST_F(KeywordsRunTest, DefaultSettingsKeepCatZebraAndTheInOrderOfKeyness) {
  auto h = NewHolder();
  const TQSComputeResultRec r = Run(*h, {study});
  ASSERT_TRUE(r.OK) << U8(rt::FailureMessage());
  EXPECT_FALSE(r.found_none || r.zip_failure || r.suspended || r.insufficient_texts);
  // DOG falls to its BIC score (2.11), A (G2 0) and AND (p 0.54) to the p value.
  ASSERT_EQ(Words(*h), (W{u"CAT", u"ZEBRA", u"THE"}));
  const TKeyword_entry_rec cat = h->KWs()->KeywordData(0);
  EXPECT_EQ(cat.frequency, 20);
  EXPECT_EQ(cat.reference_frequency, 100);
  EXPECT_NEAR(cat.keyness, 78.460, 0.002);
  // The BIC score is G2 less the natural logarithm of both totals together: 78.460 - ln(101000) =
  // 78.460 - 11.523 = 66.937.
  EXPECT_NEAR(cat.BIC, 66.937, 0.002);
  // The binary logarithm of the two relative frequencies divided: 0.02 / 0.001 = 20, and log2(20)
  // = 4.3219.
  EXPECT_NEAR(cat.log_ratio, 4.3219, 0.0005);
  EXPECT_NEAR(KeynessPValue(cat.keyness), 8.16e-19, 0.01e-19);
  EXPECT_EQ(cat.negative, 0);
  // ZEBRA does not occur in the reference list, so that side adds nothing: 2 x 4 x ln(4 / 0.0396)
  // = 8 x ln(101) = 36.92.
  EXPECT_NEAR(h->KWs()->KeywordData(1).keyness, 36.92, 0.01);
  const TKeyword_entry_rec the = h->KWs()->KeywordData(2);
  EXPECT_NEAR(the.keyness, -18.262, 0.002);
  // Worked from the size of the keyness without its sign: 18.262 - 11.523 = 6.74. With the sign
  // left in, a negative key word could not reach a positive minimum.
  EXPECT_NEAR(the.BIC, 6.740, 0.002);
  // 0.03 / 0.06 is one half, and log2(0.5) = -1.
  EXPECT_NEAR(the.log_ratio, -1.0, 0.0005);
  EXPECT_NEAR(KeynessPValue(the.keyness), 1.92e-5, 0.01e-5);
  EXPECT_EQ(the.negative, 1);

  const settings::QS_keywords_settings_type32 set = h->KWSettings();
  // Five of the six study words are in the reference list, ZEBRA being the missing one: 500 / 6 =
  // 83.3, held as the whole number 83.
  EXPECT_EQ(set.first_pass_found_percent, 83);
  EXPECT_EQ(set.study_running_words, 1000);
  EXPECT_EQ(set.reference_running_words, 100000);
  EXPECT_EQ(h->KWs()->wds_considered_for_Dice, (Ttwo_KWlongints{6, 6}));
  EXPECT_NEAR(h->KWs()->DiceCoefficient, 0.8333, 0.0001);
  EXPECT_EQ(h->KWs()->n_actually_obtained, 3);
  EXPECT_EQ(U8(std::u16string(set.ReferenceCorpus)), U8(reference));
  EXPECT_EQ(U8(std::u16string(set.source_text_name)), "/corpus/study.txt");
  EXPECT_EQ(h->LastRunCounters().lists_made, 1);
  // One statistics entry for the single study text; a list of three texts gives three, as a test
  // below checks.
  EXPECT_EQ(h->KWs()->KWStats()->Count(), 1);
}

TEST_F(KeywordsRunTest, NegativeKeyWordsExcluded) {
  // THE is the one key word with a negative keyness (-18.262), so it alone goes from the three of
  // the default run.
  SetShared([](auto& k) { k.exclude_negative = 1; });
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {study}).OK);
  EXPECT_EQ(Words(*h), (W{u"CAT", u"ZEBRA"}));
}

TEST_F(KeywordsRunTest, SecondPassAddsReferenceOnlyWordsOnce) {
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {study}, kw_handle_both_lists).OK);
  const std::vector<Row> rows = Rows(*h);
  // Signed keyness orders them: 78.46, 36.92, -13.93, -18.26. CAT and THE are in both lists, yet
  // the second pass must not add them again.
  ASSERT_EQ(Words(*h), (W{u"CAT", u"ZEBRA", u"ZOO", u"THE"}));
  // ZOO has study frequency 0: scored study side first like every row.
  EXPECT_NEAR(rows[2].keyness, -13.93, 0.01);
  // With 0 in the study list only the reference side counts: 693.07 are expected of 101000 words
  // in common, and 2 x 700 x ln(700 / 693.07) = 13.93, negative because the study list has fewer.
  EXPECT_EQ(h->KWs()->KeywordData(2).frequency, 0);
  EXPECT_EQ(h->KWs()->KeywordData(2).reference_frequency, 700);
  EXPECT_EQ(h->KWs()->wds_considered_for_Dice, (Ttwo_KWlongints{6, 6}));
  // Both passes find five of six words: (5 + 5) / (6 + 6) = 0.8333, the same as one pass gives
  // here.
  EXPECT_NEAR(h->KWs()->DiceCoefficient, 0.8333, 0.0001);
  EXPECT_EQ(h->KWSettings().first_pass_found_percent, 83);
}

// The "Texts" column is the study texts a key word occurs in, in the rows
// of both passes (a word of the reference list alone: 0) and in the
// exports, which show it (they left it empty); "RC. texts" is the
// reference side's.
TEST_F(KeywordsRunTest, TheTextsColumnIsTheStudyTextsInTheRowsAndTheExports) {
  // Different text counts on the two sides (3 or 2 against 5) make it visible when a column is
  // filled from the wrong list.
  ListSpec s = Study();
  s.texts = {"/corpus/a.txt", "/corpus/b.txt", "/corpus/c.txt"};
  for (WordCount& w : s.words) w.texts = w.word == u"CAT" ? 3 : 2;
  ListSpec r = Reference();
  r.texts = {"/corpus/r1.txt", "/corpus/r2.txt", "/corpus/r3.txt", "/corpus/r4.txt", "/corpus/r5.txt"};
  for (WordCount& w : r.words) w.texts = 5;
  study = Write("study3.lst", s);
  const std::u16string ref = Write("reference5.lst", r);
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {study}, kw_handle_both_lists, 0, ref).OK) << U8(rt::FailureMessage());
  ASSERT_EQ(Words(*h), (W{u"CAT", u"ZEBRA", u"ZOO", u"THE"}));
  // In row order, study side first: ZEBRA is not in the reference list, so its second number is 0,
  // and ZOO is not in the study list, so its first is 0.
  const std::vector<std::pair<int32_t, int32_t>> texts{{3, 5}, {2, 0}, {0, 5}, {2, 5}};
  for (int32_t i = 0; i < 4; ++i) {
    const TKeyword_entry_rec d = h->KWs()->KeywordData(i);
    EXPECT_EQ(std::make_pair(d.texts, d.reference_texts), texts[static_cast<size_t>(i)]) << i;
  }
  // The text export: the heading's "Texts" column holds those numbers.
  ASSERT_TRUE(h->SaveListAsTXT(h->KWs(), Path("kw.txt")));
  std::ifstream in(dir / "kw.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  // The export is UTF-16 with the low byte first. Reading starts at byte 2, after the byte order
  // mark, and the test on i + 1 keeps a single last byte from being read past the end. The casts
  // to uint8_t stop a byte above 127 from being widened as a negative number.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  std::vector<std::vector<std::u16string>> cells;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u"\r\n", at);
    if (end == std::u16string::npos) end = text.size();
    std::vector<std::u16string> row;
    // Splits one line at its tabs. The search for a tab does not stop at the line's end and may
    // find one in a later line, so the cell is cut at whichever comes first and the loop ends when
    // the tab lies past the line. The text after the last tab, empty or not, is still a cell.
    for (size_t from = at;;) {
      const size_t tab = text.find(u'\t', from);
      row.push_back(text.substr(from, std::min(tab, end) - from));
      if (tab == std::u16string::npos || tab >= end) break;
      from = tab + 1;
    }
    cells.push_back(row);
    at = end + 2;
  }
  // The heading line and four key words.
  ASSERT_EQ(cells.size(), 5u);
  const auto column = std::find(cells[0].begin(), cells[0].end(), u"Texts") - cells[0].begin();
  // When no heading matches, the distance equals the number of headings, so this stops the test
  // before the cells are indexed with it.
  ASSERT_LT(static_cast<size_t>(column), cells[0].size());
  for (size_t i = 1; i < cells.size(); ++i)
    EXPECT_EQ(U8(cells[i].at(static_cast<size_t>(column))), std::to_string(texts[i - 1].first)) << i;
}

// The Dice coefficient of two passes is the words found of all the words
// considered in both: at most 1. Here the first pass considers only CAT
// (the other study words are below the smallest frequency) while the
// second finds all eleven reference words in the study list: 2 x 11 / 12
// was 1.83.
TEST_F(KeywordsRunTest, TheDiceCoefficientOfTwoPassesIsFoundOverConsidered) {
  // The smallest frequency of 2 keeps the ten added study words, which occur once, out of the
  // first pass. The list has 1000 running words, enough for this setting to be used as given.
  SetShared([](auto& k) { k.min_freq = 2; });
  ListSpec s{{{u"CAT", 20}}, 1000};
  ListSpec r{{{u"CAT", 50}}, 100000, {"/corpus/reference.txt"}};
  for (char c = 'A'; c < 'K'; ++c) {
    s.words.push_back({std::u16string(2, static_cast<char16_t>(c)), 1});
    r.words.push_back({std::u16string(2, static_cast<char16_t>(c)), 50});
  }
  study = Write("few.lst", s);
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {study}, kw_handle_both_lists, 0, Write("many.lst", r)).OK) << U8(rt::FailureMessage());
  // CAT alone in the first pass; CAT and the ten doubled letters AA to JJ in the second. Found
  // over considered is (1 + 11) / (1 + 11) = 1.
  EXPECT_EQ(h->KWs()->wds_considered_for_Dice, (Ttwo_KWlongints{1, 11}));
  EXPECT_FLOAT_EQ(h->KWs()->DiceCoefficient, 1.0f);
  // One pass: the words found of those considered.
  ASSERT_TRUE(Run(*h, {study}).OK);
  EXPECT_FLOAT_EQ(h->KWs()->DiceCoefficient, 1.0f);
}

// A reference list that shares no word with a study list of 100 running
// words or more: the question whether to stop is answered "no" for the user
// (no dialog can ask it), the key words stay, and the holder keeps the
// question and its answer for the host to show; without error messages the
// run is suspended instead, as before.
TEST_F(KeywordsRunTest, AReferenceSharingNoWordIsToldToTheUser) {
  // 1000 running words, well over the 100 from which the question is put, and two words that the
  // reference list does not have.
  const std::u16string strange = Write("strange.lst", {{{u"QUUX", 30}, {u"ZORP", 20}}, 1000});
  auto h = NewHolder();
  const TQSComputeResultRec r = Run(*h, {strange});
  ASSERT_TRUE(r.OK) << U8(rt::FailureMessage());
  EXPECT_FALSE(r.suspended);
  EXPECT_EQ(Words(*h), (W{u"QUUX", u"ZORP"}));
  ASSERT_EQ(h->RunWarnings().size(), 1u);
  const std::string told = U8(h->RunWarnings()[0]);
  EXPECT_NE(told.find("strange.lst: 0 of 2 words found in the reference corpus"), std::string::npos) << told;
  EXPECT_NE(told.find("(answered: no)"), std::string::npos) << told;
  // The next run starts without it.
  ASSERT_TRUE(Run(*h, {study}).OK);
  EXPECT_TRUE(h->RunWarnings().empty());

  rt::SetRunWithoutErrorMessages(true);
  const TQSComputeResultRec quiet = Run(*h, {strange});
  // Switched back before the checks, so that a failing check cannot leave the process without
  // error messages.
  rt::SetRunWithoutErrorMessages(false);
  EXPECT_FALSE(quiet.OK);
  EXPECT_TRUE(quiet.suspended);
}

TEST_F(KeywordsRunTest, CutToTheNumberWantedWithAndWithoutAStopList) {
  SetShared([](auto& k) { k.MaxWanted = 2; });
  // Both orders give the same first two: CAT and ZEBRA lead with 78.46 and 36.92 by keyness, and
  // with 66.94 and 25.40 by BIC score. So the expected words need not depend on the tool.
  for (bool stop_list : {false, true}) {
    for (uint8_t tool : {2, 1}) {  // by keyness, or by BIC score
      rt::SetCurrentTool(tool);
      auto h = std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, stop_list, false,
                                                       nullptr, nullptr);
      ASSERT_TRUE(Run(*h, {study}, kw_handle_both_lists).OK) << stop_list;
      EXPECT_EQ(Words(*h), (W{u"CAT", u"ZEBRA"})) << stop_list << int(tool);
      // Counts the key words before the cut: CAT, ZEBRA, ZOO and THE, of which two are kept.
      EXPECT_EQ(h->KWs()->n_actually_obtained, 4);
    }
  }
  rt::SetCurrentTool(2);
  SetShared([](auto& k) { k.MaxWanted = 3; });
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {study}, kw_handle_both_lists).OK);
  // The third place is where the orders part: by keyness ZOO (-13.93) stands before THE (-18.26),
  // while by BIC score THE (6.74) would stand before ZOO (2.41).
  EXPECT_EQ(Words(*h), (W{u"CAT", u"ZEBRA", u"ZOO"}));
}

// With a stop list in use, the notes of the saved key-word file count the
// stop-listed types (THE among the key words), not the key words left (CAT,
// ZEBRA).
TEST_F(KeywordsRunTest, StopListNoteCountsTheStopListedTypes) {
  WriteText("stops.txt", "the\na\nand\n");
  ASSERT_NE(LoadedOne(2, Path("stops.txt").c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0x0409,
                      TCaseSensitivity{}, 0),
            0);
  rt::SetListLoaded(2, true);
  // Unloads the stop list however the test ends, as a failed ASSERT returns early and the list is
  // process-wide. It is declared after the load has succeeded, and before the holders, which are
  // therefore destroyed before the list is cleared.
  struct Unload {
    ~Unload() {
      ClearOne(2, 2);
      rt::SetListLoaded(2, false);
    }
  } unload;
  auto h = std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, true, false, nullptr,
                                                   nullptr);
  ASSERT_TRUE(Run(*h, {study}).OK) << U8(rt::FailureMessage());
  EXPECT_EQ(Words(*h), (W{u"CAT", u"ZEBRA"}));
  ASSERT_TRUE(h->SaveToFile(Path("kw.kws"), 0, 0, 0)) << U8(rt::FailureMessage());
  auto back = NewHolder();
  ASSERT_TRUE(back->ReadWholeFromFile(Path("kw.kws"), 2).first) << U8(rt::FailureMessage());
  std::string stop_notes;
  for (const std::u16string& n : back->MainNotes())
    if (n.find(u"stop list items") != std::u16string::npos) stop_notes += U8(n) + "\n";
  // The stop list has three items, but A and AND do not become key words in this comparison, so
  // THE is the one type counted. The notes are gathered into one string so that a second such note
  // would fail the check too.
  EXPECT_EQ(stop_notes, "\tstop list items: 1\n");
}

TEST_F(KeywordsRunTest, SameWordRowsAndLargeReferenceListsKeepTheKeyWords) {
  // CAT twice in the reference list (rows differing in their prefix): the
  // study list has no affixes, so its CAT is scored against the more
  // frequent one and added once. A reference list padded with rare words
  // is searched by word, a short one matched by spelling; the key words are
  // the same either way.
  for (const bool padded : {false, true}) {
    ListSpec ref = Reference();
    ref.words.push_back({u"CAT", 30, u"p1"});
    // Index 2 is the CAT row with 100. The added row with 30 has another prefix, so the two stay
    // separate rows of one word.
    ref.words[2].prefix = u"p2";
    if (padded)
      for (int i = 0; i < 300; ++i) ref.words.push_back({u"PAD" + U16(std::to_string(1000 + i)), 1});
    const std::u16string ref_name = Write(padded ? "padded.lst" : "affixes.lst", ref);
    for (const TKWHandlingAmount amount : {kw_handle_study_only, kw_handle_both_lists}) {
      auto h = NewHolder();
      ASSERT_TRUE(Run(*h, {study}, amount, 0, ref_name).OK) << padded;
      const W expected = amount == kw_handle_study_only ? W{u"CAT", u"ZEBRA", u"THE"}
                                                        : W{u"CAT", u"ZEBRA", u"ZOO", u"THE"};
      EXPECT_EQ(Words(*h), expected) << padded << int(amount);
      const TKeyword_entry_rec cat = h->KWs()->KeywordData(0);
      // The more frequent row alone is used: 100, neither 30 nor the sum 130. The reference total
      // stays at 100000 even with the padding, so the keyness is the 78.460 of the plain run.
      EXPECT_EQ(cat.reference_frequency, 100) << padded << int(amount);
      EXPECT_NEAR(cat.keyness, 78.460, 0.002);
      EXPECT_EQ(h->KWSettings().first_pass_found_percent, 83);
    }
  }
}

TEST_F(KeywordsRunTest, SmallStudyListUsesSmallestFrequencyTwo) {
  SetShared([](auto& k) { k.min_freq = 5; });
  ListSpec s = Study();
  // 599 is the largest study total for which the smallest frequency is lowered; at 600 the user's
  // value holds. The second run uses the same holder, which shows that the lowered value of 2 is
  // not carried over from the first.
  s.running = 599;
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {Write("small.lst", s)}).OK);
  EXPECT_EQ(h->KWSettings().min_freq, 2);
  ListSpec big = Study();
  big.running = 600;
  ASSERT_TRUE(Run(*h, {Write("big.lst", big)}).OK);
  EXPECT_EQ(h->KWSettings().min_freq, 5);
}

TEST_F(KeywordsRunTest, OtherPrimaryLanguageKeepsThePreviousRows) {
  ListSpec french = Study();
  // The primary language is the low ten bits of an LCID: 0x040C gives 0x0C, while 0x0409 and
  // 0x0809 both give 0x09. So the French list differs from the reference and the British one does
  // not.
  french.lcid = 0x040C;
  ListSpec british = Study();
  british.lcid = 0x0809;
  auto h = NewHolder();
  // The first list computes; the French one is refused and leaves its rows.
  ASSERT_TRUE(Run(*h, {study, Write("fr.lst", french)}).OK);
  EXPECT_EQ(Words(*h), (W{u"CAT", u"ZEBRA", u"THE"}));
  EXPECT_EQ(h->LastRunCounters().lists_made, 1);
  // The refused list was read before its language could be compared, so it counts as read but not
  // as made.
  EXPECT_EQ(h->LastRunCounters().study_files_read, 2);
  // Alone it gives no list at all: not OK, with the reason.
  auto h2 = NewHolder();
  EXPECT_FALSE(Run(*h2, {Write("fr2.lst", french)}).OK);
  EXPECT_NE(rt::FailureMessage().find(u"languages"), std::u16string::npos);
  // Same primary language, another country: goes on.
  auto h3 = NewHolder();
  ASSERT_TRUE(Run(*h3, {Write("gb.lst", british)}).OK);
  EXPECT_EQ(h3->KWs()->Count(), 3);
}

TEST_F(KeywordsRunTest, SourceNameFromOneOrSeveralTexts) {
  ListSpec three = Study();
  three.running = 3000;
  three.texts = {"/corpus/alpha.txt", "/corpus/beta.txt", "/corpus/gamma.txt"};
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {Write("three.lst", three)}).OK);
  // The name comes from the first text, without its extension, and " etc." stands for the others.
  // With a single text the full name is kept, as the default run shows.
  EXPECT_EQ(U8(std::u16string(h->KWSettings().source_text_name)), "/corpus/alpha etc.");
  EXPECT_EQ(h->KWSettings().first_study_multi_text, 1);
  EXPECT_EQ(h->KWs()->KWStats()->Count(), 3);
}

TEST_F(KeywordsRunTest, RunsWithoutUsableNamesAreRefused) {
  const std::u16string empty_zip = EmptyZip("empty.zip");
  // A missing name refuses the whole run, even with a usable list after it, and archives without
  // entries count as no names. The refusal comes before reading: no study file is counted.
  const std::vector<std::vector<std::u16string>> cases = {
      {}, {empty_zip}, {empty_zip, EmptyZip("empty2.zip")}, {Path("missing.lst"), study}};
  for (const auto& names : cases) {
    auto h = NewHolder();
    const TQSComputeResultRec r = Run(*h, names);
    EXPECT_TRUE(r.insufficient_texts) << names.size();
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(h->LastRunCounters().study_files_read, 0);
  }
  auto h = NewHolder();
  const TQSComputeResultRec r = Run(*h, {study}, 0, 0, Path("missing.lst"));
  EXPECT_TRUE(r.insufficient_texts);
}

TEST_F(KeywordsRunTest, UnreadableStudyFileIsPassedOverUncounted) {
  WriteText("plain.txt", "the cat sat on the mat");
  auto h = NewHolder();
  const TQSComputeResultRec r = Run(*h, {Path("plain.txt"), study});
  ASSERT_TRUE(r.OK) << U8(rt::FailureMessage());
  // The text file is not a word list, so it is not counted even as read, unlike a list refused for
  // its language. The run goes on with the next name.
  EXPECT_EQ(h->LastRunCounters().study_files_read, 1);
  EXPECT_EQ(h->LastRunCounters().lists_made, 1);
  EXPECT_EQ(h->KWs()->Count(), 3);
  // Only unreadable study files: nothing computed, and the caller is told.
  auto h2 = NewHolder();
  EXPECT_FALSE(Run(*h2, {Path("plain.txt")}).OK);
  EXPECT_FALSE(rt::FailureMessage().empty());
}

TEST_F(KeywordsRunTest, StudyArchivesOfWordLists) {
  const std::vector<uint8_t> bytes = [&] {
    std::ifstream f(dir / "study.lst", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  const std::string list(bytes.begin(), bytes.end());
  auto zip_of = [&](const std::string& name, const std::vector<std::pair<std::u16string, std::string>>& entries) {
    rt::ZipArchive z;
    EXPECT_TRUE(z.Open(Path(name), rt::ZipArchive::Mode::kTruncate));
    for (const auto& [n, data] : entries) EXPECT_TRUE(z.AddData(n, data));
    EXPECT_TRUE(z.Close());
    return Path(name);
  };
  const std::u16string good = zip_of("good.zip", {{u"one.lst", list}, {u"two.lst", list}});
  auto h = NewHolder();
  TQSComputeResultRec r = Run(*h, {good});
  ASSERT_TRUE(r.OK) << U8(rt::FailureMessage());
  // Both entries hold the same list and each is computed, yet the holder ends with three rows, not
  // six: outside batch mode a list takes the place of the one before.
  EXPECT_EQ(h->LastRunCounters().lists_made, 2);
  EXPECT_EQ(h->KWs()->Count(), 3);

  // An entry that is no word-list file (a header of no tool, cut short,
  // or plain text) fails the archive; so does an archive without entries
  // after a list was made.
  std::string other_tool = list;
  const int32_t no_tool_signature = 0x01020304;
  // Overwrites the signature at the start of the header and leaves the rest as it was, so the
  // entry can be refused for its signature alone.
  std::memcpy(other_tool.data(), &no_tool_signature, 4);
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"tool.zip", other_tool}, {"short.zip", list.substr(0, 40)}, {"text.zip", "just some text, no list"},
      {"cut.zip", list.substr(0, list.size() / 2)}};
  for (const auto& [name, data] : bad) {
    auto hb = NewHolder();
    const TQSComputeResultRec rb = Run(*hb, {zip_of(name, {{u"a.lst", data}})});
    EXPECT_TRUE(rb.zip_failure) << name;
    EXPECT_FALSE(rb.OK) << name;
  }
  {
    std::ofstream(dir / "garbage.zip", std::ios::binary) << "PK\x03\x04 not really an archive";
  }
  auto hg = NewHolder();
  EXPECT_TRUE(Run(*hg, {Path("garbage.zip"), study}).OK);  // not an archive: a file passed over

  // An archive without entries after a list was made.
  auto he = NewHolder();
  // The order matters: the list must be made before the empty archive is reached. The result is a
  // failed run although a list was made, and the flag is zip_failure, not the insufficient_texts
  // of a run with nothing but empty archives.
  r = Run(*he, {study, EmptyZip("none.zip")});
  EXPECT_EQ(he->LastRunCounters().lists_made, 1);
  EXPECT_TRUE(r.zip_failure);
  EXPECT_FALSE(r.OK);
}

TEST_F(KeywordsRunTest, FoundPercentageWarningOnlyForTheStudyPass) {
  // CAT is the one word of three that the reference list has: 100 / 3 gives 33.
  ListSpec few = {{{u"CAT", 20}, {u"LION", 10}, {u"TIGER", 10}}, 1000};
  const std::u16string name = Write("few.lst", few);
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {name}).OK);
  EXPECT_EQ(h->KWSettings().first_pass_found_percent, 33);
  EXPECT_NE(rt::FailureMessage().find(u"33%"), std::u16string::npos) << U8(rt::FailureMessage());
  auto h1 = NewHolder();
  ASSERT_TRUE(Run(*h1, {name}, kw_handle_both_lists).OK);
  // The same list gives no such message once the reference list is gone through as well, so a host
  // cannot rely on the message when both lists are handled.
  EXPECT_EQ(rt::FailureMessage().find(u"33%"), std::u16string::npos);
}

TEST_F(KeywordsRunTest, BatchModeOneSavesEachListAndZipsThem) {
  fs::create_directories(dir / "batch");
  BatchProcedures().BatchRootFolder = Path("batch");
  BatchProcedures().Zip_Too = true;
  BatchProcedures().ZipShortFilename = u"kw.zip";
  ListSpec a = Study();
  a.texts = {"/corpus/a.txt"};
  ListSpec b = Study();
  // A Windows path with a parent step in it: the saved name must be the last part with its
  // extension changed, b.kws, whatever system the test runs on.
  b.texts = {"C:\\corpus\\..\\b.txt"};
  auto h = NewHolder();
  const TQSComputeResultRec r = h->ComputeKWs({Write("la.lst", a), Write("lb.lst", b)}, reference,
                                              u"ignored_name", 1, 0, lt_keywords, false);
  ASSERT_TRUE(r.OK) << U8(rt::FailureMessage());
  std::vector<std::string> zips;
  for (const auto& e : fs::directory_iterator(dir / "batch"))
    if (e.path().extension() == ".zip") zips.push_back(e.path().string());
  // The archive is looked for by extension directly in the batch folder, so its exact name is left
  // open, but there must be just one for the two lists.
  ASSERT_EQ(zips.size(), 1u);
  rt::ZipArchive z;
  ASSERT_TRUE(z.Open(U16(zips[0])));
  EXPECT_EQ(z.SortedShortNames(), (W{u"a.kws", u"b.kws"}));
  // Batch lists are emptied once saved.
  EXPECT_EQ(h->KWs()->Count(), 0);
}

TEST_F(KeywordsRunTest, BatchWorkbookGetsEachSavedList) {
  fs::create_directories(dir / "batch");
  BatchProcedures().BatchRootFolder = Path("batch");
  ListSpec a = Study();
  a.texts = {"/corpus/a.txt"};
  ListSpec b = Study();
  b.texts = {"/corpus/b.txt"};
  auto h = NewHolder();
  h->ResultsToExcelFilename = Path("book.xlsx");
  // The workbook must be started before the run, which then adds the lists as they are saved and
  // finishes it. A null ExcelBook() afterwards shows that the holder has let it go.
  h->DoStartAnExcelFile(exc_in_kw_batch, h->KWs());
  ASSERT_TRUE(h->ComputeKWs({Write("la.lst", a), Write("lb.lst", b)}, reference, u"", 1, 0, lt_keywords, false).OK);
  EXPECT_EQ(h->LastRunCounters().workbook_lists, 2);
  EXPECT_EQ(h->ExcelBook(), nullptr);  // finished, saved and closed
  EXPECT_TRUE(fs::exists(dir / "book.xlsx"));
}

TEST_F(KeywordsRunTest, BatchModeZeroWritesNoFile) {
  fs::create_directories(dir / "batch");
  // The folder and zipping are set as for a batch run, and a file name is passed too, so the batch
  // mode of 0 is what keeps anything from being written.
  BatchProcedures().BatchRootFolder = Path("batch");
  BatchProcedures().Zip_Too = true;
  auto h = NewHolder();
  ASSERT_TRUE(h->ComputeKWs({study}, reference, Path("batch/named.kws"), 0, 0, lt_keywords, false).OK);
  EXPECT_TRUE(fs::is_empty(dir / "batch"));
  EXPECT_FALSE(fs::exists(dir / "batch" / "named.kws"));
}

TEST_F(KeywordsRunTest, UnreadableReferenceCorpus) {
  const std::vector<uint8_t> whole = [&] {
    std::ifstream f(dir / "reference.lst", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  // Half of the file keeps a valid header, so it is accepted as a word list and fails later, while
  // it is read. The plain text fails at the header. The two cases must give different messages,
  // and both name the file.
  std::ofstream(dir / "cut.lst", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 2));
  WriteText("plain.txt", "the cat sat on the mat");
  auto h = NewHolder();
  TQSComputeResultRec r = Run(*h, {study}, 0, 0, Path("cut.lst"));
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(rt::FailureMessage(), u"failed to read " + Path("cut.lst"));
  auto h2 = NewHolder();
  r = Run(*h2, {study}, 0, 0, Path("plain.txt"));
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(rt::FailureMessage(), Path("plain.txt") + u" is not a valid word list file");
}

TEST_F(KeywordsRunTest, ZeroTotalsGiveNoKeyWordsAndNoNaN) {
  ListSpec empty = Study();
  // With no running words the relative frequencies would divide by zero. The run still counts as
  // OK and simply has no rows.
  empty.running = 0;
  auto h = NewHolder();
  EXPECT_TRUE(Run(*h, {Write("zero.lst", empty)}).OK);
  EXPECT_EQ(h->KWs()->Count(), 0);
  EXPECT_FALSE(std::isnan(h->KWs()->DiceCoefficient));
  // Calls the formula directly with negative counts and a total of zero, which the lists above do
  // not produce; each score must still be finite, since a NaN would upset sorting.
  const TKWStats s = KWStatsCalculated({-5, 10}, {-1, 0});
  EXPECT_TRUE(std::isfinite(s.keyness) && std::isfinite(s.BIC) && std::isfinite(s.log_ratio));
}

TEST_F(KeywordsRunTest, LongNamesAreCutInTheirFields) {
  // 240 letters stay below the 255 bytes a file name may have on common file systems, and with the
  // 30 of the file's own name the path is longer than 260 wherever the temporary folder lies.
  const std::string long_dir = std::string(240, 'd');
  fs::create_directories(dir / long_dir);
  const std::u16string long_ref = Path(long_dir + "/reference_with_a_long_name.lst");
  fs::copy_file(dir / "reference.lst", dir / long_dir / "reference_with_a_long_name.lst");
  auto h = NewHolder();
  ASSERT_TRUE(h->ComputeKWs({study, study, study}, long_ref, u"", 0, 0, lt_keywords, false).OK);
  const settings::QS_keywords_settings_type32 set = h->KWSettings();
  // The record's fields have fixed sizes: 260 characters for the reference name and 222 for the
  // study names joined by commas. substr leaves a shorter string whole, so the second check holds
  // for a short folder name too.
  EXPECT_EQ(std::u16string(set.ReferenceCorpus), long_ref.substr(0, 260));
  EXPECT_EQ(std::u16string(set.study_file_names), (study + u"," + study + u"," + study).substr(0, 222));
}

TEST_F(KeywordsRunTest, HandingTheListOverAndRegisteredLists) {
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {study}).OK);
  // The key-word list, its plots, links and key clusters and its statistics,
  // the database and its associates view.
  EXPECT_EQ(h->QSBaseLists().Count(), 7);
  // Ownership passes to the caller and the holder keeps no pointer: KWs() is null, and two lists
  // leave the registered ones. The holder is destroyed before the rows are counted, to show that
  // the list can live without it.
  std::unique_ptr<TKeyWordList> taken = h->SetKWsToNil();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(h->KWs(), nullptr);
  EXPECT_EQ(h->QSBaseLists().Count(), 5);
  h.reset();
  EXPECT_EQ(taken->Count(), 3);
}

TEST_F(KeywordsRunTest, TagSettingsCommandRefreshesTheKeywordSettings) {
  auto h = NewHolder();
  ASSERT_TRUE(Run(*h, {study}).OK);
  EXPECT_EQ(h->Overall_stats().tokens, 1000);
  // Changed after the run, so the holder still works with its own copy until the command below
  // makes it read the shared settings again.
  SetShared([](auto& k) {
    k.max_p = 0.01f;
    k.min_freq = 7;
    k.MaxWanted = 9;
    k.max_link_distance = 11;
    k.min_link_distance = 2;
    k.min_bic = 4.5f;
  });
  h->UpdateSettingsFromTextbuf(kTagSettingsCommand, h->KWs(), lt_keywords);
  const settings::QS_keywords_settings_type32 set = h->KWSettings();
  EXPECT_FLOAT_EQ(set.max_p, 0.01f);
  EXPECT_EQ(set.min_freq, 7);
  EXPECT_EQ(set.MaxWanted, 9);
  EXPECT_FLOAT_EQ(set.min_bic, 4.5f);
  // The two link distances are also held outside the settings record and must be refreshed with
  // it.
  EXPECT_EQ(h->fmax_link_span, 11);
  EXPECT_EQ(h->fmin_link_span, 2);
  // Other tags leave them.
  SetShared([](auto& k) { k.min_freq = 8; });
  h->UpdateSettingsFromTextbuf(kTagSettingsCommand + 1, h->KWs(), lt_keywords);
  // Still 7, not the shared 8: the tag decides, not the fact that the method was called.
  EXPECT_EQ(h->KWSettings().min_freq, 7);
}

// ---- two word-list files compared for a word-list holder ----

TEST_F(KeywordsRunTest, ComparedWordlistsTakesTheKeyWordsIntoTheWordListHolder) {
  rt::SetCurrentTool(0);
  auto wl = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                    nullptr);
  // Without a comparer set, a comparison must fail with a result and not call through a null
  // pointer. The comparer is shared by the holders, so it is installed again before the real
  // comparison.
  T_WholeWordlistHolder::SetWordlistComparer(nullptr);
  EXPECT_FALSE(wl->ComparedWordlists(study, reference, kw_handle_both_lists).OK);
  InstallWordlistComparer();
  SetFastMinimalProcessing(0, 0);
  const TQSComputeResultRec r = wl->ComparedWordlists(study, reference, kw_handle_both_lists);
  ASSERT_TRUE(r.OK) << U8(rt::FailureMessage());
  TKeyWordList& kw = wl->KeywordsList();
  std::vector<std::u16string> words;
  for (int32_t i = 0; i < kw.Count(); ++i) words.push_back(kw.KeyWordAsString(i));
  EXPECT_EQ(words, (W{u"CAT", u"ZEBRA", u"ZOO", u"THE"}));
  // The rows were computed elsewhere and moved in, so the list must now name this holder as its
  // own.
  EXPECT_EQ(kw.Holder(), wl.get());
  EXPECT_NEAR(kw.DiceCoefficient, 0.8333, 0.0001);
  EXPECT_EQ(kw.KWStats()->Count(), 1);
  ASSERT_FALSE(wl->MainNotes().empty());
  // The last note is the one the comparison added; 6 and 6 are the words considered on the two
  // sides.
  EXPECT_NE(wl->MainNotes().back().find(u"Dice coefficient (6 and 6 words"), std::u16string::npos);
  ASSERT_NE(kw.GridHeadings().Get(5), nullptr);
  EXPECT_EQ(kw.GridHeadings().Get(2)->text, u"Freq. in study");
  EXPECT_EQ(kw.GridHeadings().Get(5)->text, u"Freq. in reference");
  // Minimal processing was on only while comparing.
  EXPECT_EQ(GetFastMinimalProcessing(0), 0);
  // A failed comparison keeps the key words.
  EXPECT_FALSE(wl->ComparedWordlists(Path("missing.lst"), reference, 0).OK);
  // The four rows of the successful comparison above.
  EXPECT_EQ(wl->KeywordsList().Count(), 4);
}

// ---- the stored result-file check ----

TEST_F(KeywordsRunTest, StoredResultFiles) {
  EXPECT_TRUE(IsStoredResultFileForTool(reference, 0));
  EXPECT_FALSE(IsStoredResultFileForTool(reference, 2));
  // The word-list tool's signature over a key-word list type: another tool's list.
  {
    TQSMemoryStream s;
    ASSERT_TRUE(WriteCheckSignature(s, ResultFileCheck(0, lt_keywords, 0, 0, 0)));
    std::ofstream(dir / "odd.lst", std::ios::binary)
        .write(reinterpret_cast<const char*>(s.Bytes().data()), static_cast<std::streamsize>(s.Bytes().size()));
  }
  TQSStored_File_rec rec;
  rec.file_name = Path("odd.lst");
  EXPECT_TRUE(IsATextorium32BitFileForTool(rec, 0));
  // The two checks differ: the first looks at the tool's signature and fills in the list type, the
  // second also asks that the type belongs to the tool. A key-word list under tool 0 passes the
  // first and fails the second.
  EXPECT_EQ(rec.list_type, lt_keywords);
  EXPECT_FALSE(IsStoredResultRecForTool(rec, 0));
  // A batch archive is one only with an entry of the list type.
  {
    rt::ZipArchive z;
    ASSERT_TRUE(z.Open(Path("batch.zip"), rt::ZipArchive::Mode::kTruncate));
    ASSERT_TRUE(z.AddData(u"readme.txt", "not a result file at all, longer than fifty-seven bytes......."));
    ASSERT_TRUE(z.Close());
  }
  TQSStored_File_rec zrec;
  zrec.file_name = Path("batch.zip");
  EXPECT_TRUE(IsABatchZipFileForListType(zrec, lt_wordlist));
  // The file counts as a batch archive but has no entry of the wanted type, so the stored-file
  // check below turns it down.
  EXPECT_EQ(zrec.entry_count, 0);
  EXPECT_FALSE(IsStoredResultFileForTool(Path("batch.zip"), 0));
  {
    rt::ZipArchive z;
    // Opened without truncating, so the readme stays beside the new list: one fitting entry is
    // enough, and the others do not spoil it.
    ASSERT_TRUE(z.Open(Path("batch.zip"), rt::ZipArchive::Mode::kCreateOrOpen));
    std::ifstream f(dir / "study.lst", std::ios::binary);
    ASSERT_TRUE(z.AddData(u"s.lst", std::string(std::istreambuf_iterator<char>(f), {})));
    ASSERT_TRUE(z.Close());
  }
  EXPECT_TRUE(IsStoredResultFileForTool(Path("batch.zip"), 0));
  ResetBaseDataSetType();
  EXPECT_EQ(BaseDataSetType().list, 25);
}

}  // namespace
}  // namespace qs
