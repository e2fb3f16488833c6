// The keywords holder's links and its keyword file: ComputeAllLinks over
// plot rows, the key-word kind of the file read back equal (whole, cut
// short, of another kind), written into a ZIP archive, and two holders
// merged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Progress.h"
#include "engine/StreamForms.h"
#include "keywords/KWLinks.h"
#include "keywords/KWPlot.h"
#include "keywords/WholeKeywordsHolder.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "platform/zip_archive.h"
#include "results/ResultFileHeader.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "tests/keywords/fuzz/keyword_file_fuzz_entry.h"
#include "tests/support/progress_recorder.h"
#include "wordlists/KeyWordList.h"
#include "wordlists/KeyWordListEntry.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty key-words holder. The check record is set by hand because nothing
// has been read from a file yet; ReadBack later puts the one from its bytes in its place.
std::unique_ptr<T_WholeKeywordsHolder> NewHolder() {
  auto h = std::make_unique<T_WholeKeywordsHolder>(nullptr, nullptr, nullptr, lt_keywords, false, false, nullptr,
                                                   nullptr);
  h->SetCheck(ResultFileCheck(2, lt_keywords, 0, 0, 0));
  return h;
}

// Builds one plot row from bare hit positions, with hits taken from their number so that the two
// agree. Callers pass entry_number as the row's place in the plot list counted from 1, the same
// numbering the links use to name a linked word.
void AddPlot(T_WholeKeywordsHolder& h, const std::u16string& word, std::vector<int32_t> positions,
             int32_t entry_number) {
  TKWPlotList& plots = *h.KWPlots();
  TKWPlot_entry_rec d;
  d.plot_keyness = 10;
  d.divisions = 8;
  d.words_in_file = 100;
  d.hits = static_cast<int32_t>(positions.size());
  d.wd_entry_number = entry_number;
  d.w = h.NewWordFromString(word);
  // The 100 words and 8 divisions repeat d.words_in_file and d.divisions above, so change them
  // together. The object goes into the row with the record and is not deleted here.
  d.plot_positions = new TGeneralPlotDataList(100, 8);
  for (int32_t p : positions) d.plot_positions->Add(p, u"");
  plots.Add(std::make_unique<TKWPlotEntry>(&plots, d, false));
}

// Adds a row to the key-word list only. Links come from the plot rows, so a word that should have
// links needs AddPlot as well.
void AddKeyWord(T_WholeKeywordsHolder& h, const std::u16string& word, int32_t freq) {
  TKeyWordList& l = *h.KWs();
  TKeyword_entry_rec d{};
  d.frequency = freq;
  d.keyness = 12.5f;
  l.Add(std::make_unique<TKeyWordEntry>(&l, d, h.NewWordFromString(word), nullptr, nullptr));
}

// The shared link thresholds: cluster, link type, compute, strength.
void SharedLinkThresholds(int32_t cluster, int32_t type, int32_t compute, int32_t strength) {
  // Reads the shared record first and changes four fields, so the others, such as
  // max_link_distance, stay as they were. The values outlast the test that set them, which is why
  // SetUp sets all four again.
  settings::QS_keywords_settings_type32 k{};
  GetKeywordsSettings(&k);
  k.min_key_cluster_freq = cluster;
  k.min_link_type_freq = type;
  k.max_compute_link_freq = compute;
  k.min_link_strength = strength;
  SetKeywordsSettings(&k);
}

// Main words in present row order, so a comparison of two results checks order as well as content.
std::vector<std::u16string> Words(const TQSBaseDataClass& l) {
  std::vector<std::u16string> w;
  for (int32_t r = 0; r < l.Count(); ++r) w.push_back(l.Get(r)->MainWordOnly());
  return w;
}

// Two plotted words whose hits interleave: ALPHA at 10 and 20, BETA at 15 and 25. Three pairs lie
// exactly 5 apart (10-15, 15-20, 20-25) and 10-25 lies 15 apart, so with a span of 0 to 5 the link
// strength is 3, just the minimum set here.
struct LinksFixture : ::testing::Test {
  void SetUp() override {
    rt::SetStopState(0);
    SharedLinkThresholds(2, 1, 2000, 3);
    h = NewHolder();
    // The span is set on the holder itself because ComputeAllLinks works from these two fields and
    // not from the shared max_link_distance.
    h->fmin_link_span = 0;
    h->fmax_link_span = 5;
    AddPlot(*h, u"ALPHA", {10, 20}, 1);
    AddPlot(*h, u"BETA", {15, 25}, 2);
    // Marks the plots as computed. With 0 here ComputeAllLinks still succeeds but leaves both
    // lists empty.
    h->KWs()->KWSettings.plots_computed = 1;
    h->KWPlots()->reliable_Kwlink_numbers = true;
  }
  std::unique_ptr<T_WholeKeywordsHolder> h;
};

TEST_F(LinksFixture, TwoKeyWordsWithinTheSpan) {
  ASSERT_TRUE(h->ComputeAllLinks());
  TKWLinkList& links = *h->KWLinks();
  ASSERT_EQ(links.Count(), 1);  // BETA has no later key word
  EXPECT_EQ(links.Row(0)->MainWordOnly(), u"ALPHA");
  ASSERT_EQ(links.LinkData(0).linked_words_info.size(), 1u);
  EXPECT_EQ(links.LinkData(0).linked_words_info[0].link_wordtype_nums_1based, 2);
  EXPECT_EQ(links.LinkData(0).linked_words_info[0].freq, 3);
  EXPECT_EQ(links.LinkedWordsText(0), u"BETA");
  EXPECT_EQ(h->KWPlots()->Row(0)->data.link_tokens, 3);
  EXPECT_EQ(h->KWPlots()->Row(1)->data.link_tokens, 3);
  TKWClusterList& clusters = *h->ClusterList();
  ASSERT_EQ(clusters.Count(), 1);
  // ALPHA comes before BETA twice, 10-15 and 20-25, which reaches the cluster minimum of 2. BETA
  // before ALPHA occurs once, 15-20, and is dropped. Four dots stand for the four words between
  // hits 5 apart.
  EXPECT_EQ(clusters.ClusterData(0).cluster, u"ALPHA [....] BETA");
  EXPECT_EQ(clusters.ClusterData(0).freq, 2);
  EXPECT_FALSE(links.links_limit_reached);
  EXPECT_EQ(h->KWs()->KWSettings.links_present, 1);
  EXPECT_EQ(links.ListBusy(), 0);
  EXPECT_EQ(clusters.ListBusy(), 0);

  // New shared thresholds apply; the span stays the holder's.
  SharedLinkThresholds(1, 0, 2000, 3);
  settings::QS_keywords_settings_type32 k{};
  GetKeywordsSettings(&k);
  // Were this distance of 1 used, the pairs 5 apart would no longer count and no cluster could be
  // found.
  k.max_link_distance = 1;
  SetKeywordsSettings(&k);
  ASSERT_TRUE(h->ComputeAllLinks());
  // A link type minimum of 0 lets BETA in although it has no later word to link to, and a cluster
  // minimum of 1 adds the BETA to ALPHA cluster. The counts also show that the second run replaces
  // the first one's rows.
  EXPECT_EQ(h->KWLinks()->Count(), 2);
  EXPECT_EQ(h->ClusterList()->Count(), 2);
  EXPECT_EQ(h->fmax_link_span, 5);
}

// A run of more than 20,000 hit positions shows "links" as its long message
// and then, for each key word in plot-list order, its place among the key
// words (overall) and the word (short message); as each one's links are
// made, the this-task percentage shows every sixteenth later key word (15,
// 31, 47 of 100) while more than 50 remain.
TEST_F(LinksFixture, LargeRunShowsEachKeyWordInItsTurn) {
  std::vector<int32_t> many;
  // GAMMA alone brings 20,000 hits, positions 1000 to 20999. The 4 hits of ALPHA and BETA and the
  // 97 single hits added below make 20,101, which takes the run over the limit for showing
  // progress.
  for (int32_t p = 1000; p < 21000; ++p) many.push_back(p);
  AddPlot(*h, u"GAMMA", many, 3);
  std::vector<std::u16string> names = {u"ALPHA", u"BETA", u"GAMMA"};
  for (int32_t i = 3; i < 100; ++i) {
    names.push_back(u"K" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                    std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    // One hit each, 10 words apart from 30030 on, so with a span of 5 none of these words links to
    // another or to GAMMA. The names run from KAD to KDV, all different and in alphabetical order.
    AddPlot(*h, names.back(), {30000 + 10 * i}, i + 1);
  }
  // The compute maximum has to exceed GAMMA's 20,000 hits, or GAMMA would be left out of the
  // counting.
  SharedLinkThresholds(2, 1, 30000, 3);
  test::ProgressRecorder progress;
  ASSERT_TRUE(h->ComputeAllLinks());
  EXPECT_EQ(Words(*h->KWLinks()), (std::vector<std::u16string>{u"ALPHA"}));
  // Progress shown before the "links" message belongs to earlier work, so the checks below start
  // from its place.
  const size_t from = progress.PlaceOf(test::ProgressRecorder::kLong, u"links");
  ASSERT_LT(from, progress.events.size());
  std::vector<std::u16string> words;
  for (size_t k = from; k < progress.events.size(); ++k)
    if (progress.events[k].panel == test::ProgressRecorder::kShort) words.push_back(progress.events[k].text);
  EXPECT_EQ(words, names);
  std::vector<int32_t> places;
  // With 100 key words, the word at place i stands at i percent. Only the last 99 values are
  // compared, so a 0 or other values shown before them do not matter.
  for (int32_t i = 1; i < 100; ++i) places.push_back(i);
  const std::vector<int32_t> overall = progress.PercentsOf(test::ProgressRecorder::kOverall, from);
  EXPECT_EQ(std::vector<int32_t>(overall.end() - 99, overall.end()), places);
  // Key words 0-14 each show 15, 31 and 47; 15-30 show 31 and 47; 31-46
  // would show 47 again (unchanged, so not shown); at the end 0.
  std::vector<int32_t> later;
  // Fifteen words with three values, sixteen with two and the closing 0 give 78 values. Place 63
  // is not shown because only 37 words remain there, while at 47 there are still 53.
  for (int32_t i = 0; i < 15; ++i) later.insert(later.end(), {15, 31, 47});
  for (int32_t i = 15; i < 31; ++i) later.insert(later.end(), {31, 47});
  later.push_back(0);
  EXPECT_EQ(progress.PercentsOf(test::ProgressRecorder::kThis, from), later);
}

TEST_F(LinksFixture, MaximumComputeFrequencyAndNoPlots) {
  // GAMMA's hits lie within 5 words of both ALPHA and BETA, so if it took part, BETA would get a
  // link row too. That only ALPHA is listed shows it was left out.
  AddPlot(*h, u"GAMMA", {11, 12, 13}, 3);
  // A compute maximum of 2 lets ALPHA and BETA in, whose 2 hits equal it, and shuts out GAMMA with
  // 3.
  SharedLinkThresholds(2, 1, 2, 1);
  ASSERT_TRUE(h->ComputeAllLinks());
  EXPECT_TRUE(h->KWLinks()->links_limit_reached);
  EXPECT_EQ(h->KWPlots()->Row(2)->data.link_tokens, 0);
  EXPECT_EQ(Words(*h->KWLinks()), (std::vector<std::u16string>{u"ALPHA"}));

  // The rows of the run above are still in the lists, so the zero counts show that they are
  // emptied even when there are no plots to work from.
  h->KWs()->KWSettings.plots_computed = 0;
  ASSERT_TRUE(h->ComputeAllLinks());
  EXPECT_EQ(h->KWLinks()->Count(), 0);
  EXPECT_EQ(h->ClusterList()->Count(), 0);
}

// ---- the keyword file ----------------------------------------------------------------------------

std::vector<uint8_t> Saved(T_WholeKeywordsHolder& h) {
  TQSMemoryStream s;
  EXPECT_TRUE(h.SaveToStream(s));
  return s.Bytes();
}

// Reads the signature, hands it to a new holder and then reads the rest, in that order, as the
// check must be in place before the body is read. The holder is returned even when ok is false, so
// a test can look at what was read before the failure.
std::unique_ptr<T_WholeKeywordsHolder> ReadBack(const std::vector<uint8_t>& bytes, bool* ok) {
  TQSMemoryStream s(bytes);
  TCheckSignature c{};
  auto h = NewHolder();
  *ok = ReadCheckSignature(s, c) && (h->SetCheck(c), h->ReadWholeFromStream(s));
  return h;
}

// Adds what a complete key-word file holds: key words, plots, links, clusters and a note. The base
// SetUp must run first, since it creates the holder and sets the thresholds.
struct FileFixture : LinksFixture {
  void SetUp() override {
    LinksFixture::SetUp();
    AddKeyWord(*h, u"ALPHA", 2);
    AddKeyWord(*h, u"BETA", 2);
    h->KWPlots()->words_in_file = 100;
    ASSERT_TRUE(h->ComputeAllLinks());
    h->fNotes = {u"a note"};
  }
  // Compares a holder with the fixture's own. The fixed numbers are those of BETA, plot row 1, so
  // the fixture's words and positions cannot change without changing them here.
  void ExpectEqualToOriginal(T_WholeKeywordsHolder& b) {
    EXPECT_EQ(Words(*b.KWs()), Words(*h->KWs()));
    EXPECT_EQ(Words(*b.KWPlots()), Words(*h->KWPlots()));
    EXPECT_EQ(b.KWPlots()->Row(1)->data.link_tokens, 3);
    EXPECT_EQ(b.KWPlots()->Row(1)->data.plot_positions->Positions(), (std::vector<int32_t>{15, 25}));
    EXPECT_TRUE(b.KWPlots()->reliable_Kwlink_numbers);
    EXPECT_EQ(Words(*b.KWLinks()), Words(*h->KWLinks()));
    EXPECT_EQ(b.KWLinks()->LinkedWordsText(0), u"BETA");
    ASSERT_EQ(b.ClusterList()->Count(), 1);
    EXPECT_EQ(b.ClusterList()->ClusterData(0).cluster, u"ALPHA [....] BETA");
    EXPECT_EQ(b.fNotes, h->fNotes);
    EXPECT_EQ(b.Unicode(), h->Unicode());
    EXPECT_EQ(b.KWs()->KWSettings.plots_computed, 1);
    EXPECT_EQ(b.KWs()->KWSettings.links_present, 1);
  }
};

TEST_F(FileFixture, KeyWordKindReadsBackEqual) {
  const std::vector<uint8_t> bytes = Saved(*h);
  bool ok = false;
  auto b = ReadBack(bytes, &ok);
  ASSERT_TRUE(ok);
  ExpectEqualToOriginal(*b);
  EXPECT_EQ(b->KWPlots()->words_in_file, 100);
  EXPECT_EQ(b->ListType(), lt_keywords);

  // Without its last 4 bytes: still read, words_in_file as it was.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
  auto c = NewHolder();
  // A value that is neither 0 nor the saved 100, so keeping it can be told apart from reading it
  // or clearing it.
  c->KWPlots()->words_in_file = 77;
  TQSMemoryStream s(cut);
  TCheckSignature check{};
  ASSERT_TRUE(ReadCheckSignature(s, check));
  c->SetCheck(check);
  ASSERT_TRUE(c->ReadWholeFromStream(s));
  EXPECT_EQ(c->KWPlots()->words_in_file, 77);
  EXPECT_EQ(c->KWLinks()->Count(), 1);

  // Another kind is refused after the base part.
  std::vector<uint8_t> other = bytes;
  TCheckSignature wrong = ResultFileCheck(2, lt_wordlist, 0, 0, 0);
  wrong.text[kCheckSignatureTextMax - 1] = kHolderDataMarker;
  // Overwrites the signature at the front and nothing else. The bytes after it are still those of
  // a good key-word file, so the kind is what makes the read fail.
  std::memcpy(other.data(), &wrong, sizeof wrong);
  ReadBack(other, &ok);
  EXPECT_FALSE(ok);
}

// The file as holder version 5 wrote it: 20 bytes of older holder data in
// place of the parent name, and the display font of the keyword settings in
// its older record (a name of 5 characters).
TEST_F(FileFixture, VersionFiveFileReadsItsKeywordSettingsAndStopsAtItsTextSettings) {
  h->KWs()->KWSettings.MaxWanted = 40;
  std::vector<uint8_t> bytes = Saved(*h);
  // The patches below work at fixed places: the holder version at byte 57 and the parent name's
  // length at 57 + 464 = 521. A change in the layout before them moves these offsets.
  const size_t name_at = 57 + 464;
  int32_t name_units;
  std::memcpy(&name_units, bytes.data() + name_at, 4);
  // Only an empty name takes up just the 4 bytes of its length, which is what the erase below
  // removes.
  ASSERT_EQ(name_units, 0);
  bytes[57] = 5;
  bytes.erase(bytes.begin() + name_at, bytes.begin() + name_at + 4);
  bytes.insert(bytes.begin() + name_at, 20, 0);
  // Four bytes out and twenty in move the keyword settings 16 bytes on, from 525 to 541.
  const size_t kw = name_at + 20;
  const uint8_t old_font[] = {0x00, 0x0C, 0x05, 'A', 'r', 'i', 'a', 'l'};
  std::memcpy(bytes.data() + kw + 8, old_font, sizeof old_font);

  // Cleared so that the message checked below can only come from this read; ok starts as true for
  // the same reason.
  rt::SetFailureMessage(u"");
  bool ok = true;
  auto b = ReadBack(bytes, &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(rt::FailureMessage().find(u"text settings"), std::u16string::npos) << rt::Utf16ToUtf8(rt::FailureMessage());
  // The read fails later, at the text settings, so the keyword settings are already filled and can
  // be checked.
  const settings::QS_keywords_settings_type32& kws = b->KWs()->KWSettings;
  EXPECT_EQ(b->TextoriumHolderVersionNumber(), 5);
  EXPECT_EQ(kws.lang.font_size, 12);
  std::u16string name(101, u'\0');
  // Copies 202 bytes, which is 101 UTF-16 units, from byte 332 of the settings record. The text is
  // then cut at its first zero unit, as the rest of the field is not part of the name.
  std::memcpy(name.data(), reinterpret_cast<const uint8_t*>(&kws) + 332, 202);
  EXPECT_EQ(name.substr(0, name.find(u'\0')), u"Arial");
  EXPECT_EQ(kws.MaxWanted, 40);
}

TEST_F(FileFixture, ZipEntryReadsBackEqual) {
  // The process number in the folder name keeps test runs at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("kwfile_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string zip = (dir / "kws.zip").string();
  const std::u16string zip16(zip.begin(), zip.end());
  // Entry names that climb out of the folder, are absolute or carry a drive letter are refused.
  // The count of 1 further down shows that these calls added no entry.
  EXPECT_FALSE(h->AddToZipFile(zip16, u"../up.kws"));
  EXPECT_FALSE(h->AddToZipFile(zip16, u"/abs.kws"));
  EXPECT_FALSE(h->AddToZipFile(zip16, u"C:x.kws"));
  ASSERT_TRUE(h->AddToZipFile(zip16, u"study.kws"));
  rt::ZipArchive z;
  ASSERT_TRUE(z.Open(zip16));
  ASSERT_EQ(z.EntryCount(), 1);
  std::string bytes;
  ASSERT_TRUE(z.ExtractToMemory(0, &bytes));
  z.Close();
  bool ok = false;
  auto b = ReadBack(std::vector<uint8_t>(bytes.begin(), bytes.end()), &ok);
  ASSERT_TRUE(ok);
  ExpectEqualToOriginal(*b);
  fs::remove_all(dir);
}

TEST_F(FileFixture, MergingKeepsEveryRowAndItsLinks) {
  auto other = NewHolder();
  other->fmin_link_span = 0;
  other->fmax_link_span = 5;
  AddKeyWord(*other, u"GAMMA", 3);
  AddPlot(*other, u"GAMMA", {30, 32}, 1);
  AddPlot(*other, u"DELTA", {31, 33}, 2);
  other->KWs()->KWSettings.plots_computed = 1;
  other->KWPlots()->reliable_Kwlink_numbers = true;
  // With minimums of 1, the pairs 30-31, 31-32 and 32-33 at distance 1 and 30-33 at distance 3 are
  // all strong enough to link GAMMA to DELTA.
  SharedLinkThresholds(1, 1, 2000, 1);
  ASSERT_TRUE(other->ComputeAllLinks());
  ASSERT_EQ(other->KWLinks()->Count(), 1);
  // Taken before the merge because h's own list grows in it.
  const int32_t clusters = h->ClusterList()->Count() + other->ClusterList()->Count();

  ASSERT_TRUE(h->MergeWith(*other, u"other.kws"));
  // Three and not four, as DELTA has a plot row but no key-word row.
  EXPECT_EQ(h->KWs()->Count(), 3);
  EXPECT_EQ(h->KWPlots()->Count(), 4);
  EXPECT_EQ(h->KWLinks()->Count(), 2);
  EXPECT_EQ(h->ClusterList()->Count(), clusters);
  // The merged link row still names its own key word.
  const int32_t gamma = h->KWLinks()->Row(0)->MainWordOnly() == u"GAMMA" ? 0 : 1;
  // In its own holder GAMMA's link held number 2. Kept unchanged after the merge, that number
  // would name BETA, so the linked numbers must move along with the plot rows.
  EXPECT_EQ(h->KWLinks()->LinkedWordsText(gamma), u"DELTA");
  EXPECT_EQ(h->KWPlots()->Row(3)->data.wd_entry_number, 4);
}


// The fuzzing seeds: a file of a real text with plots, links and key
// clusters, and the same with its plot list as version 16 wrote it.
TEST(KeywordFileSeeds, ReadWell) {
  auto bytes = [](const char* name) {
    // A file that cannot be opened gives an empty vector, which the ASSERT in the loop reports by
    // name.
    std::ifstream f(std::string(QS_TEST_FIXTURES "/kwfile/") + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  for (const char* name : {"current.kws", "plots_version16.kws"}) {
    const std::vector<uint8_t> b = bytes(name);
    ASSERT_FALSE(b.empty()) << name;
    EXPECT_TRUE(fuzz::ReadKeywordFileBytes(b.data(), b.size())) << name;
  }
  bool ok = false;
  auto current = ReadBack(bytes("current.kws"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(current->KWPlots()->Count(), 3);
  EXPECT_TRUE(current->KWPlots()->reliable_Kwlink_numbers);
  ASSERT_EQ(current->KWLinks()->Count(), 2);
  EXPECT_FALSE(current->KWLinks()->LinkData(0).linked_words_info.empty());
  auto old = ReadBack(bytes("plots_version16.kws"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(old->KWPlots()->reliable_Kwlink_numbers);
  ASSERT_EQ(old->KWLinks()->Count(), 2);
  for (int32_t r = 0; r < old->KWLinks()->Count(); ++r) {
    // The older plot numbers cannot be relied on to name the linked words, so those are dropped on
    // reading while each row keeps its word and hit count.
    EXPECT_TRUE(old->KWLinks()->LinkData(r).linked_words_info.empty());
    EXPECT_GT(old->KWLinks()->LinkData(r).hits, 0);
  }
  EXPECT_EQ(old->KWPlots()->Row(2)->data.wd_entry_number, 3);
}

}  // namespace
}  // namespace qs
