// The holder's cluster and moving-window operations on an opened index.
#include <string>
#include <vector>

#include "cats_index_fixture.h"
#include "indexes/HolderIndexOperations.h"
#include "results/StatsList.h"
#include "tests/support/shared_block_environment.h"
#include "wordlists/WordList.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("ih"));

class HolderOperationsTest : public CatsIndexTest {
 protected:
  TIndexHandler& OpenForClusters(bool per_text) {
    settings::TWordlist_index_settings_rec is{};
    GetWordlistIndexSettings(&is);
    is.cluster_settings.min_size = 2;
    is.cluster_settings.max_size = 3;
    is.cluster_settings.min_freq = 2;
    is.cluster_settings.min_texts = 1;
    is.cluster_settings.max_working_percentage = 100;
    is.cluster_settings.no_phrase_frames = 0;
    is.relation_settings.stop_at = 2;
    is.clusters_per_text = per_text;
    SetWordlistIndexSettings(&is);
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
