// The moving window computed from an index's token file.
#include <algorithm>

#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
#include "indexes/MovingWindow.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"

namespace qs {

namespace {

// Token records in text order, read in blocks.
class TTokenReader {
 public:
  // The record count is taken once here, so records added to the stream later are not seen by this
  // reader.
  explicit TTokenReader(TTokenFileStream& s) : s_(s), n_(s.RecordsNow()) {}
  int64_t Count() const { return n_; }
  // Serves record i from a block of up to 4096 records and, when i lies outside it, loads a new
  // block that starts at i itself. A forward walk so reads once per 4096 records, while a step
  // back before the block loads it again. False means that i is at or past the end, or that a read
  // failed.
  bool Get(int64_t i, TTokensFileRec& out) {
    if (i < first_ || i >= first_ + static_cast<int64_t>(buf_.size())) {
      const int64_t want = std::min<int64_t>(kBlock, n_ - i);
      if (want <= 0) return false;
      buf_.resize(static_cast<size_t>(want));
      first_ = i;
      // With equal counts the block is read in one go as raw bytes, which relies on record i lying
      // at the header size plus i record sizes. Otherwise it is put together from pieces of at
      // most kMaxTokensInOneRead records.
      if (s_.RecordsNow() == s_.TokenEntries()) {
        if (!s_.ReadAt(kIndexHeaderBytes + i * kTokenRecBytes, buf_.data(), static_cast<size_t>(want) * kTokenRecBytes))
          return Fail();
      } else {
        TTokensFileRecArray part;
        for (int64_t k = 0; k < want; k += kMaxTokensInOneRead) {
          const int32_t m = static_cast<int32_t>(std::min<int64_t>(kMaxTokensInOneRead, want - k));
          if (!s_.ReadSeveralTextOrderRecs(i + k, m, part)) return Fail();
          std::copy(part, part + m, buf_.begin() + k);
        }
      }
    }
    out = buf_[static_cast<size_t>(i - first_)];
    return true;
  }

 private:
  bool Fail() {
    // An empty block makes the next Get read afresh instead of serving records that were only
    // partly filled.
    buf_.clear();
    first_ = -1;
    return false;
  }
  static constexpr int64_t kBlock = 4096;
  TTokenFileStream& s_;
  int64_t n_;
  int64_t first_ = -1;
  std::vector<TTokensFileRec> buf_;
};

}  // namespace

// Cuts the token sequence into windows of w tokens, once per run, each run starting a little
// further on. Null is returned for bad arguments or an unreadable token file; a stop request ends
// the walk but still returns what has been gathered.
std::unique_ptr<TMovingWindow> TIndexHandler::ComputeMovingWindow(int32_t w, int32_t runs,
                                                                  const std::vector<std::u16string>& grammar_words) {
  if (w < 1 || runs < 1) {
    rt::Fail(u"the moving window needs a window size and a number of runs of at least 1");
    return nullptr;
  }
  TTokenFileStream* tokens = TokenStream();
  if (!tokens || !tokens->IsOpen()) {
    rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
    return nullptr;
  }
  // Every type is needed for the words of the report.
  if (IndexSettings.index_min_freq > 1 && fIndexMode == ifom_read) {
    // The setting stays at 1 after this call.
    IndexSettings.index_min_freq = 1;
    if (!ReadAllTypes(ifom_read)) {
      rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TypeOrderFilename}));
      return std::make_unique<TMovingWindow>(w, runs, nullptr);
    }
  }
  // The function holds a pointer to this handler, so it may be called only while the handler
  // lives.
  auto mw = std::make_unique<TMovingWindow>(w, runs, [this](uint32_t t) {
    const void* p = WordFromWordType(t);
    return p ? WidestringFromPointer(p) : std::u16string();
  });
  settings::TMovingWindowSettingsRec ms{};
  GetMovingWindowSettings(&ms);
  const int32_t min_freq = ms.value12;
  const uint32_t lcid = IndexSettings.text_settings.lang.lcid;

  // Section starts by text, each text's starts in byte order.
  const auto& starts = fMarkupSectionStarts.Items();
  // Indices are sorted instead of the starts, so that section_of can hand back a position in the
  // unchanged list. The stable sort keeps two starts at the same byte in list order, and the later
  // one then wins.
  std::vector<size_t> order(starts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return starts[a].text_number != starts[b].text_number ? starts[a].text_number < starts[b].text_number
                                                          : starts[a].byte_position < starts[b].byte_position;
  });
  // The section a token lies in (index into `starts`), or -1.
  auto section_of = [&](const TTokensFileRec& r) -> int64_t {
    // The first two searches narrow the order to the token's text, the third finds the last start
    // at or before the token. With starts at bytes 0, 500 and 900, a token at 620 belongs to 500;
    // one lying before the first start of its text gets -1.
    auto lo = std::lower_bound(order.begin(), order.end(), r.file_number,
                               [&](size_t i, int32_t t) { return starts[i].text_number < t; });
    auto hi = std::upper_bound(lo, order.end(), r.file_number,
                               [&](int32_t t, size_t i) { return t < starts[i].text_number; });
    auto g = std::upper_bound(lo, hi, r.file_byte_position,
                              [&](int32_t pos, size_t i) { return pos < starts[i].byte_position; });
    return g == lo ? -1 : static_cast<int64_t>(*(g - 1));
  };

  TTokenReader reader(*tokens);
  const int64_t n = reader.Count();
  TTokensFileRec rec{};
  // Grammar types: the first occurrence of each grammar word in the tokens.
  std::vector<std::u16string> wanted;
  // Upper-cased with the same locale as the words of the types below, or the binary search would
  // miss them.
  for (const std::u16string& g : grammar_words) wanted.push_back(rt::UpperCased(lcid, g));
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<uint32_t> grammar;
  if (!wanted.empty()) {
    std::vector<bool> seen_type;
    size_t found = 0;
    for (int64_t t = 0; t < n && found < wanted.size(); ++t) {
      if (!reader.Get(t, rec)) {
        rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
        return nullptr;
      }
      const uint32_t type = rec.word_type_number & kTypeNumberMask;
      if (type >= seen_type.size()) seen_type.resize(type + 1, false);
      // Each type is looked up and upper-cased at its first token only, which matters because a
      // common type comes back thousands of times.
      if (seen_type[type]) continue;
      seen_type[type] = true;
      const void* p = WordFromWordType(type);
      if (p && std::binary_search(wanted.begin(), wanted.end(), rt::UpperCased(lcid, WidestringFromPointer(p)))) {
        grammar.push_back(type);
        ++found;
      }
    }
    std::sort(grammar.begin(), grammar.end());
  }

  mw->SetTotalTokens(static_cast<int32_t>(n));
  // Joins the lower-cased words of tokens a to e, both included. It shares the reader with the
  // main walk, so a call may move the reader's block back and make the walk load its own again.
  auto words = [&](int64_t a, int64_t e) {
    std::u16string out;
    TTokensFileRec r{};
    for (int64_t i = std::max<int64_t>(a, 0); i <= e; ++i) {
      if (!reader.Get(i, r)) break;
      if (!out.empty()) out += u' ';
      const void* p = WordFromWordType(r.word_type_number);
      if (p) out += LowerCasedText(WidestringFromPointer(p));
    }
    return out;
  };
  // Finishes a window. The two filters run before the overlap is computed, so a change of order
  // would change what is compared. The excerpts at either end take up to 11 tokens, since both
  // bounds are included.
  auto close = [&](int32_t run, int64_t a, int64_t e, bool last, const std::u16string& sections) {
    mw->FilterLowFreqItems(min_freq, run);
    mw->FilterGrammarItems(run, grammar);
    mw->ComputeOverlapCoefficientWithPrevious(run, last);
    mw->DeclareWindowEndInfo(run, static_cast<int32_t>(e), sections, words(a, std::min(a + 10, e)),
                             words(std::max<int64_t>(0, e - 10), e));
  };
  for (int32_t j = 0; j < runs; ++j) {
    std::u16string sections;
    int64_t last_section = -1;
    int32_t k = 0;
    // Staggers the runs: with w = 1000 and 4 runs they start at tokens 0, 250, 500 and 750. The
    // division drops the remainder, so w = 10 with 4 runs gives 0, 2, 4 and 6.
    int64_t start = int64_t{j} * (w / runs);
    // A run that would start past the end gets no window and no mean.
    if (start >= n) continue;
    mw->AddANewWindow(static_cast<int32_t>(start), j);
    for (int64_t t = start; t < n; ++t) {
      if (rt::StopState()) break;
      rt::MaybeYield();
      if (!reader.Get(t, rec)) {
        rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
        return nullptr;
      }
      if (!starts.empty()) {
        const int64_t g = section_of(rec);
        if (g >= 0 && g != last_section) {
          // The first run starts at token 0 and passes every section, so the later runs need not
          // report them again.
          if (j == 0) mw->TryToAddSection(starts[static_cast<size_t>(g)].text, static_cast<int32_t>(t));
          if (!sections.empty()) sections += u'-';
          sections += starts[static_cast<size_t>(g)].text;
          last_section = g;
        }
      }
      mw->AddANumber(rec.word_type_number & kTypeNumberMask, j);
      if (++k == w) {
        // A window completed by the run's last token is its last window: no
        // empty window follows it (an empty window is not a window, and its
        // overlap of 0 would count in the run's mean and SD).
        const bool last = t == n - 1;
        close(j, start, t, last, sections);
        if (last) {
          k = 0;
          break;
        }
        start = t + 1;
        mw->AddANewWindow(static_cast<int32_t>(start), j);
        sections.clear();
        // Forgetting the section makes the next window name the one it opens in, even when that
        // section began earlier.
        last_section = -1;
        k = 0;
      }
    }
    // Tokens left over form a shorter last window: with w = 1000 and 2500 tokens, run 0 ends with
    // tokens 2000 to 2499.
    if (k > 0) close(j, start, n - 1, true, sections);
    mw->ComputeMeanAndSD(j);
  }
  mw->ComputeTTest();
  return mw;
}

}  // namespace qs
