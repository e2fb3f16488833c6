// The vedivarance file: saving and reading back a vedivarance with lines
// only and with its derived lists, the section order, the saved-tags
// section in both layouts, files of layout level 0, refused files, files cut
// at every section boundary, and the batch run's files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/StreamForms.h"
#include "platform/process_state.h"
#include "results/ResultFileHeader.h"
#include "search_rig.h"
#include "tests/support/shared_block_environment.h"
#include "tests/vedivarance/fuzz/cnc_file_fuzz_entry.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/Patterns.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/Timeline.h"
#include "vedivarance/VedivaranceFile.h"
#include "vedivarance/VedivaranceStreams.h"

namespace qs::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vf"));

bool SameTags(const TarrayOfSavedTags& a, const TarrayOfSavedTags& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i].tag == b[i].tag) || a[i].sem_colorir != b[i].sem_colorir) return false;
  return true;
}

constexpr const char* kFixture = "the black cat sat on the mat. And the black cat ate";

// The first offset where the two differ (the shorter size when one is a prefix).
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i == a.size() && i == b.size() ? std::string::npos : i;
}

std::vector<uint8_t> SaveBytes(T_WholeHitlinerHolder& h) {
  TQSMemoryStream s;
  EXPECT_TRUE(h.StartSaveToFile(s, u"x.cnc", 0, 0, 0));
  EXPECT_TRUE(h.SaveToStream(s));
  return s.Bytes();
}

std::unique_ptr<T_WholeHitlinerHolder> NewReader() {
  return std::make_unique<T_WholeHitlinerHolder>(nullptr, nullptr, nullptr, lt_vedivarance, false, false, nullptr,
                                                 nullptr);
}

// Reads the bytes as a vedivarance file into a fresh holder; `left` gets the
// bytes the reader did not take.
bool ReadBytes(const std::vector<uint8_t>& bytes, T_WholeHitlinerHolder& h, int64_t* left = nullptr) {
  TQSMemoryStream s(bytes);
  TCheckSignature check{};
  if (!ReadCheckSignature(s, check)) return false;
  h.SetCheck(check);
  const bool ok = h.ReadWholeFromStream(s);
  if (left) *left = s.Remaining();
  return ok;
}

// The file's sections written one by one: the offsets where each ends
// (holder data, settings, file list, notes, text settings, tags, search
// words, lines, unused files, then each derived list written).
std::vector<int64_t> SectionEnds(T_WholeHitlinerHolder& h, std::vector<uint8_t>* bytes) {
  TQSMemoryStream p;
  std::vector<int64_t> ends;
  auto mark = [&] { ends.push_back(p.Position()); };
  EXPECT_TRUE(h.StartSaveToFile(p, u"x.cnc", 0, 0, 0));
  EXPECT_TRUE(h.TTextoriumholder::SaveToStream(p));
  mark();
  EXPECT_TRUE(p.WriteBuffer(&h.fSettings, kConcSettingsBytes));
  mark();
  EXPECT_TRUE(h.TextFilesWithSearchWord().SaveToStream(p));
  mark();
  EXPECT_TRUE(WriteStringList(p, h.MainNotes()));
  mark();
  EXPECT_TRUE(h.SavedTextSettings(p));
  mark();
  EXPECT_TRUE(h.SavedTagArray(p));
  mark();
  EXPECT_TRUE(h.SearchWords().SaveToStream(p));
  mark();
  EXPECT_TRUE(SaveVedivaranceList(p, h.VedivaranceList()));
  mark();
  EXPECT_TRUE(SaveUnusedFileList(p, h.TextFilesWithoutSearchWord()));
  mark();
  // Clusters, collocates, plot, patterns, timeline: the order of the file.
  for (TQSBaseLemmaMatchCapableList* l : {h.fClusterList.get(), h.fCollocateList.get(), h.fConcPlotList.get(),
                                          h.fPatternsList.get(), h.fTimeLineList.get()}) {
    if (!l) continue;
    EXPECT_TRUE(l->SaveToStream(p));
    mark();
  }
  *bytes = p.Bytes();
  return ends;
}

class VedivaranceFile : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    SetFastMinimalProcessing(1, 1);
  }
  void TearDown() override {
    SetFastMinimalProcessing(1, 0);
    VedivaranceRig::TearDown();
  }
  static TVisibleTagRec Tag(const std::u16string& text, int32_t fg, int32_t bg) {
    TVisibleTagRec t{};
    t.tag.tag_type = on_tag;
    t.tag.partner = 3;
    t.tag.foreground_colour = fg;
    t.tag.background_colour = bg;
    t.tag.added.extras[63] = 7;
    t.tag.tag = text;
    t.tag.description = u"about " + text;
    t.sem_colorir = true;
    return t;
  }
};

TEST_F(VedivaranceFile, LinesOnlyReadBackEqualAndEndAfterTheUnusedFiles) {
  ASSERT_TRUE(Run({Text("a.txt", kFixture), Text("b.txt", "no such word"), Text("c.txt", "one cat")}, u"cat/mat"));
  holder->fArrayOfSavedTags = {Tag(u"<b>", 0x112233, 0x445566)};
  holder->fSettings.EntriesWantedPerSW = 4321;
  const std::vector<uint8_t> bytes = SaveBytes(*holder);

  SearchWordContainsPairedTags().clear();
  LinesCarrySearchWordTagFlag() = false;
  auto back = NewReader();
  int64_t left = -1;
  ASSERT_TRUE(ReadBytes(bytes, *back, &left)) << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(LinesCarrySearchWordTagFlag());
  EXPECT_TRUE(SearchWordContainsPairedTags().empty());

  const settings::TConcSettingsRec32& s = back->fSettings;
  EXPECT_EQ(s.LayoutLevel, 3);
  EXPECT_EQ(s.LinesCarrySWTagFlag, 1);
  for (uint8_t b : {s.PlotComputed, s.ClustersComputed, s.PatternsComputed, s.CollocatesComputed,
                    s.AssociationComputed, s.TimelineComputed})
    EXPECT_EQ(b, 0);
  EXPECT_EQ(std::memcmp(&s, &holder->fSettings, kConcSettingsBytes), 0);
  // Reading the file made its settings the shared ones.
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  EXPECT_EQ(shared.EntriesWantedPerSW, 4321);

  TVedivaranceList& a = holder->VedivaranceList();
  TVedivaranceList& b = back->VedivaranceList();
  ASSERT_EQ(b.Count(), a.Count());
  ASSERT_EQ(a.Count(), 4);
  for (int32_t r = 0; r < a.Count(); ++r) {
    EXPECT_EQ(b.VedivaranceEntry(r)->LineAsString(), a.VedivaranceEntry(r)->LineAsString());
    EXPECT_EQ(b.HitlinerData(r)->base.word_num, a.HitlinerData(r)->base.word_num);
    EXPECT_EQ(b.HitlinerData(r)->base.byte_position, a.HitlinerData(r)->base.byte_position);
    EXPECT_EQ(b.HitlinerData(r)->base.filename_num_original, a.HitlinerData(r)->base.filename_num_original);
    EXPECT_EQ(b.HitlinerData(r)->base.sw_number, a.HitlinerData(r)->base.sw_number);
  }
  ASSERT_EQ(back->TextFilesWithSearchWord().Count(), 2);
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(back->TextFilesWithSearchWord().GetAFullFilename(i, false),
              holder->TextFilesWithSearchWord().GetAFullFilename(i, false));
  ASSERT_EQ(back->TextFilesWithoutSearchWord().Count(), 1);
  EXPECT_EQ(back->TextFilesWithoutSearchWord().Items()[0].filename,
            holder->TextFilesWithoutSearchWord().Items()[0].filename);
  EXPECT_EQ(back->MainNotes(), holder->MainNotes());
  EXPECT_TRUE(SameTags(back->fArrayOfSavedTags, holder->fArrayOfSavedTags));
  EXPECT_TRUE(back->DataHasColourTags);
  EXPECT_EQ(back->SearchWords().TypedInWordsAsStringlist(), (std::vector<std::u16string>{u"cat", u"mat"}));
  EXPECT_EQ(back->TextoriumHolderMainListCount(), 4);
  // What was read saves to the same bytes.
  EXPECT_EQ(FirstDifference(SaveBytes(*back), bytes), std::string::npos);
}

TEST_F(VedivaranceFile, DerivedListsReadBackInTheirOrderAndCutFilesAreRefused) {
  SetFastMinimalProcessing(1, 0);
  CountEveryCollocate();
  Conc([](auto& c) {
    c.ClusterNMIn = 2;
    c.ClusterNMax = 3;
    c.ClusterSettingsMinFreq = 2;
    c.ClusterSettingsToLeft = 5;
    c.ClusterSettingsToRight = 5;
  });
  SetCarryoutProcedureTagBoolean(58, 1);  // the timeline procedure
  ASSERT_TRUE(Run({Text("t.txt", kFixture)}, u"cat"));
  ASSERT_TRUE(holder->ClustersComputed());
  ASSERT_TRUE(holder->CollocatesComputed());
  ASSERT_TRUE(holder->PatternsComputed());
  ASSERT_TRUE(holder->PlotComputed());
  ASSERT_TRUE(holder->TimeLineComputed());
  holder->work_done.Association_computed = true;
  // A collocate list is read back in alphabetical order: so it is saved.
  holder->fCollocateList->SortAlphabeticallyAscending();
  const std::vector<uint8_t> bytes = SaveBytes(*holder);
  std::vector<uint8_t> pieces;
  const std::vector<int64_t> ends = SectionEnds(*holder, &pieces);
  // The sections one by one make the whole file, clusters before collocates
  // before the plot before patterns before the timeline.
  EXPECT_EQ(pieces, bytes);
  ASSERT_EQ(ends.size(), 14u);
  EXPECT_EQ(ends.back(), static_cast<int64_t>(bytes.size()));

  auto back = NewReader();
  ASSERT_TRUE(ReadBytes(bytes, *back)) << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_TRUE(back->CollocateAssociationsComputed());
  EXPECT_TRUE(back->ClustersComputed());
  EXPECT_TRUE(back->CollocatesComputed());
  EXPECT_TRUE(back->PatternsComputed());
  EXPECT_TRUE(back->PlotComputed());
  EXPECT_TRUE(back->TimeLineComputed());
  ASSERT_TRUE(back->fClusterList && back->fCollocateList && back->fPatternsList && back->fConcPlotList &&
              back->fTimeLineList);
  for (auto list : {&T_WholeHitlinerHolder::fClusterList, &T_WholeHitlinerHolder::fCollocateList,
                    &T_WholeHitlinerHolder::fConcPlotList, &T_WholeHitlinerHolder::fPatternsList,
                    &T_WholeHitlinerHolder::fTimeLineList}) {
    EXPECT_GT(((*holder).*list)->Count(), 0) << int{((*holder).*list)->ListType()};
    EXPECT_EQ(((*back).*list)->Count(), ((*holder).*list)->Count());
  }
  // The plot's overall row is rebuilt from the rows read.
  auto& plot_was = static_cast<TConcPlotList&>(*holder->fConcPlotList);
  auto& plot = static_cast<TConcPlotList&>(*back->fConcPlotList);
  ASSERT_TRUE(plot.OverallPlotEntry);
  EXPECT_EQ(plot.OverallPlotEntry->data.hits, 2);
  EXPECT_EQ(plot.words_in_all_relevant_files, plot_was.words_in_all_relevant_files);
  EXPECT_GT(plot.words_in_largest_file, 0);
  // The rebuilt overall row keeps the computed label.
  EXPECT_EQ(plot_was.OverallPlotEntry->data.plot_filename, u"cat (Overall)");
  EXPECT_EQ(plot.OverallPlotEntry->data.plot_filename, plot_was.OverallPlotEntry->data.plot_filename);
  // Every list row by row: what was read saves to the same bytes up to and
  // with the plot; the patterns, whose empty cells (stored as nil words)
  // come back as empty words, are compared by their rows.
  const std::vector<uint8_t> again = SaveBytes(*back);
  EXPECT_GE(FirstDifference(again, bytes), static_cast<size_t>(ends[11]))
      << "sections end at " << ::testing::PrintToString(ends);
  for (int32_t r = 0; r < plot_was.Count(); ++r) {
    EXPECT_EQ(plot.Row(r)->data.hits, plot_was.Row(r)->data.hits);
    EXPECT_EQ(plot.Row(r)->data.words_in_file, plot_was.Row(r)->data.words_in_file);
    EXPECT_EQ(plot.Row(r)->data.plot_filename, plot_was.Row(r)->data.plot_filename);
  }
  for (int32_t r = 0; r < holder->fPatternsList->Count(); ++r)
    for (int32_t c = 0; c < kPatternColumns; ++c)
      EXPECT_EQ(back->fPatternsList->GetSomeWordAsString(r, c), holder->fPatternsList->GetSomeWordAsString(r, c));
  // The lists read are registered with the holder.
  EXPECT_EQ(back->QSBaseLists().Count(), holder->QSBaseLists().Count());

  // Cut at every section boundary and next to it: false, no crash.
  for (int64_t end : ends) {
    for (int64_t cut : {end - 1, end, end + 1}) {
      if (cut <= kCheckSignatureBytes || cut >= static_cast<int64_t>(bytes.size())) continue;
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
      auto h = NewReader();
      EXPECT_FALSE(ReadBytes(part, *h)) << "cut at " << cut;
      EXPECT_FALSE(rt::FailureMessage().empty());
      EXPECT_FALSE(GlobalBusyDontShowData());
    }
  }
  // And at bytes spread over the whole file.
  for (size_t cut = kCheckSignatureBytes + 1; cut < bytes.size(); cut += 61) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<int64_t>(cut));
    auto h = NewReader();
    EXPECT_FALSE(ReadBytes(part, *h)) << "cut at " << cut;
  }
}

TEST_F(VedivaranceFile, TagsSectionOfAHolderWithoutTags) {
  NewHolder();
  holder->fArrayOfSavedTags.clear();
  TQSMemoryStream s;
  ASSERT_TRUE(holder->SavedTagArray(s));
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(VedivaranceFile, TagsAtVersionZeroEmptyTagsAndEqualColours) {
  const TTagColourStyle style = CurrentTagColourStyle();
  struct Case {
    int32_t fg, bg;
    bool colour_tags;
  };
  for (const Case c : {Case{9, 9, false}, Case{style.tag_text ^ 1, style.tag_background, true}}) {
    NewHolder();
    ASSERT_EQ(holder->fTagFileTagsVersion, 0);
    TQSMemoryStream s;
    s.WriteInt32(2);  // a bare count: the holder's tag version (0) holds
    auto tag12 = [&](const std::u16string& text) {
      uint8_t b[12] = {1, 2, 0, 1};
      std::memcpy(b + 4, &c.fg, 4);
      std::memcpy(b + 8, &c.bg, 4);
      s.WriteBuffer(b, 12);
      WriteAString(s, text);
      WriteAString(s, u"d");
      s.WriteByte(1);
    };
    tag12(u"");  // consumed and dropped
    tag12(u"<p>");
    s.WriteInt32(0x5A5A5A5A);
    ASSERT_TRUE(s.Seek(0));
    ASSERT_TRUE(holder->ReadTagArray(s));
    int32_t after = 0;
    ASSERT_TRUE(s.ReadInt32(after));
    EXPECT_EQ(after, 0x5A5A5A5A);
    ASSERT_EQ(holder->fArrayOfSavedTags.size(), 1u);
    const TStoredTagRec& t = holder->fArrayOfSavedTags[0].tag;
    EXPECT_EQ(t.tag, u"<p>");
    EXPECT_EQ(t.tag_type, on_tag);
    EXPECT_EQ(t.partner, 2);
    EXPECT_TRUE(t.isMediaTag);
    EXPECT_EQ(holder->DataHasColourTags, c.colour_tags);
    if (!c.colour_tags) {
      EXPECT_EQ(t.foreground_colour, style.tag_text);
      EXPECT_EQ(t.background_colour, style.tag_background);
    }
    EXPECT_TRUE(holder->HasMediaTags);
  }
}

TEST_F(VedivaranceFile, BadTagSectionsAreRefusedAndChangeNothing) {
  NewHolder();
  holder->fArrayOfSavedTags = {Tag(u"<b>", 1, 2)};
  TQSMemoryStream good;
  ASSERT_TRUE(holder->SavedTagArray(good));
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  };
  for (const Case c : {Case{"count beyond the data", 4, 1000000}, Case{"negative count", 4, -1},
                       Case{"negative version", 8, -2}, Case{"string beyond the data", 12 + 84, 999999}}) {
    std::vector<uint8_t> b = good.Bytes();
    std::memcpy(b.data() + c.offset, &c.value, 4);
    auto h = NewReader();
    h->fArrayOfSavedTags = {Tag(u"<kept>", 1, 2)};
    TQSMemoryStream s(b);
    EXPECT_FALSE(h->ReadTagArray(s)) << c.what;
    ASSERT_EQ(h->fArrayOfSavedTags.size(), 1u) << c.what;
    EXPECT_EQ(h->fArrayOfSavedTags[0].tag.tag, u"<kept>") << c.what;
  }
  // Cut inside the version.
  std::vector<uint8_t> b(good.Bytes().begin(), good.Bytes().begin() + 10);
  TQSMemoryStream s(b);
  EXPECT_FALSE(NewReader()->ReadTagArray(s));
}

TEST_F(VedivaranceFile, LayoutLevelZeroTakesTheSearchWordsFromTheSettings) {
  ASSERT_TRUE(Run({Text("a.txt", kFixture)}, u"cat"));
  std::vector<uint8_t> bytes = SaveBytes(*holder);
  std::vector<uint8_t> pieces;
  const std::vector<int64_t> ends = SectionEnds(*holder, &pieces);
  ASSERT_EQ(pieces, bytes);
  // No search-word section; level 0; the lines do not carry the tag flag;
  // the typed search word in the settings text.
  bytes.erase(bytes.begin() + ends[5], bytes.begin() + ends[6]);
  uint8_t* settings = bytes.data() + ends[0];
  settings[1763] = 0;
  settings[1783] = 0;
  const std::u16string typed = u"<b>x</b>";
  std::memset(settings, 0, 162);
  std::memcpy(settings, typed.data(), typed.size() * 2);
  // A stored tag display distance of 0 takes the shared one.
  std::memset(settings + 1772, 0, 4);
  Conc([](auto& c) { c.tag_display_distance = 33; });
  LinesCarrySearchWordTagFlag() = true;
  auto back = NewReader();
  ASSERT_TRUE(ReadBytes(bytes, *back)) << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_EQ(back->SearchWords().TypedInWordsAsStringlist(), (std::vector<std::u16string>{typed}));
  EXPECT_FALSE(LinesCarrySearchWordTagFlag());
  EXPECT_EQ(SearchWordContainsPairedTags(), (std::vector<bool>{true}));
  EXPECT_EQ(OldCollocateLayoutLevel(), 0);
  ASSERT_EQ(back->VedivaranceList().Count(), 2);
  EXPECT_TRUE(back->VedivaranceList().HitlinerData(0)->base.sw_contains_a_tag);
  EXPECT_EQ(int32_t{back->fSettings.tag_display_distance}, 33);
}

TEST_F(VedivaranceFile, UnterminatedSettingsTextsAreCutBeforeUse) {
  ASSERT_TRUE(Run({Text("a.txt", kFixture)}, u"cat"));
  std::vector<uint8_t> bytes = SaveBytes(*holder);
  std::vector<uint8_t> pieces;
  const std::vector<int64_t> ends = SectionEnds(*holder, &pieces);
  ASSERT_EQ(pieces, bytes);
  // Search, exclusion and context words: 81 units each, none of them 0.
  for (size_t at : {size_t{0}, size_t{162}, size_t{486}})
    for (size_t i = 0; i < 81; ++i) {
      bytes[static_cast<size_t>(ends[0]) + at + 2 * i] = 'a';
      bytes[static_cast<size_t>(ends[0]) + at + 2 * i + 1] = 0;
    }
  auto back = NewReader();
  ASSERT_TRUE(ReadBytes(bytes, *back)) << rt::Utf16ToUtf8(rt::FailureMessage());
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  for (const settings::TConcSettingsRec32* s : {&back->fSettings, &shared}) {
    EXPECT_EQ(s->Searchword[80], 0);
    EXPECT_EQ(s->Exclusionword[80], 0);
    EXPECT_EQ(s->Contextword[80], 0);
    EXPECT_EQ(s->Searchword[79], u'a');
  }
}

TEST_F(VedivaranceFile, RefusedFilesLeaveTheSettingsAlone) {
  ASSERT_TRUE(Run({Text("a.txt", kFixture)}, u"cat"));
  holder->fSettings.EntriesWantedPerSW = 55;
  const std::vector<uint8_t> good = SaveBytes(*holder);
  std::vector<uint8_t> pieces;
  const std::vector<int64_t> ends = SectionEnds(*holder, &pieces);
  auto patch = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  // A word-list header over the same bytes.
  std::vector<uint8_t> wordlist = good;
  {
    TCheckSignature c = ResultFileCheck(1, lt_wordlist, 0, 0, 0);
    c.text[kCheckSignatureTextMax - 1] = kHolderDataMarker;
    TQSMemoryStream h;
    ASSERT_TRUE(WriteCheckSignature(h, c));
    std::copy(h.Bytes().begin(), h.Bytes().end(), wordlist.begin());
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t shared_after;  // the shared settings take the file's only once its tags were read
  };
  const Case cases[] = {
      {"word-list header", wordlist, 777},
      {"holder version 18", patch(kCheckSignatureBytes, 18), 777},
      {"tag count beyond the data", patch(static_cast<size_t>(ends[4]) + 4, 1 << 28), 777},
      {"search-word count beyond the data", patch(static_cast<size_t>(ends[5]) + 4 + 48, 1 << 28), 55},
  };
  for (const Case& c : cases) {
    settings::TConcSettingsRec32 shared{};
    GetConcSaveRec(&shared);
    shared.EntriesWantedPerSW = 777;
    SetConcSaveRec(&shared);
    auto h = NewReader();
    rt::ClearFailureMessage();
    EXPECT_FALSE(ReadBytes(c.bytes, *h)) << c.what;
    EXPECT_FALSE(rt::FailureMessage().empty()) << c.what;
    GetConcSaveRec(&shared);
    EXPECT_EQ(shared.EntriesWantedPerSW, c.shared_after) << c.what;
    // The two headers refused are refused before the settings are read.
    if (&c - cases < 2) {
      EXPECT_EQ(int32_t{h->fSettings.EntriesWantedPerSW}, 777) << c.what;
    }
  }
}

TEST_F(VedivaranceFile, BatchRunLeavesAFileForEachTextThatReadsBack) {
  BatchProcedures().BatchRootFolder = rt::Utf8ToUtf16((dir / "batch").string());
  ASSERT_TRUE(Run({Text("a.txt", "cat one"), Text("c.txt", "two cat and cat")}, u"cat", 1));
  const std::pair<const char*, int32_t> files[] = {{"a.cnc", 1}, {"c.cnc", 2}};
  for (const auto& [name, lines] : files) {
    auto back = NewReader();
    const T2_BooleanRec r = back->ReadWholeFromFile(rt::Utf8ToUtf16((dir / "batch" / name).string()), 1);
    EXPECT_TRUE(r.first) << name << ": " << rt::Utf16ToUtf8(rt::FailureMessage());
    EXPECT_EQ(back->VedivaranceList().Count(), lines) << name;
  }
}

// The fuzz target's seeds (lines only, every derived list, tags at version
// 0, layout level 0) read whole and save and read back; every shorter input
// made from them goes through the reader without a fault.
TEST(CncFuzzSeeds, ReadWholeAndCutWithoutFault) {
  for (const char* name : {"lines_only.cnc", "derived_lists.cnc", "tag_version0.cnc", "layout_level0.cnc"}) {
    std::ifstream in(std::string(QS_SOURCE_DIR) + "/tests/fuzz/corpus/cnc_file/" + name, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(b.size(), 3000u) << name;
    EXPECT_TRUE(fuzz::ReadCncFileBytes(b.data(), b.size())) << name << ": " << rt::Utf16ToUtf8(rt::FailureMessage());
    for (size_t n = b.size() - 1; n > 0; n -= std::min<size_t>(n, 37))
      EXPECT_FALSE(fuzz::ReadCncFileBytes(b.data(), n)) << name << " cut at " << n;
  }
  rt::SetCurrentTool(0);
}

}  // namespace
}  // namespace qs::test
