// Merging one vedivarance into another: lines of a shared text, search words
// renumbered, the summed settings, the note, the emptied other holder, and
// the merges refused.
#include <gtest/gtest.h>

#include "search_rig.h"
#include "tests/support/shared_block_environment.h"
#include "vedivarance/VedivaranceMerge.h"

namespace qs::test {
namespace {

// Registered while statics are initialised, so it is in place before the tests run. GoogleTest
// owns the environment and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SharedBlockEnvironment("vm"));

// Runs two searches one after the other and merges their holders: `other` keeps the first result
// while `holder` takes the second.
class VedivaranceMerge : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
    // With this on, a run yields lines without the derived lists. The setting outlives the
    // fixture, so TearDown puts it back to 0.
    SetFastMinimalProcessing(1, 1);
  }
  void TearDown() override {
    // Released here because a member would otherwise live until the fixture's destructor, after
    // the rig has been torn down.
    other.reset();
    SetFastMinimalProcessing(1, 0);
    VedivaranceRig::TearDown();
  }
  std::unique_ptr<T_WholeHitlinerHolder> other;
};

TEST_F(VedivaranceMerge, SharedTextsSearchWordsSettingsAndNotes) {
  const fs::path a = Text("a.txt", "alpha cat"), shared = Text("shared.txt", "shared cat dog"),
                 b = Text("b.txt", "beta dog");
  // The word order is reversed on purpose: here dog is 0 and cat is 1, while the receiving holder
  // has cat as 0, so unchanged numbers would point at the wrong word.
  ASSERT_TRUE(Run({b, shared}, u"dog/cat"));
  other = std::move(holder);
  ASSERT_EQ(other->VedivaranceList().Count(), 3);
  other->fSettings.RunningWordsSearched = 7;
  other->fSettings.MergedSummedValue = 2;
  ASSERT_TRUE(Run({a, shared}, u"cat"));
  ASSERT_EQ(List().Count(), 2);
  holder->fSettings.RunningWordsSearched = 100;
  holder->fSettings.MergedSummedValue = 10;

  ASSERT_TRUE(holder->MergeWith(*other, u"other.cnc"));
  EXPECT_EQ(other->VedivaranceList().Count(), 0);
  // 2 + 3 lines: the cat hit in the shared text was found by both runs and is kept twice.
  ASSERT_EQ(List().Count(), 5);
  EXPECT_EQ(holder->SearchWords().TypedInWordsAsStringlist(),
            (std::vector<std::u16string>{u"cat", u"dog", u"cat"}));
  // Every line finds its own text and its search word in the merged lists.
  THitlinerFilenamelist& files = holder->TextFilesWithSearchWord();
  EXPECT_EQ(files.Count(), 3);
  int32_t shared_lines = 0;
  int32_t shared_number = 0;
  for (int32_t r = 0; r < List().Count(); ++r) {
    const THitlinerEntryRec& d = Line(r);
    const std::u16string text = LineText(r);
    const std::u16string name = files.GetAFullFilename(FileIndexOfNumber(d.base.filename_num_original), true);
    // Each text holds a word of its own, so the line's text tells its file without using the
    // number under test.
    const fs::path expected = text.find(u"alpha") != std::u16string::npos    ? a
                              : text.find(u"shared") != std::u16string::npos ? shared
                                                                             : b;
    EXPECT_EQ(name, rt::Utf8ToUtf16(expected.string())) << rt::Utf16ToUtf8(text);
    if (expected == shared) {
      ++shared_lines;
      // 0 means no shared line seen yet; the first one sets the number that the others must match.
      if (shared_number == 0) shared_number = d.base.filename_num_original;
      EXPECT_EQ(d.base.filename_num_original, shared_number);
    }
    // The merged words are cat, dog, cat, yet incoming cat lines take 0, the first match, not 2.
    EXPECT_EQ(d.base.sw_number, HitText(r) == u"cat" ? 0 : 1) << rt::Utf16ToUtf8(text);
  }
  EXPECT_EQ(shared_lines, 3);
  EXPECT_EQ(files.GetAnEntryRec(FileIndexOfNumber(shared_number), true).other_data.hits_this_file, 3);
  EXPECT_EQ(int32_t{holder->fSettings.RunningWordsSearched}, 107);
  EXPECT_EQ(int32_t{holder->fSettings.MergedSummedValue}, 12);
  EXPECT_EQ(int32_t{holder->fSettings.MergedLineCount}, 5);
  bool named = false;
  for (const std::u16string& n : holder->MainNotes())
    if (n.find(u"other.cnc") != std::u16string::npos) named = true;
  EXPECT_TRUE(named);
}

TEST_F(VedivaranceMerge, ItselfOrAnotherKindOfHolderIsRefused) {
  ASSERT_TRUE(Run({Text("a.txt", "alpha cat")}, u"cat"));
  // A copy, so it can show that neither refused merge added a note.
  const auto notes = holder->MainNotes();
  EXPECT_FALSE(holder->MergeWith(*holder, u"self.cnc"));
  settings::TTextsett_rec32 ts{};
  TTextoriumholder plain(nullptr, nullptr, nullptr, ts, false, false, nullptr, nullptr);
  EXPECT_FALSE(holder->MergeWith(plain, u"plain.lst"));
  EXPECT_EQ(List().Count(), 1);
  EXPECT_EQ(holder->MainNotes(), notes);
  EXPECT_EQ(holder->SearchWords().Count(), 1);
}

TEST(ConcEntryMergeRecList, IndexOfNFindsTheFirstOfANumber) {
  TConcEntryMergeRecList l;
  l.Add({5, u"a", u"x"});
  l.Add({9, u"b", u"y"});
  l.Add({5, u"c", u"z"});
  // 5 is stored at rows 0 and 2; the lower row wins.
  EXPECT_EQ(l.IndexOfN(5), 0);
  EXPECT_EQ(l.IndexOfN(9), 1);
  EXPECT_EQ(l.IndexOfN(6), -1);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.IndexOfN(5), -1);
}

}  // namespace
}  // namespace qs::test
