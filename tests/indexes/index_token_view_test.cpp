// The token records of an index read into columns on several threads, one
// range of records each: the columns and each type's places are those a
// reading of the records one after another gives, and a chain that leaves
// a type's places (within a range or where two ranges meet) is found.
#include <cstring>
#include <string>
#include <vector>

#include "index_test_support.h"
#include "indexes/IndexTokenView.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shared_block_environment.h"

namespace qs {
namespace {

using namespace qs::test;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::SharedBlockEnvironment("tv"));

// Records a range is read in blocks of (8 MiB of records).
constexpr int64_t kBlock = (int64_t{8} << 20) / kTokenRecBytes;

class IndexTokenViewTest : public IndexTest {
 protected:
  // n running words of 40 types in two texts; the first text ends at n / 2.
  void Build(int32_t n) {
    auto h = NewHolder();
    h->SetUnicode(false);
    TIndexHandler x(h.get(), &h->StatsList(), Base("big"), ifom_create);
    ASSERT_TRUE(x.LoadedTheFiles());
    ASSERT_TRUE(x.ReadyToStartComputing());
    std::vector<std::string> words;
    for (int i = 0; i < 40; ++i) words.push_back("w" + std::to_string(i));
    int32_t running = 0, window = 0;
    x.SetRunningWordsAtFileStart(0);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t text = i < n / 2 ? 1 : 2;
      if (i == n / 2) {
        ASSERT_TRUE(x.MakeLastEntryEOT());
        x.SetRunningWordsAtFileStart(running);
      }
      // Common and rare types mixed, so that some types lie in one range only.
      const std::string& w = words[static_cast<size_t>((i % 7 == 0) ? 30 + (i / 100000) % 10 : (i * 7 + i / 13) % 30)];
      x.HandleAWord(window, w.c_str(), nullptr, 0xFFFF, static_cast<int32_t>(w.size()), 0, text,
                    int64_t{3} * (text == 1 ? i : i - n / 2), ++running, 0, 0);
    }
    ASSERT_TRUE(x.MakeLastEntryEOT());
    ASSERT_TRUE(x.ProcessAfterWordHandling(2, {}));
  }
};

TEST_F(IndexTokenViewTest, RangesReadOnThreadsGiveWhatOneReadingGives) {
  ScopedEnv env;
  env.Set("CORPUS_THREADS", "3");  // ranges from records 0, kBlock and 2 kBlock
  Build(static_cast<int32_t>(3 * kBlock + 1000));
  if (HasFailure()) return;
  TTokenFileStream s(nullptr, Base("big.tokens"), TIndexFileStream::OpenMode::kReadWrite);
  const int32_t n = s.ReadNEntries();
  ASSERT_GT(n, 3 * kBlock);
  s.SetTokenEntries(n);
  std::vector<TTokensFileRec> recs(static_cast<size_t>(n));
  ASSERT_TRUE(s.ReadAt(kIndexHeaderBytes, recs.data(), recs.size() * kTokenRecBytes));

  // Chains broken: type A inside the second range, type B at the last of
  // its places before the third range (the break lies where they meet).
  auto type_at = [&](int64_t p) { return recs[static_cast<size_t>(p)].word_type_number & kTypeNumberMask; };
  const int64_t inside = kBlock + 500;
  const uint32_t type_a = type_at(inside);
  int64_t last_before = 2 * kBlock - 1;
  while (type_at(last_before) == type_a) --last_before;
  const uint32_t type_b = type_at(last_before);
  ASSERT_TRUE(s.UpdateNextKnownToken(inside, static_cast<int32_t>(inside)));
  ASSERT_TRUE(s.UpdateNextKnownToken(last_before, static_cast<int32_t>(last_before)));
  ASSERT_TRUE(s.ReadAt(kIndexHeaderBytes, recs.data(), recs.size() * kTokenRecBytes));

  // What one reading, record after record, gives.
  const uint32_t group = 36;  // types from 36 are not grouped
  std::vector<std::vector<int32_t>> places(group);
  std::vector<int32_t> leads_to(group, -1);
  std::vector<bool> broken(group, false);
  for (int32_t p = 0; p < n; ++p) {
    const uint32_t t = type_at(p);
    if (t >= group) continue;
    if (!places[t].empty() && leads_to[t] != p) broken[t] = true;
    places[t].push_back(p);
    leads_to[t] = recs[static_cast<size_t>(p)].next_known_token;
  }
  ASSERT_TRUE(broken[type_a]);
  ASSERT_TRUE(broken[type_b]);

  TIndexTokenView view;
  ASSERT_TRUE(view.Load(s, true, group));
  ASSERT_EQ(view.Count(), n);
  for (int32_t p = 0; p < n; ++p) {
    const TTokensFileRec& r = recs[static_cast<size_t>(p)];
    ASSERT_EQ(view.Types()[p], r.word_type_number) << p;
    ASSERT_EQ(view.Texts()[p], r.file_number) << p;
    ASSERT_EQ(view.BytePositions()[p], r.file_byte_position) << p;
  }
  int32_t whole = 0;
  for (uint32_t t = 0; t < group; ++t) {
    const auto freq = static_cast<int32_t>(places[t].size());
    const int32_t first = places[t].empty() ? -1 : places[t][0];
    int32_t got_n = -1;
    const int32_t* got = view.PlacesOf(t, first, freq, got_n);
    if (broken[t] || places[t].empty()) {
      EXPECT_EQ(got, nullptr) << "type " << t;
      continue;
    }
    ++whole;
    ASSERT_NE(got, nullptr) << "type " << t;
    EXPECT_EQ(std::vector<int32_t>(got, got + got_n), places[t]) << "type " << t;
    // A first place or frequency other than the file's is not taken.
    EXPECT_EQ(view.PlacesOf(t, first, freq + 1, got_n), nullptr);
    EXPECT_EQ(view.PlacesOf(t, first + 1, freq, got_n), nullptr);
  }
  EXPECT_GT(whole, 30);
}

}  // namespace
}  // namespace qs
