// Parsing and matching of one search-word item; see SearchPattern.h.
#include "search/SearchPattern.h"

#include <map>
#include <mutex>

#include "platform/char_kinds.h"
#include "platform/locale.h"

namespace qs {
namespace {

bool IsTypedSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

std::u16string_view Trimmed(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsTypedSpace(s[a])) ++a;
  while (b > a && IsTypedSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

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
    std::u16string_view p = Trimmed(typed.substr(start, end - start));
    if (!p.empty()) parts.emplace_back(p);
  };
  while (i < typed.size()) {
    const char16_t c = typed[i];
    if (c == u'"') {
      size_t q = typed.find(u'"', i + 1);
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
      if (e != TElem::kStar && e != TElem::kAny) only_wild = false;
    };
    if (literal_mode) {
      if (IsTypedSpace(c)) {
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
  // First characters: the consuming states reachable from state 0 without consuming.
  const int32_t n = static_cast<int32_t>(p->states.size());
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
  out.wildcard = wildcard;
  out.tag_pair = tag_pair;
  out.tokens = p->tokens;
  out.pattern = std::move(p);
  return true;
}

bool MayStartAt(const TCompiledPattern& p, const TMatchText& t, int64_t start) {
  return !(t.whole_words && p.lead_wordlike && start > 0 && IsWordKind(t.kinds[start - 1]));
}

int64_t LongestMatchAt(const TCompiledPattern& p, const TMatchText& t, int64_t start, TMatchScratch& s) {
  const int32_t n = static_cast<int32_t>(p.states.size());
  if (s.mark.size() < static_cast<size_t>(n)) s.mark.assign(static_cast<size_t>(n), 0);
  bool accepted = false;
  auto next_stamp = [&] {
    if (++s.stamp == 0) {
      std::fill(s.mark.begin(), s.mark.end(), 0);
      s.stamp = 1;
    }
  };
  // States joined without consuming form a chain through `alt`.
  auto add = [&](std::vector<int32_t>& list, int32_t st) {
    while (st >= 0) {
      if (st == n) {
        accepted = true;
        return;
      }
      if (s.mark[st] == s.stamp) return;
      s.mark[st] = s.stamp;
      list.push_back(st);
      st = p.states[st].alt;
    }
  };
  s.cur.clear();
  next_stamp();
  add(s.cur, 0);
  int64_t best = -1;
  for (int64_t j = start;; ++j) {
    if (accepted && j > start &&
        !(t.whole_words && p.trail_wordlike && j < t.count && IsWordKind(t.kinds[j])))
      best = j;
    if (s.cur.empty() || j >= t.count) break;
    const char16_t c = t.At(j);
    const uint16_t k = t.kinds[j];
    const char16_t fc = t.fold[c];
    s.next.clear();
    next_stamp();
    accepted = false;
    for (int32_t st : s.cur) {
      const TPatState& x = p.states[st];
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
      if (ok) add(s.next, x.out);
    }
    s.cur.swap(s.next);
  }
  return best;
}

}  // namespace qs
