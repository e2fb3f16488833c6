// Collocates of a vedivarance made with a lemma list: the lemma joining
// keeps the rows of each search word apart, and loses none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "lemmatix.h"
#include "tests/vedivarance/search_rig.h"
#include "vedivarance/Collocates.h"

namespace qs::test {
namespace {

class LemmaJoinedCollocates : public VedivaranceRig {
 protected:
  void SetUp() override {
    VedivaranceRig::SetUp();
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
  void TearDown() override {
    ClearOne(1, 0);
    VedivaranceRig::TearDown();
  }
  // (search word number, word) -> total of every collocate row.
  std::map<std::tuple<int32_t, std::u16string>, int32_t> Rows() {
    std::map<std::tuple<int32_t, std::u16string>, int32_t> out;
    TCollocateList& l = CollocateListOf(*holder);
    for (int32_t r = 0; r < l.Count(); ++r) {
      const TCollocateEntryRec32& d = l.CollocateData(r);
      out[{d.sw_number, d.wd}] += d.total;
    }
    return out;
  }
};

TEST_F(LemmaJoinedCollocates, ALemmaListJoinsWithinOneSearchWordAndLosesNoRow) {
  const std::string text =
      "the river ran past the mill. the rivers met near the harbour. "
      "the harbour was quiet that day. the river bend lay beyond the harbour.\n";
  const fs::path t = Text("t.txt", text);
  // Without a lemma list: the rows of each search word.
  ASSERT_TRUE(Run({t}, u"river/harbour"));
  const auto plain = Rows();
  ASSERT_FALSE(plain.empty());
  const int32_t the_river = plain.at({0, u"THE"});
  const int32_t the_harbour = plain.at({1, u"THE"});
  ASSERT_GT(the_river, 0);
  ASSERT_GT(the_harbour, 0);

  for (const char* lemmas : {"river -> rivers\n", "mill -> mills\n"}) {
    SCOPED_TRACE(lemmas);
    Text("lemmas.txt", lemmas);
    ASSERT_NE(LoadedOne(1, rt::Utf8ToUtf16((dir / "lemmas.txt").string()).c_str(), 0, nullptr, nullptr, nullptr,
                        nullptr, 0x0409, 0, 0),
              0);
    holder = std::make_unique<T_WholeHitlinerHolder>(nullptr, nullptr, nullptr, lt_vedivarance, false, true,
                                                     tags.get(), nullptr);
    ASSERT_TRUE(Run({t}, u"river/harbour"));
    const auto rows = Rows();
    // Each search word keeps its own rows, with the counts it had.
    EXPECT_EQ(rows.count({1, u"THE"}) ? rows.at({1, u"THE"}) : -1, the_harbour);
    EXPECT_EQ(rows.count({0, u"THE"}) ? rows.at({0, u"THE"}) : -1, the_river);
    // No count is lost: each search word's rows add up as before (a
    // variant's row may now stand under its headword).
    std::map<int32_t, int32_t> before, after;
    for (const auto& [key, total] : plain) before[std::get<0>(key)] += total;
    for (const auto& [key, total] : rows) after[std::get<0>(key)] += total;
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace qs::test
