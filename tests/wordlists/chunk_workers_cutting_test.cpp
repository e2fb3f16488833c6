// A chunk cut on a worker thread against the plain token-by-token cutter:
// the same cuts in the same places with the same fields, and one local
// spelling number per distinct spelling as the worker shaped it ("#" for a
// number, a "+" for a cut long word), over real text of this machine and
// over chunks made to reach the cutter's 64-kind blocks, long spellings that
// agree in their first 16 bytes, and a job whose spelling table must grow
// past the size its last chunk set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "wordlists/WordlistChunkWorkers.h"
#include "wordlists/WordlistTree.h"
#include "word_tree_test_rig.h"

namespace qs {
namespace {

constexpr size_t kPad = 32;

// Text with its kinds.
using Text = test::Chunk;

// Cuts t on a worker with the given rules, in a job of `workers` (recycled
// jobs keep what their last chunk left).
std::unique_ptr<TChunkJob> CutOnWorker(TChunkWorkers& workers, const Text& t, const TCutRules& rules) {
  std::unique_ptr<TChunkJob> job = workers.FreeJob();
  job->unicode_in = job->unicode_out = true;
  job->has_kinds = true;
  job->len = static_cast<int32_t>(t.text.size());
  job->rules = rules;
  job->word_characters.wanted = false;
  job->text_w.assign(t.text.begin(), t.text.end());
  job->text_w.resize(t.text.size() + kPad, u'\0');
  job->kinds.assign(t.kinds.begin(), t.kinds.end());
  job->kinds.resize(t.kinds.size() + kPad, 0);
  job->text_in = job->text_w.data();
  job->kinds_in = job->kinds.data();
  workers.Submit(std::move(job));
  while (!workers.WaitFront()) {
  }
  std::unique_ptr<TChunkJob> done = workers.PopFront();
  if (done->error) std::rethrow_exception(done->error);
  return done;
}

// The worker's cuts and spelling numbers against NextCut over the same
// chunk, with the tokens shaped by the same rules.
void ExpectCutsAsNextCut(const TChunkJob& job, const Text& t, const TCutRules& r) {
  std::u16string buf = t.text;
  buf.resize(t.text.size() + kPad, u'\0');
  std::vector<uint16_t> kinds = t.kinds;
  kinds.resize(t.kinds.size() + kPad, 0);
  const auto len = static_cast<int32_t>(t.text.size());
  const char16_t* cut_text = static_cast<const char16_t*>(job.cut_text);
  std::map<std::u16string, int32_t> local_of;
  std::vector<bool> seen(job.keys.size(), false);
  size_t k = 0, extras = 0;
  int32_t i = 0;
  TCutToken<char16_t> c;
  while (NextCut(buf.data(), kinds.data(), len, &i, c)) {
    ASSERT_LT(k, job.cuts.size());
    const TCutRecord& rec = job.cuts[k];
    SCOPED_TRACE(testing::Message() << "cut " << k << " at " << rec.at);
    EXPECT_EQ(rec.at, c.word != nullptr ? static_cast<int32_t>(c.word - buf.data()) : -1);
    EXPECT_EQ(rec.taken, c.taken);
    EXPECT_EQ(rec.tag_number, c.tag_number);
    EXPECT_EQ(rec.MarkerSlot(), c.marker_slot);
    EXPECT_EQ(rec.Flags(), c.flags);
    EXPECT_EQ(rec.Number(), c.number);
    EXPECT_EQ(rec.HasExtras(), c.blanked != 0 || c.kept != 0);
    if (rec.HasExtras()) {
      ASSERT_LT(extras, job.extras.size());
      EXPECT_EQ(job.extras[extras].blanked, c.blanked);
      EXPECT_EQ(job.extras[extras].kept, c.kept);
      ++extras;
    }
    bool looked_up = false;
    if (c.word != nullptr && c.kept == 0) {
      int32_t w_len, live;
      UnblankToken(buf.data(), kinds.data(), c, &w_len, &live);
      RewriteToken(c.word, c.number && !r.numbers_included, w_len, r.max_len, r.exact_word_length, &live);
      if (w_len >= r.min_len) {
        looked_up = true;
        const std::u16string spelling(c.word, static_cast<size_t>(std::max(std::min(w_len, live), 0)));
        ASSERT_GE(rec.local, 0);
        ASSERT_LT(static_cast<size_t>(rec.local), job.keys.size());
        // The worker's text holds the same shaped spelling where it cut it.
        EXPECT_EQ(std::u16string(cut_text + rec.at, spelling.size()), spelling);
        const auto [it, added] = local_of.emplace(spelling, rec.local);
        EXPECT_EQ(it->second, rec.local) << "one spelling, two numbers";
        if (added) {
          EXPECT_FALSE(seen[static_cast<size_t>(rec.local)]) << "two spellings, one number";
          seen[static_cast<size_t>(rec.local)] = true;
        }
      }
    }
    if (!looked_up) {
      EXPECT_EQ(rec.local, -1);
    }
    ++k;
  }
  EXPECT_EQ(k, job.cuts.size());
  EXPECT_EQ(extras, job.extras.size());
  EXPECT_EQ(local_of.size(), job.keys.size());
}

// Up to `most` characters of the machine's own documentation, read as
// Latin-1 (each byte one character).
Text RealText(size_t most) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it("/usr/share/doc", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename() == "copyright") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::u16string s;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    for (char ch; s.size() < most && in.get(ch);) s.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    if (s.size() >= most) break;
  }
  Text t;
  t.Words(s);
  return t;
}

// Words, markers and tags that begin, end or run over the edges of the
// 64-kind blocks; spellings that agree in their first 16 bytes (8 units)
// and differ after them or in length; numbers; words longer than the
// length limit.
Text EdgeText() {
  Text t;
  for (int shift = 0; shift < 70; ++shift) {
    t.Same(static_cast<size_t>(shift % 7), rt::C1_DEFINED | rt::C1_SPACE, u' ');
    t.Words(u"internationalisation ").Words(u"internationalisatiom ").Words(u"internat ").Words(u"internati ");
    t.Words(u"abcdefgh ").Words(u"abcdefghi ").Words(u"abcdefg ");
    t.Words(u"x1 ").Words(u"7 ").Words(u"2026 ");
    t.Same(static_cast<size_t>(50 + shift), rt::C1_DEFINED | rt::C1_ALPHA | rt::C1_UPPER, u'L').Words(u" ");
    t.Same(static_cast<size_t>(50 + shift), rt::C1_DEFINED | rt::C1_ALPHA | rt::C1_UPPER, u'L').Words(u"M ");
    t.Words(u"al");
    t.Same(1, static_cast<uint16_t>(0x8800 + 14 + shift % 5), u'<').Same(static_cast<size_t>(shift % 3), 0x8800, u'x');
    t.Words(u"pha be");
    t.Same(3, 0x0800, u'i').Words(u"ta ");
    t.Same(3, static_cast<uint16_t>(0x0801 + shift % 2), u'N').Words(u"gamma, ");
  }
  return t;
}

TEST(ChunkWorkersCutting, CutsAsNextCut) {
  TCutRules numbers_replaced;
  numbers_replaced.numbers_included = false;
  TCutRules exact_and_long;  // spellings of 255 units and more
  exact_and_long.exact_word_length = true;
  exact_and_long.max_len = 100000;
  exact_and_long.min_len = 2;
  const Text real = RealText(size_t{1} << 20);
  const Text edges = EdgeText();
  Text long_words;
  for (int k = 0; k < 40; ++k) {
    long_words.Same(300, rt::C1_DEFINED | rt::C1_ALPHA, u'a').Words(k % 2 ? u"b " : u"c ");
    long_words.Same(static_cast<size_t>(254 + k % 3), rt::C1_DEFINED | rt::C1_ALPHA, u'a').Words(u" ");
  }
  TChunkWorkers workers(2, 3);
  for (const TCutRules& rules : {TCutRules{}, numbers_replaced, exact_and_long}) {
    for (const Text* t : std::initializer_list<const Text*>{&real, &edges, &long_words}) {
      SCOPED_TRACE(testing::Message() << "text " << (t == &real ? "real" : t == &edges ? "edges" : "long")
                                      << ", numbers " << rules.numbers_included << ", max " << rules.max_len);
      if (t->text.empty()) continue;  // no documentation on this machine
      std::unique_ptr<TChunkJob> job = CutOnWorker(workers, *t, rules);
      ExpectCutsAsNextCut(*job, *t, rules);
      workers.Recycle(std::move(job));
    }
  }
}

// A job that cut a chunk of few spellings cuts one of many next: its table,
// sized by the first, grows while the spellings are numbered.
TEST(ChunkWorkersCutting, TableGrowsPastTheLastChunk) {
  Text few;
  for (int k = 0; k < 2000; ++k) few.Words(k % 3 ? u"the cat " : u"sat ");
  Text many;
  for (int k = 0; k < 60000; ++k) {
    std::u16string w;
    for (int v = k + 1; v > 0; v /= 26) w.push_back(static_cast<char16_t>(u'a' + v % 26));
    many.Words(w + u" " + (k % 5 == 0 ? u"the " : u""));
  }
  TChunkWorkers workers(1, 1);
  for (const Text* t : std::initializer_list<const Text*>{&few, &many, &few}) {
    std::unique_ptr<TChunkJob> job = CutOnWorker(workers, *t, TCutRules{});
    ExpectCutsAsNextCut(*job, *t, TCutRules{});
    workers.Recycle(std::move(job));
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace
}  // namespace qs
