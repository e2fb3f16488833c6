// Parsing and matching of one search-word item; see SearchPattern.h.
#include "search/SearchPattern.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <mutex>

#include "platform/char_kinds.h"
#include "platform/locale.h"
#include "platform/process_state.h"

namespace qs {
namespace {

// Turns one typed search item into a small automaton and finds the longest match from a given text
// position. SplitSearchItems cuts the typed line into items, and ParseSearchItem reads each one
// into tokens of elements, emits their states and derives the shortcuts that reject starts early.
// LongestMatchAt compares the literal prefix directly, then walks the remaining states as a set,
// one text character at a time. Literals are folded at parse time through FoldTable, so the text
// must be matched with the table of the same locale. TDeadPairs carries fruitless (position,
// state) pairs from one search to the next within a shared byte budget.
bool IsTypedSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

std::u16string_view Trimmed(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsTypedSpace(s[a])) ++a;
  while (b > a && IsTypedSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The position must not lie past the end of s, since substr throws there. Near the end substr
// returns a shorter piece, so a symbol that is cut off compares unequal.
bool At(std::u16string_view s, size_t i, std::u16string_view what) {
  return !what.empty() && s.substr(i, what.size()) == what;
}

enum class TElem : uint8_t { kLit, kTagLit, kStar, kAny, kNum, kTagOn, kTagOff };
struct TElement {
  TElem e;
  char16_t ch;
};

bool WordLike(const TElement& x) {
  switch (x.e) {
    case TElem::kStar:
    case TElem::kAny:
    case TElem::kNum: return true;
    case TElem::kLit: return IsWordKind(rt::CharKindW(x.ch));
    default: return false;
  }
}

// Appends the states of one element; `self_loop_word` marks a token "*" alone.
void AddStates(std::vector<TPatState>& st, const TElement& x, bool case_sensitive, const char16_t* fold) {
  const int32_t s = static_cast<int32_t>(st.size());
  switch (x.e) {
    case TElem::kLit:
      st.push_back({case_sensitive ? TPatOp::kLitCase : TPatOp::kLit, case_sensitive ? x.ch : fold[x.ch], s + 1, -1});
      break;
    case TElem::kTagLit: st.push_back({TPatOp::kTagLit, fold[x.ch], s + 1, -1}); break;
    case TElem::kStar: st.push_back({TPatOp::kWord, 0, s, s + 1}); break;
    case TElem::kAny: st.push_back({TPatOp::kWord, 0, s + 1, -1}); break;
    case TElem::kTagOn: st.push_back({TPatOp::kTagOn, kTagOnChar, s + 1, -1}); break;
    case TElem::kTagOff: st.push_back({TPatOp::kTagOff, kTagOffChar, s + 1, -1}); break;
    // For "1,234" the first digit goes to s + 1, which loops on digits and through its alt also
    // offers the separator state and the exit s + 4. The comma leads to s + 3, which has no alt,
    // so a digit must follow before the number can end again.
    case TElem::kNum:
      // digit, then digits or a separator followed by a digit
      st.push_back({TPatOp::kDigit, 0, s + 1, -1});
      st.push_back({TPatOp::kDigit, 0, s + 1, s + 2});
      st.push_back({TPatOp::kNumSep, 0, s + 3, s + 4});
      st.push_back({TPatOp::kDigit, 0, s + 1, -1});
      break;
  }
}

}  // namespace

// The lock covers lookup and building only. Callers read the table without it, which works because
// a table is not changed after it is built and its heap buffer stays put when the map grows.
const char16_t* FoldTable(uint32_t lcid) {
  static std::mutex mu;
  static std::map<uint32_t, std::unique_ptr<std::u16string>> tables;
  std::lock_guard<std::mutex> lock(mu);
  auto& t = tables[lcid];
  if (!t) {
    t = std::make_unique<std::u16string>(65536, u'\0');
    for (uint32_t c = 0; c < 65536; ++c) (*t)[c] = static_cast<char16_t>(c);
    rt::UpperCaseInPlace(lcid, t->data(), t->size());
    for (uint32_t c = 0xD800; c < 0xE000; ++c) (*t)[c] = static_cast<char16_t>(c);
  }
  return t->data();
}

std::vector<std::u16string> SplitSearchItems(std::u16string_view typed, std::u16string_view tag_on,
                                             std::u16string_view tag_off) {
  if (tag_on.empty()) tag_on = u"<";
  if (tag_off.empty()) tag_off = u">";
  std::vector<std::u16string> parts;
  size_t start = 0, i = 0;
  auto cut = [&](size_t end) {
    // Blank parts vanish here, so "a/ /b" gives just "a" and "b".
    std::u16string_view p = Trimmed(typed.substr(start, end - start));
    if (!p.empty()) parts.emplace_back(p);
  };
  while (i < typed.size()) {
    const char16_t c = typed[i];
    if (c == u'"') {
      size_t q = typed.find(u'"', i + 1);
      // Jumping behind the closing quote hides any "/" in between; without a closing quote the
      // rest of the text stays in one item.
      i = q == std::u16string_view::npos ? typed.size() : q + 1;
    } else if (c == u'{') {
      size_t q = typed.find(u'}', i + 1);
      i = q == std::u16string_view::npos ? typed.size() : q + 1;
    } else if (At(typed, i, tag_on)) {
      // A bracket counts only when its closing symbol follows.
      size_t q = typed.find(tag_off, i + tag_on.size());
      i = q == std::u16string_view::npos ? i + 1 : q + tag_off.size();
    } else if (c == u'/') {
      cut(i);
      start = ++i;
    } else {
      ++i;
    }
  }
  cut(typed.size());
  return parts;
}

// Works in three passes: strip "=" and the context group, split the rest into tokens of elements,
// then emit states and the filter fields. When it returns false, out may already hold the typed
// and plain text, but its pattern is still null.
bool ParseSearchItem(std::u16string_view item, bool literal_mode, bool case_default, uint32_t lcid,
                     std::u16string_view tag_on,
                     std::u16string_view tag_off, TParsedItem& out) {
  if (tag_on.empty()) tag_on = u"<";
  if (tag_off.empty()) tag_off = u">";
  out = TParsedItem{};
  std::u16string_view s = Trimmed(item);
  if (s.empty()) return false;
  out.typed.assign(s);
  out.case_sensitive = case_default && !literal_mode;
  std::u16string pattern_text;
  if (literal_mode) {
    pattern_text.assign(s);
  } else {
    if (s.front() == u'=') {
      out.case_sensitive = true;
      s = Trimmed(s.substr(1));
    }
    // The context group: from the first "{" outside quotes to its "}".
    bool quote = false;
    size_t brace = std::u16string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == u'"') quote = !quote;
      if (!quote && s[i] == u'{') {
        brace = i;
        break;
      }
    }
    if (brace != std::u16string_view::npos) {
      size_t close = s.find(u'}', brace + 1);
      std::u16string_view ctx = s.substr(brace + 1, (close == std::u16string_view::npos ? s.size() : close) - brace - 1);
      out.context.assign(Trimmed(ctx));
      out.own_context = !out.context.empty();
      pattern_text.assign(s.substr(0, brace));
      // The text on both sides of the group is joined with nothing between, so "ab{x}cd" searches
      // for the single token "abcd", while "ab {x} cd" keeps its two tokens.
      if (close != std::u16string_view::npos) pattern_text.append(s.substr(close + 1));
    } else {
      pattern_text.assign(s);
    }
  }
  const std::u16string_view plain = Trimmed(pattern_text);
  out.plain.assign(plain);
  for (char16_t c : plain)
    if (literal_mode || (c != u'*' && c != u'?')) out.second.push_back(c);

  // Tokens of elements.
  std::vector<std::vector<TElement>> tokens(1);
  const bool tag_pair = !literal_mode && plain.find(tag_on) != std::u16string_view::npos &&
                        plain.find(tag_off, plain.find(tag_on) + tag_on.size()) != std::u16string_view::npos;
  bool quote = false, in_tag = false, wildcard = false, only_wild = true;
  for (size_t i = 0; i < plain.size();) {
    const char16_t c = plain[i];
    auto push = [&](TElem e, char16_t ch) {
      auto& t = tokens.back();
      if (e == TElem::kStar && !t.empty() && t.back().e == TElem::kStar) return;  // "**" is "*"
      t.push_back({e, ch});
      // "#" counts as searchable content here, so "#" alone is a valid item while "* ?" is
      // refused.
      if (e != TElem::kStar && e != TElem::kAny) only_wild = false;
    };
    if (literal_mode) {
      if (IsTypedSpace(c)) {
        // A new token is opened only when the current one holds something, so a run of blanks
        // makes one break and at most the last token can be empty.
        if (!tokens.back().empty()) tokens.emplace_back();
      } else {
        push(TElem::kLit, c);
      }
      ++i;
      continue;
    }
    if (c == u'"') {
      quote = !quote;
      ++i;
      continue;
    }
    // The closing symbol is looked for again at each opening one, so a later unpaired "<" is taken
    // as an ordinary literal.
    if (tag_pair && !in_tag && !quote && At(plain, i, tag_on) &&
        plain.find(tag_off, i + tag_on.size()) != std::u16string_view::npos) {
      push(TElem::kTagOn, 0);
      in_tag = true;
      i += tag_on.size();
      continue;
    }
    if (in_tag && !quote && At(plain, i, tag_off)) {
      push(TElem::kTagOff, 0);
      in_tag = false;
      i += tag_off.size();
      continue;
    }
    if (in_tag) {
      push(TElem::kTagLit, c);
    } else if (quote) {
      push(TElem::kLit, c);
    } else if (IsTypedSpace(c)) {
      if (!tokens.back().empty()) tokens.emplace_back();
    } else if (c == u'*') {
      push(TElem::kStar, 0);
      wildcard = true;
    } else if (c == u'?') {
      push(TElem::kAny, 0);
      wildcard = true;
    } else if (c == u'#') {
      push(TElem::kNum, 0);
      wildcard = true;
    } else {
      push(TElem::kLit, c);
    }
    ++i;
  }
  if (tokens.back().empty()) tokens.pop_back();
  if (tokens.empty() || only_wild) return false;

  auto p = std::make_shared<TCompiledPattern>();
  const char16_t* fold = FoldTable(lcid);
  const bool cs = out.case_sensitive && !literal_mode;
  for (size_t t = 0; t < tokens.size(); ++t) {
    if (t > 0) {
      const int32_t g = static_cast<int32_t>(p->states.size());
      // Two states make "one or more": the first must consume a gap character, the second loops
      // and can be left through its alt at g + 2, where the next token starts.
      p->states.push_back({TPatOp::kGap, 0, g + 1, -1});
      p->states.push_back({TPatOp::kGap, 0, g + 1, g + 2});
    }
    if (tokens[t].size() == 1 && tokens[t][0].e == TElem::kStar) {
      // A token "*" alone is exactly one word.
      const int32_t w = static_cast<int32_t>(p->states.size());
      p->states.push_back({TPatOp::kWord, 0, w + 1, -1});
      p->states.push_back({TPatOp::kWord, 0, w + 1, w + 2});
      continue;
    }
    for (const TElement& x : tokens[t]) AddStates(p->states, x, cs, fold);
  }
  p->lead_wordlike = WordLike(tokens.front().front());
  p->trail_wordlike = WordLike(tokens.back().back());
  p->case_sensitive = cs;
  p->has_tag_pair = tag_pair;
  p->wildcard = wildcard;
  p->tokens = static_cast<int32_t>(tokens.size());
  // A first token of word characters only (ASCII letters and digits, "*",
  // "?") that a non-word must follow covers exactly one whole word.
  {
    // With a second token, a gap has to follow the first, and a gap character is not a word
    // character under whole words, so the first token must end where the text's word ends. A lone
    // token gets the same guarantee from its trailing boundary check.
    const auto& t0 = tokens.front();
    bool word_only = tokens.size() > 1 || p->trail_wordlike;
    int32_t least = 0;
    for (const TElement& x : t0) {
      if (x.e == TElem::kStar) continue;
      ++least;
      if (x.e == TElem::kAny) continue;
      const bool ascii_alnum = x.e == TElem::kLit && x.ch < 128 && IsWordKind(rt::CharKindW(x.ch));
      if (!ascii_alnum) word_only = false;
    }
    // A lone "*" needs one character, and since "**" was collapsed every other token holds an
    // element that counts. The least length is therefore at least 1, which lets the word filter
    // read the character before the word's end.
    if (t0.size() == 1 && t0[0].e == TElem::kStar) least = 1;
    p->first_word_only = word_only;
    p->first_digit = t0.front().e == TElem::kNum;
    p->first_word_least = least;
    const TElement& last = t0.back();
    if (last.e == TElem::kLit) p->first_word_last = cs ? last.ch : fold[last.ch];
    if (tokens.size() > 1) {
      const TElement& x = tokens[1].front();
      // Only a word character: the gap before it never takes it.
      if (x.e == TElem::kLit && x.ch < 128 && IsWordKind(rt::CharKindW(x.ch)))
        p->second_token_first = cs ? x.ch : fold[x.ch];
    }
  }
  // First characters: the consuming states reachable from state 0 without consuming.
  const int32_t n = static_cast<int32_t>(p->states.size());
  // For "*ab" state 0 sets first_any and its alt leads to the literal "a", whose character is
  // added too; that state has no alt, so the walk ends.
  for (int32_t st = 0; st >= 0 && st < n; st = p->states[st].alt) {
    const TPatState& x = p->states[st];
    switch (x.op) {
      case TPatOp::kLit:
      case TPatOp::kLitCase:
      case TPatOp::kTagLit:
      case TPatOp::kTagOn:
      case TPatOp::kTagOff: p->first_chars.push_back(x.ch); break;
      default: p->first_any = true; break;
    }
  }
  // For "cat dog" the prefix is 3 out of 8 states (3 letters, 2 gap states, 3 letters), and for
  // "cat" it is all 3, so no automaton is needed.
  while (p->literal_prefix < n) {
    const TPatState& x = p->states[static_cast<size_t>(p->literal_prefix)];
    if ((x.op != TPatOp::kLit && x.op != TPatOp::kLitCase) || x.alt >= 0) break;
    ++p->literal_prefix;
  }
  out.wildcard = wildcard;
  out.tag_pair = tag_pair;
  out.tokens = p->tokens;
  out.pattern = std::move(p);
  return true;
}

// Takes start as the beginning of a word and measures the word from there. For the item "ab" and
// the text "abc", the length 3 passes the least of 2, but the last character "c" is not "b", so
// the start is rejected without running the matcher.
bool PassesWordFilter(const TCompiledPattern& p, const TMatchText& t, int64_t start) {
  if (p.first_digit && (start >= t.count || (t.kinds[start] & 0x8800) != 0 || (t.kinds[start] & 0x4) == 0))
    return false;
  if (!p.first_word_only || !t.whole_words) return true;
  int64_t e = start;
  while (e < t.count && IsWordKind(t.kinds[e])) ++e;
  if (e - start < p.first_word_least) return false;
  auto same = [&](char16_t want, int64_t at) {
    const char16_t c = t.At(at);
    return (p.case_sensitive ? c : t.fold[c]) == want;
  };
  if (p.first_word_last && !same(p.first_word_last, e - 1)) return false;
  if (p.second_token_first) {
    int64_t g = e;
    while (g < t.count && IsGapKind(t.kinds[g], t.skip_punctuation)) ++g;
    // The second token needs a non-empty gap before it, so a word directly followed by a character
    // that is no gap fails, as does a gap that runs to the end of the text.
    if (g == e || g >= t.count || (t.kinds[g] & 0x8800) != 0 || !same(p.second_token_first, g)) return false;
  }
  return true;
}

void TDeadPairs::SetBudget(TDeadPairsBudget* budget) {
  if (budget == budget_) return;
  // The charge must go back to the old budget before budget_ is replaced, or the bytes would be
  // lost to the other items sharing it.
  Charge(0);
  std::vector<uint64_t>().swap(bits_);
  base_ = hi_ = start_ = 0;
  last = -1;
  budget_ = budget;
}

// The old charge is refunded before the new one is taken, so growing from 100 to 200 words costs
// 800 bytes more, not 1600. The min keeps the unsigned remainder from wrapping below zero.
void TDeadPairs::Charge(size_t words) {
  if (!budget_) return;
  budget_->left += charged_ * sizeof(uint64_t);
  budget_->left -= std::min(budget_->left, words * sizeof(uint64_t));
  charged_ = words;
}

void TDeadPairs::Forget() {
  last = -1;
  base_ = hi_ = start_ = 0;
  // A long run's bits are given back; a few kilobytes are kept for reuse.
  if (bits_.capacity() > 8192) {
    std::vector<uint64_t>().swap(bits_);
    Charge(0);
  }
  // Clearing keeps the capacity, so its charge stays in force as well.
  bits_.clear();
}

void TDeadPairs::StartSearch(int64_t start, int32_t states) {
  if (states != states_ || start >= hi_) {
    // Nothing kept is of use: a new pattern size, or a start past it all.
    states_ = std::max(states, 1);
    bits_.clear();
    base_ = hi_ = start;
  } else if (start - base_ > hi_ - start) {
    // Positions before the start are dead weight: they go once they are as
    // many as those kept (each position is moved O(1) times on average).
    start_ = start;
    DropBeforeStart();
  }
  start_ = start;
}

void TDeadPairs::DropBeforeStart() {
  // Whole words go: a number of positions whose bits fill whole words.
  const int64_t step = 64 / std::gcd(int64_t{states_}, int64_t{64});
  const int64_t drop = (start_ - base_) / step * step;
  if (drop <= 0) return;
  const size_t words = static_cast<size_t>(drop) * static_cast<size_t>(states_) / 64;
  bits_.erase(bits_.begin(), bits_.begin() + static_cast<std::ptrdiff_t>(std::min(words, bits_.size())));
  base_ += drop;
}

// True tells the caller to follow the state, whether the pair was stored now or could not be kept.
// Only false, meaning an earlier search went there, lets it skip the state.
bool TDeadPairs::Insert(int64_t pos, int32_t st) {
  if (pos < base_) return true;  // before the search: never kept
  if (pos >= hi_) {
    auto words_for = [&] {
      return (static_cast<size_t>(pos + 1 - base_) * static_cast<size_t>(states_) + 63) / 64;
    };
    // The most these bits may hold: the item's own cap and what the
    // search's budget has left beside what they hold already.
    const size_t cap_words = kMaxBytes / sizeof(uint64_t);
    const size_t allowed =
        budget_ ? std::min(cap_words, budget_->left / sizeof(uint64_t) + charged_) : cap_words;
    if (words_for() > allowed) {
      DropBeforeStart();
      if (words_for() > allowed) return true;
    }
    const size_t need = words_for();
    if (need > bits_.capacity()) {
      // Doubling keeps the copying cheap over many inserts, and the cap keeps the request within
      // what is allowed.
      bits_.reserve(std::min(allowed, std::max(need, bits_.capacity() * 2)));
      Charge(bits_.capacity());
    }
    bits_.resize(need, 0);
    hi_ = pos + 1;
  }
  const size_t bit = Bit(pos, st);
  uint64_t& w = bits_[bit >> 6];
  const uint64_t mask = uint64_t{1} << (bit & 63);
  if (w & mask) return false;
  w |= mask;
  last = std::max(last, pos);
  return true;
}

namespace {
// About a tenth of a millisecond of matching between two looks at the clock.
constexpr int64_t kWorkBetweenYields = int64_t{1} << 16;
}  // namespace

// Keeps the set of live states for the current position and builds the next set from it. Reaching
// state n marks a match end, but the walk goes on until no state is left, so the last end found is
// the longest.
int64_t LongestMatchAt(const TCompiledPattern& p, const TMatchText& t, int64_t start, TMatchScratch& s,
                       TDeadPairs* dead) {
  const int32_t n = static_cast<int32_t>(p.states.size());
  // The literal characters first, without the automaton.
  if (p.literal_prefix > 0) {
    // This check must come first, since the loop below reads kinds and text up to the end of the
    // prefix.
    if (start + p.literal_prefix > t.count) return -1;
    for (int32_t q = 0; q < p.literal_prefix; ++q) {
      const TPatState& x = p.states[static_cast<size_t>(q)];
      const uint16_t k = t.kinds[start + q];
      const char16_t c = t.At(start + q);
      if ((k & 0x8800) != 0 || (x.op == TPatOp::kLit ? t.fold[c] : c) != x.ch) return -1;
    }
    if (p.literal_prefix == n) {
      const int64_t e = start + n;
      return t.whole_words && p.trail_wordlike && e < t.count && IsWordKind(t.kinds[e]) ? -1 : e;
    }
  }
  if (s.mark.size() < static_cast<size_t>(n)) {
    s.mark.assign(static_cast<size_t>(n), 0);
    s.cur.resize(static_cast<size_t>(n));
    s.next.resize(static_cast<size_t>(n));
  }
  if (s.stamp > 0xFFFFFF00u) {
    std::fill(s.mark.begin(), s.mark.end(), 0);
    s.stamp = 0;
  }
  const TPatState* states = p.states.data();
  uint32_t* mark = s.mark.data();
  int32_t* cur = s.cur.data();
  int32_t* next = s.next.data();
  int32_t ncur = 0, nnext = 0;
  bool accepted = false;
  // A state is in the current set when its mark equals the stamp, so raising the stamp empties the
  // set without touching the array. Marks left by other patterns hold older stamps and do no harm.
  uint32_t stamp = ++s.stamp;
  // States joined without consuming form a chain through `alt`.
  for (int32_t st = p.literal_prefix; st >= 0;) {
    if (st == n) {
      accepted = true;
      break;
    }
    if (mark[st] == stamp) break;
    mark[st] = stamp;
    cur[ncur++] = st;
    st = states[st].alt;
  }
  // A run that is stopping tries no more starts.
  if (rt::StopState() >= 2) return -1;
  int64_t best = -1;
  const bool trail_check = t.whole_words && p.trail_wordlike;
  if (dead) dead->StartSearch(start, n);
  // States visited since the host was last given the chance to ask for a stop.
  int64_t work = 0;
  for (int64_t j = start + p.literal_prefix;; ++j) {
    // Tested before the end-of-text check below, so a match that ends with the last character is
    // still counted.
    if (accepted && j > start && !(trail_check && j < t.count && IsWordKind(t.kinds[j]))) best = j;
    if (ncur == 0 || j >= t.count) break;
    // A long match: the host is yielded to now and then, and a stop asked
    // for ends the search (the pairs it kept are not all followed to their
    // end, so none is kept).
    work += ncur + 1;
    if (work >= kWorkBetweenYields) {
      work = 0;
      if (rt::YieldIfDue() >= 2) {
        if (dead) dead->Forget();
        return -1;
      }
    }
    const char16_t c = t.At(j);
    const uint16_t k = t.kinds[j];
    const char16_t fc = t.fold[c];
    stamp = ++s.stamp;
    accepted = false;
    nnext = 0;
    const bool far = j - start >= 256;
    for (int32_t q = 0; q < ncur; ++q) {
      const TPatState& x = states[cur[q]];
      bool ok = false;
      switch (x.op) {
        case TPatOp::kLit: ok = (k & 0x8800) == 0 && fc == x.ch; break;
        case TPatOp::kLitCase: ok = (k & 0x8800) == 0 && c == x.ch; break;
        case TPatOp::kTagLit: ok = IsTagKind(k) && fc == x.ch; break;
        case TPatOp::kWord: ok = IsWordKind(k); break;
        case TPatOp::kDigit: ok = (k & 0x8800) == 0 && (k & 0x4) != 0; break;
        case TPatOp::kNumSep: ok = (k & 0x8800) == 0 && (c == u'.' || c == u','); break;
        case TPatOp::kTagOn: ok = IsTagKind(k) && c == kTagOnChar; break;
        case TPatOp::kTagOff: ok = IsTagKind(k) && c == kTagOffChar; break;
        case TPatOp::kGap: ok = IsGapKind(k, t.skip_punctuation); break;
      }
      if (!ok) continue;
      for (int32_t st = x.out; st >= 0;) {
        if (st == n) {
          accepted = true;
          break;
        }
        // The rest of an alt chain depends only on the state, so once one is marked, those behind
        // it have been handled as well.
        if (mark[st] == stamp) break;
        mark[st] = stamp;
        // Within the first 256 characters pairs are only looked up; later they are also stored.
        // The mark test above admits a state once per position, so a refused insert comes from an
        // earlier search. Only this state is skipped: its alt is a pair of its own and is still
        // tried.
        if (dead && (far || dead->Any()) && (far ? !dead->Insert(j + 1, st) : dead->Has(j + 1, st))) {
          st = states[st].alt;
          continue;
        }
        next[nnext++] = st;
        st = states[st].alt;
      }
    }
    std::swap(cur, next);
    ncur = nnext;
  }
  return best;
}

}  // namespace qs
