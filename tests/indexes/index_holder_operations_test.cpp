// The holder's cluster and moving-window operations on an opened index.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cats_index_fixture.h"
#include "engine/SmallRoutines.h"
#include "indexes/HolderIndexOperations.h"
#include "platform/encodings.h"
#include "results/BatchProcedures.h"
#include "results/StatsList.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/shared_block_environment.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListEntry.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ih"));

class HolderOperationsTest : public CatsIndexTest {
 protected:
  // The shared cluster settings: sizes, minimum frequency 2 in one text or
  // more, every node word, phrase frames on.
  static void ChooseClusters(int32_t min_size, int32_t max_size, uint8_t stop_at, bool per_text) {
    settings::TWordlist_index_settings_rec is{};
    GetWordlistIndexSettings(&is);
    is.cluster_settings.min_size = min_size;
    is.cluster_settings.max_size = max_size;
    is.cluster_settings.min_freq = 2;
    is.cluster_settings.min_texts = 1;
    is.cluster_settings.max_working_percentage = 100;
    is.cluster_settings.no_phrase_frames = 0;
    is.relation_settings.stop_at = stop_at;
    is.clusters_per_text = per_text;
    SetWordlistIndexSettings(&is);
  }
  TIndexHandler& OpenForClusters(bool per_text) {
    ChooseClusters(2, 3, 2, per_text);
    TIndexHandler& x = Open();
    x.ResetTheSettingsFromTextbuf();
    x.IndexSettings.clusters_per_text = per_text;
    return x;
  }
  static std::vector<std::u16string> Words(const TQSWordList& l) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < l.Count(); ++i)
      if (!l.Get(i)->deleted) out.push_back(l.Get(i)->MainWordOnly());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(HolderOperationsTest, ClustersBecomeAPlainWordListThatSaves) {
  OpenForClusters(false);
  ASSERT_EQ(holder->ListType(), lt_wordlist_index);
  ASSERT_TRUE(ComputeClusters(*holder));
  EXPECT_EQ(holder->ListType(), lt_wordlist);
  const TQSWordList& l = holder->WordList();
  // THE CAT and THE CAT SAT... share no frame of more than one cluster here;
  // the three clusters are the rows, each with its size as category.
  EXPECT_EQ(Words(l), (std::vector<std::u16string>{u"CAT SAT", u"THE CAT", u"THE CAT SAT"}));
  for (int32_t i = 0; i < l.Count(); ++i)
    EXPECT_EQ(l.Get(i)->GetCategory(), l.Get(i)->MainWordOnly() == u"THE CAT SAT" ? u"3" : u"2");
  // A note records the computation and its settings.
  const std::vector<std::u16string>& notes = holder->MainNotes();
  const auto at = std::find(notes.begin(), notes.end(), u"\tprocedure: clusters");
  ASSERT_NE(at, notes.end());
  ASSERT_LT(at + 2, notes.end());
  EXPECT_EQ(*(at + 1), u"\tcomputed:");
  EXPECT_NE((at + 2)->find(u"minimum"), std::u16string::npos);
  const std::u16string out = Base("clusters.lst");
  ASSERT_TRUE(holder->SaveToFile(out, 0, 0, 0));
  auto again = NewHolder();
  ASSERT_TRUE(again->ReadWholeFromFile(out, 0).first);
  EXPECT_EQ(Words(again->WordList()), Words(l));
}

// An index read with a higher index minimum frequency than the one chosen
// now: its types are read again, and the sizes and minimums chosen after
// the opening hold.
TEST_F(HolderOperationsTest, SettingsChosenAfterOpeningHoldAndTypesAreReadAgain) {
  settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 5;  // THE and CAT (4 each) are not read
  SetWordlistIndexSettings(&is);
  Open();
  TIndexHandler& x = *dynamic_cast<TIndexHandler*>(holder->IndexHandler());
  EXPECT_EQ(x.PointerFromWordType(0), nullptr);
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;
  is.cluster_settings.min_size = 2;
  is.cluster_settings.max_size = 2;
  is.cluster_settings.min_freq = 3;
  is.cluster_settings.max_working_percentage = 100;
  is.relation_settings.stop_at = 2;
  SetWordlistIndexSettings(&is);
  ASSERT_TRUE(ComputeClusters(*holder));
  EXPECT_EQ(Words(holder->WordList()), (std::vector<std::u16string>{u"CAT SAT", u"THE CAT"}));
  ASSERT_NE(x.PointerFromWordType(0), nullptr);
  // No cluster reaching the minimum: False, and no failure text is needed.
  is.cluster_settings.min_freq = 9;
  SetWordlistIndexSettings(&is);
  EXPECT_FALSE(ComputeClusters(*holder));
  EXPECT_EQ(holder->WordList().Count(), 0);
}

TEST_F(HolderOperationsTest, PerTextListsAreSavedUnderTheTextNames) {
  OpenForClusters(true);
  std::vector<std::u16string> x_saved;
  ASSERT_TRUE(ComputeClusters(*holder, [&] { x_saved = SaveTempClusterWordlists(*holder, Base("")); }));
  // Minimum frequency 2 within one text: only text one repeats THE CAT.
  ASSERT_EQ(x_saved.size(), 1u);
  EXPECT_NE(x_saved[0].find(u"one_clusters.lst"), std::u16string::npos);
  EXPECT_TRUE(fs::exists(Path("one_clusters.lst")));
  EXPECT_FALSE(fs::exists(Path("lst cluster lists.zip")));
  // The list's notes open as those of batch result 1 (text one) based on
  // the three lists.
  rt::SetBatchMode(true);
  x_saved = SaveTempClusterWordlists(*holder, Base(""));
  rt::SetBatchMode(false);
  ASSERT_EQ(x_saved.size(), 1u);
  auto back = NewHolder();
  ASSERT_TRUE(back->ReadWholeFromFile(x_saved[0], 0).first);
  const std::vector<std::u16string>& notes = back->MainNotes();
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(std::vector<std::u16string>(notes.begin(), notes.begin() + 3),
            (std::vector<std::u16string>{u"word list", u"# 1", u"based on 3 texts"}));
}

// Clusters per text of an index of several texts with no procedure to save
// each text's list: refused with a message, nothing counted (one text's
// list alone was kept and called a success). The holder stays the index's.
TEST_F(HolderOperationsTest, PerTextClustersWithoutASavingProcedureAreRefused) {
  OpenForClusters(true);
  rt::ClearFailureMessage();
  EXPECT_FALSE(ComputeClusters(*holder));
  EXPECT_NE(rt::FailureMessage().find(u"per text"), std::u16string::npos) << rt::Utf16ToUtf8(rt::FailureMessage());
  EXPECT_EQ(holder->ListType(), lt_wordlist_index);
  EXPECT_EQ(holder->WordList().Count(), 0);
  EXPECT_EQ(holder->GetWordList(lt_wordlist_index)->ListBusy(), 0);
}

// The dispersion of the index's words, from their places in the index, is
// the word list's dispersion of the same texts, row by row; the list shows
// it once computed.
TEST_F(HolderOperationsTest, TheIndexWordsDispersionIsTheWordListsOfTheSameTexts) {
  std::string a, b;
  for (int i = 0; i < 60; ++i) a += i % 3 == 0 ? "the cat sat on the mat. " : "a dog ran far. ";
  for (int i = 0; i < 40; ++i) b += i < 20 ? "the owl flew off. " : "the cat sat still. ";
  const std::vector<fs::path> paths{Text("da.txt", a), Text("db.txt", b)};
  TSharedChosenFilesClass texts(false, nullptr, 0);
  for (const fs::path& p : paths) ASSERT_TRUE(texts.ToolAddAFile(U16(p.string())));
  {
    auto h = NewHolder();
    ASSERT_TRUE(h->StartAnIndexHandler(Base("disp.tokens"), ifom_create));
    ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(2, {}));
  }
  auto list = NewHolder();
  int32_t converted = 0;
  ASSERT_TRUE(list->MakeWordlist(texts, 0, lt_wordlist, converted));
  OpenNamed("disp");
  TQSWordList& words = *holder->GetWordList(lt_wordlist_index);
  ASSERT_EQ(words.Count(), list->WordList().Count());
  EXPECT_EQ(words.NumericalData(6, 0).value, kNoNumber);
  ASSERT_TRUE(ComputedDispersion(*holder));
  int spread = 0;
  for (int32_t r = 0; r < words.Count(); ++r) {
    const std::u16string w = words.Get(r)->MainWordOnly();
    int32_t row = list->WordList().Find_Word(w);
    ASSERT_GE(row, 0) << rt::Utf16ToUtf8(w);
    const float expected = list->WordList().WordlistData(false, row).dispersion;
    EXPECT_FLOAT_EQ(words.NumericalData(6, r).value, expected) << rt::Utf16ToUtf8(w);
    if (expected > 0.3f && expected < 0.99f) ++spread;
  }
  EXPECT_GE(spread, 3);
  // Without an open index there is nothing to compute it from.
  auto none = NewHolder();
  EXPECT_FALSE(ComputedDispersion(*none));
}

TEST_F(HolderOperationsTest, PerTextListsAreZippedWhenTheBatchSaysSo) {
  OpenForClusters(true);
  TBatchProceduresRec& b = BatchProcedures();
  const TBatchProceduresRec before = b;
  b.BatchRootFolder = U16(dir.string());
  b.Zip_Too = true;
  std::vector<std::u16string> x_saved;
  const bool ok = ComputeClusters(*holder, [&] { x_saved = SaveTempClusterWordlists(*holder, U16(dir.string())); });
  b = before;
  ASSERT_TRUE(ok);
  ASSERT_EQ(x_saved.size(), 1u);
  EXPECT_TRUE(fs::exists(Path("lst cluster lists.zip")));
}

// Per-text lists take the batch's saving: into the batch folder (not the
// folder given), under a new name when one of that name is there, and the
// batch's progress event is told each list saved (numbered from 1).
TEST_F(HolderOperationsTest, PerTextListsTakeTheBatchSaving) {
  OpenForClusters(true);
  TBatchProceduresRec& b = BatchProcedures();
  const TBatchProceduresRec before = b;
  fs::create_directories(dir / "batch");
  std::ofstream(dir / "batch" / "one_clusters.lst") << "an earlier result";
  b.BatchRootFolder = U16((dir / "batch").string());
  std::vector<int32_t> progressed;
  b.OnProgressing = [&](int32_t n) { progressed.push_back(n); };
  std::vector<std::u16string> saved;
  const bool ok = ComputeClusters(*holder, [&] { saved = SaveTempClusterWordlists(*holder, Base("elsewhere")); });
  b = before;
  ASSERT_TRUE(ok);
  ASSERT_EQ(saved, std::vector<std::u16string>{Base("batch/one_clusters_2.lst")});
  EXPECT_EQ(progressed, std::vector<int32_t>{1});
  EXPECT_EQ(FileBytes(dir / "batch" / "one_clusters.lst").size(), std::string("an earlier result").size());
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  auto back = NewHolder();
  ASSERT_TRUE(back->ReadWholeFromFile(saved[0], 0).first);
  EXPECT_EQ(Words(back->WordList()), std::vector<std::u16string>{u"THE CAT"});
}

// However clusters end (a failure passing through too), the events let go
// of the holder, the progress display is hidden and the busy states are
// undone; while they are made, grids show nothing. The holder becomes a
// word list only when clusters were found.
TEST_F(HolderOperationsTest, ClustersFinishTheSameWayHoweverTheyEnd) {
  TIndexHandler& x = OpenForClusters(true);
  ProgressRecorder progress;
  auto expect_finished = [&] {
    EXPECT_TRUE(LibraryProgress().Hidden());
    EXPECT_FALSE(GlobalBusyDontShowData());
    EXPECT_EQ(holder->StatsList().ListBusy(), 0);
    EXPECT_EQ(holder->WordList().ListBusy(), 0);
    EXPECT_EQ(holder->GetWordList(lt_wordlist_index)->ListBusy(), 0);
    EXPECT_FALSE(x.OnClusterAddToWordlist);
    EXPECT_FALSE(x.OnClustersDoneFindPhrases);
  };
  bool grids_quiet = false;
  int32_t stats_busy = 0;
  EXPECT_THROW(ComputeClusters(*holder,
                               [&] {
                                 grids_quiet = GlobalBusyDontShowData();
                                 stats_busy = holder->StatsList().ListBusy();
                                 throw std::runtime_error("the disk is full");
                               }),
               std::runtime_error);
  EXPECT_TRUE(grids_quiet);
  EXPECT_EQ(stats_busy, 10);
  expect_finished();

  // Over all texts: with no cluster reaching the minimum the holder stays
  // an index.
  const struct {
    int32_t min_freq;
    bool found;
    TTextoriumList list_type;
  } cases[] = {{9, false, lt_wordlist_index}, {2, true, lt_wordlist}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.min_freq);
    settings::TWordlist_index_settings_rec is{};
    GetWordlistIndexSettings(&is);
    is.clusters_per_text = 0;
    is.cluster_settings.min_freq = c.min_freq;
    SetWordlistIndexSettings(&is);
    x.IndexSettings.clusters_per_text = 0;  // the open index's own setting
    LibraryProgress().ShowWhere(at_tool);
    EXPECT_EQ(ComputeClusters(*holder), c.found);
    EXPECT_EQ(holder->ListType(), c.list_type);
    expect_finished();
  }
}

// Phrase frames show their place among the clusters held, both where the
// clusters have up to three words and where longer ones need the tree.
TEST_F(HolderOperationsTest, PhraseFramesShowTheirPlaceAmongTheClusters) {
  BuildOneText("frequent", TextOfAFrequentWord());
  for (const int32_t max_size : {3, 4}) {
    SCOPED_TRACE(max_size);
    OpenNamed("frequent");
    ChooseClusters(2, max_size, 0, false);
    ProgressRecorder progress;
    ASSERT_TRUE(ComputeClusters(*holder));
    const size_t from = progress.PlaceOf(ProgressRecorder::kLong, u"phrase frames");
    ASSERT_LT(from, progress.events.size());
    // The clusters' places climb; the bars are cleared at the end.
    std::vector<int32_t> shown = progress.PercentsOf(ProgressRecorder::kThis, from);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), 0);
    shown.pop_back();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 99);
  }
}

// Clusters show the computation (recorded as the processing stage too),
// their node words, and the phrase frames as they are looked for.
TEST_F(HolderOperationsTest, ClustersShowTheirProgress) {
  OpenForClusters(false);
  ProgressRecorder progress;
  ASSERT_TRUE(ComputeClusters(*holder));
  const auto longs = progress.Of(ProgressRecorder::kLong);
  const auto computing = std::find(longs.begin(), longs.end(), u"computing clusters");
  ASSERT_NE(computing, longs.end());
  EXPECT_NE(std::find(computing, longs.end(), u"phrase frames"), longs.end());
  EXPECT_EQ(CurrentBugRec().stage, u"computing clusters");
  EXPECT_TRUE(progress.Saw(ProgressRecorder::kShort, u"CAT"));
}

// The rows of a cluster list as the test compares them: each row's word,
// figures and category, whether it is deleted, the row it is joined under
// and the rows joined under it, in their order.
struct RowSeen {
  std::u16string word, category;
  int32_t freq, n_texts;
  bool deleted;
  int32_t joined_to;
  std::vector<int32_t> joined;
  bool operator==(const RowSeen&) const = default;
};

std::vector<RowSeen> RowsSeen(const TQSWordList& l) {
  std::map<const TQSBaseListObject*, int32_t> row_of;
  for (int32_t i = 0; i < l.Count(); ++i) row_of[l.Get(i)] = i;
  auto row = [&](const TQSBaseListObject* e) { return e && row_of.count(e) ? row_of[e] : -1; };
  std::vector<RowSeen> out;
  for (int32_t i = 0; i < l.Count(); ++i) {
    const auto* e = static_cast<const TWordlistEntry*>(l.Get(i));
    RowSeen r{e->MainWordOnly(), e->GetCategory(), e->data.freq, e->data.n_texts, e->deleted, row(e->JoinedTo()), {}};
    for (const TQSBaseListObject* j : e->JoinedEntries()) r.joined.push_back(row(j));
    out.push_back(std::move(r));
  }
  return out;
}

// Clusters whose phrase frames overlap: a few words in a long mixed
// sequence over two texts, so that most clusters lie in more than one
// frame and a cluster of one repeated word lies twice in some frame of
// four words. The holder's rows and joins must be those made row by row:
// each cluster a row in the order reported, each frame a row after them,
// and each of its clusters joined under it in turn (ending under the last
// frame that holds it).
TEST_F(HolderOperationsTest, ClusterRowsAndFrameJoinsAsMadeRowByRow) {
  const char* const words[] = {"red", "fox", "ran", "far", "red"};
  std::string one, two;
  uint32_t seed = 12345;
  for (int i = 0; i < 1200; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string& text = i < 700 ? one : two;
    text += words[(seed >> 16) % 5];
    text += (seed >> 8) % 37 == 0 ? ". " : " ";
  }
  TSharedChosenFilesClass texts(false, nullptr, 0);
  ASSERT_TRUE(texts.ToolAddAFile(U16(Text("one.txt", one).string())));
  ASSERT_TRUE(texts.ToolAddAFile(U16(Text("two.txt", two).string())));
  {
    auto h = NewHolder();
    ASSERT_TRUE(h->StartAnIndexHandler(Base("mixed.tokens"), ifom_create));
    ASSERT_TRUE(h->IndexHandler()->LoadedTheFiles());
    int32_t converted = 0;
    ASSERT_TRUE(h->MakeWordlist(texts, 0, lt_wordlist_index, converted));
    ASSERT_TRUE(h->IndexHandler()->ProcessAfterWordHandling(2, {u"mixed"}));
  }
  // Clusters of three words take a shorter way to their frames than
  // longer ones: both are compared.
  for (const int32_t max_size : {3, 4}) {
    SCOPED_TRACE(max_size);
    // Opening an index puts its settings in the shared block: the cluster
    // settings come after both openings.
    holder = NewHolder();
    ASSERT_TRUE(holder->OpenAnIndexAndLoadWords(Base("mixed")).first);
    auto by_hand = NewHolder();
    ASSERT_TRUE(by_hand->OpenAnIndexAndLoadWords(Base("mixed")).first);
    ChooseClusters(3, max_size, 2, false);

    ASSERT_TRUE(ComputeClusters(*holder));

    // The same clusters, their rows made and joined one by one.
    auto& x = *dynamic_cast<TIndexHandler*>(by_hand->IndexHandler());
    x.ResetTheSettingsFromTextbuf();
    TPhraseFramesList frames;
    SetupTempWordlists(*by_hand, frames);
    TQSWordList& list = *by_hand->TempClusterWordList(0);
    auto add_row = [&](const std::u16string& text, int32_t freq, int32_t n_texts) {
      auto e = std::make_unique<TWordlistEntry>(&list, by_hand.get());
      e->data.freq = freq;
      e->data.n_texts = n_texts;
      e->data.word = by_hand->NewWordFromString(text);
      e->data.prefix = by_hand->NewWordFromString(u"");
      e->data.suffix = by_hand->NewWordFromString(u"");
      TWordlistEntry* raw = e.get();
      list.Add(std::move(e));
      return raw;
    };
    x.OnClusterAddToWordlist = [&](TIndexHandler& h, const TClusterAddInfo& c) {
      const auto [text, ok] = h.TypeRecArrayToString(c.word_info->neighbours);
      if (!ok || text.empty()) return;
      TWordlistEntry* e = add_row(text, c.word_info->freq, c.word_info->neighbour_n_files);
      e->SetCategoryString(U16(std::to_string(c.word_info->neighbours.size())));
      frames.AddANeighbourRec(e, *c.word_info);
    };
    ASSERT_TRUE(x.ComputeClusters());
    frames.min_freq = x.IndexSettings.cluster_settings.min_freq;
    std::map<const TQSBaseListObject*, int32_t> row_of;
    for (int32_t i = 0; i < list.Count(); ++i) row_of[list.Get(i)] = i;
    int32_t twice = 0;
    auto tree = frames.PhraseFrames([&](const TPhraseFrame_Rec& f) {
      const auto [text, ok] = x.TypeRecArrayToString(f.neighbour_pattern);
      if (!ok || text.empty()) return;
      add_row(text, f.frequency, 0);
      const int32_t head = list.Count() - 1;
      std::set<const TQSBaseListObject*> in_frame;
      for (const TQSBaseListObject* e : f.linked_WL_entries) {
        if (!in_frame.insert(e).second) ++twice;
        if (const auto it = row_of.find(e); it != row_of.end()) list.Join(head, it->second, false);
      }
    });
    tree->Traverse();

    const std::vector<RowSeen> got = RowsSeen(holder->WordList());
    const std::vector<RowSeen> want = RowsSeen(list);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "row " << i;
    EXPECT_EQ(holder->WordList().join_counter, list.join_counter);
    // The text does what it is meant to: many frames, clusters moved from
    // one frame to a later one, and a cluster twice in one frame.
    int32_t heads = 0, moved = 0;
    for (const RowSeen& r : want) heads += r.joined.empty() ? 0 : 1;
    for (const RowSeen& r : want) moved += r.joined_to >= 0 ? 1 : 0;
    EXPECT_GT(heads, 10);
    EXPECT_GT(list.join_counter, moved);
    if (max_size == 4) {
      EXPECT_GT(twice, 0);
    }
  }
}

TEST_F(HolderOperationsTest, MovingWindowFilesBesideTheIndex) {
  Open();
  settings::TMovingWindowSettingsRec ms{};
  ms.value12 = 1;
  SetMovingWindowSettings(&ms);
  holder->OpenedFilename = Base("c.tokens");
  EXPECT_EQ(MakeAndSaveMovingWindow(*holder, 5, 1).PlotFName, u"");
  EXPECT_FALSE(fs::exists(Path("c_moving_window.plotdata")));
  const TMovingWindowFNamesRec n = MakeAndSaveMovingWindow(*holder, 5, 2);
  EXPECT_EQ(n.TXTFName, Base("c_moving_window.txt"));
  EXPECT_EQ(n.PlotFName, Base("c_moving_window.plotdata"));
  EXPECT_EQ(FileBytes(Path("c_moving_window.plotdata")).size(), 104u);
  // A file that cannot be written gives no names.
  holder->OpenedFilename = Base("missing/c.tokens");
  EXPECT_EQ(MakeAndSaveMovingWindow(*holder, 5, 2).TXTFName, u"");
}

}  // namespace
}  // namespace qs
