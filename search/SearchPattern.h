// One search-word item compiled for matching in a classified buffer (text
// plus one kind word per character), and the matcher that finds the longest
// match anchored at a position. The pattern is a small automaton walked with
// a set of states (no backtracking): a match costs at most
// states x characters looked at.
//
// Item syntax (one item, after the list has split the typed text at "/"):
//   "="          first: letters compare exactly (else both sides are upper-cased
//                with the locale, 1:1)
//   white space  separates tokens; between tokens the text needs a non-empty
//                run of blanks, tags and level-less markers (and punctuation
//                under skip punctuation)
//   "*"          zero or more word characters; a token "*" alone is one word
//   "?"          one word character
//   "#"          a number: digits, a single "." or "," between digits
//   "\"...\""    the characters inside are literal (an unclosed quote runs to the end)
//   start ... end symbol of the tag record (default "<" ">"), when the item
//                holds a pair: the brackets match the marked tag brackets 25 and
//                24, the characters between match tag characters
// Literal mode: every character but white space is literal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// ---- character kinds of a classified buffer --------------------------------

inline bool IsTagKind(uint16_t k) { return (k & 0x8800) == 0x800; }
inline bool IsMarkerKind(uint16_t k) { return (k & 0x8000) != 0; }
// A word character: kind 0x200 exactly, or alpha or digit; never a tag or marker.
inline bool IsWordKind(uint16_t k) { return (k & 0x8800) == 0 && (k == 0x200 || (k & 0x104) != 0); }
// Boundary level of a marker kind: slot 15 sentence (2), 17 paragraph (3),
// 19 heading (4), 21 section (5); others 0.
inline int MarkerLevel(uint16_t k) {
  if (!IsMarkerKind(k)) return 0;
  switch (k & 0x7FF) {
    case 15: return 2;
    case 17: return 3;
    case 19: return 4;
    case 21: return 5;
    default: return 0;
  }
}
// What a gap between two tokens may hold.
inline bool IsGapKind(uint16_t k, bool skip_punctuation) {
  if (IsMarkerKind(k)) return MarkerLevel(k) == 0;
  if (IsTagKind(k)) return true;
  return (k & 0x68) != 0 || (skip_punctuation && (k & 0x10) != 0);
}

inline constexpr char16_t kTagOnChar = 25;
inline constexpr char16_t kTagOffChar = 24;

// 1:1 upper-casing table of a locale (65,536 units; surrogates map to
// themselves). Built once per locale and kept for the process.
const char16_t* FoldTable(uint32_t lcid);

// ---- the compiled pattern ---------------------------------------------------

enum class TPatOp : uint8_t {
  kLit,       // a non-tag character equal to ch after folding
  kLitCase,   // a non-tag character equal to ch
  kTagLit,    // a tag character equal to ch after folding
  kWord,      // a word character
  kDigit,     // a digit (not a tag)
  kNumSep,    // "." or "," (not a tag)
  kTagOn,     // tag character 25
  kTagOff,    // tag character 24
  kGap,       // a gap character
};

struct TPatState {
  TPatOp op;
  char16_t ch;
  int32_t out;  // next state after consuming a character
  int32_t alt;  // a second way on without consuming, -1 when none
};

struct TCompiledPattern {
  std::vector<TPatState> states;  // accepting state: states.size()
  bool lead_wordlike = false;     // first element is word-like (needs a non-word before)
  bool trail_wordlike = false;    // last element is word-like (needs a non-word after)
  bool first_any = false;         // the first character can be of a class, not one character
  std::vector<char16_t> first_chars;  // else: the possible first characters (folded unless case-sensitive)
  bool case_sensitive = false;
  bool has_tag_pair = false;
  bool wildcard = false;          // holds "*", "?" or "#"
  int32_t tokens = 0;
  // States 0..literal_prefix-1 each take one given character: they are
  // compared directly before the automaton runs; when they are all the
  // states, the match is that long.
  int32_t literal_prefix = 0;
  // Filter for a first token of word characters only, which then spans one
  // whole word under whole words: its least length, the (folded unless
  // case-sensitive) character the word must end with and the one the next
  // token must start with after the gap (0: any).
  bool first_word_only = false;
  bool first_digit = false;  // the first element is a number
  int32_t first_word_least = 0;
  char16_t first_word_last = 0;
  char16_t second_token_first = 0;
};

// Fields a parsed item gives its record.
struct TParsedItem {
  std::u16string typed, second, context, plain;
  bool case_sensitive = false, own_context = false, wildcard = false, tag_pair = false;
  int32_t tokens = 0;
  std::shared_ptr<const TCompiledPattern> pattern;
};

// Parses one item (already split off). False when nothing searchable is left
// (empty, or wildcards only). case_default: letters compare exactly even
// without "=". `tag_on`/`tag_off` are the tag record's start
// and end symbols ("<" and ">" when empty).
bool ParseSearchItem(std::u16string_view item, bool literal_mode, bool case_default, uint32_t lcid,
                     std::u16string_view tag_on, std::u16string_view tag_off, TParsedItem& out);

// Splits typed text at "/" outside quotes, braces and tag brackets; trims;
// drops empty parts.
std::vector<std::u16string> SplitSearchItems(std::u16string_view typed, std::u16string_view tag_on,
                                             std::u16string_view tag_off);

// ---- matching ---------------------------------------------------------------

// A classified buffer as the matcher sees it.
struct TMatchText {
  const char16_t* wide = nullptr;      // UTF-16 text, or
  const uint8_t* narrow = nullptr;     // 8-bit text with
  const char16_t* byte_map = nullptr;  // its 256-entry map to UTF-16
  const uint16_t* kinds = nullptr;
  int64_t count = 0;
  const char16_t* fold = nullptr;
  bool whole_words = true;
  bool skip_punctuation = false;
  char16_t At(int64_t i) const { return wide ? wide[i] : byte_map[narrow[i]]; }
};

// Reusable state-set storage of the matcher.
struct TMatchScratch {
  std::vector<int32_t> cur, next;
  std::vector<uint32_t> mark;
  uint32_t stamp = 0;
};

// Whether a match may start at `start` (leading boundary).
inline bool MayStartAt(const TCompiledPattern& p, const TMatchText& t, int64_t start) {
  return !(t.whole_words && p.lead_wordlike && start > 0 && IsWordKind(t.kinds[start - 1]));
}
// (state, position) pairs that a longer search for the same item reached
// before: a search for a later start (at or after the end of the item's last
// hit) can drop them, since nothing reachable from them gave or can give a
// match there. Pairs are kept from the 256th character of a search on, so that
// starts inside one long run (of gaps, say) cost linear time altogether.
//
// They are kept as one bit per pattern state for each position from the
// current search's start on (positions before it are never looked at again),
// packed, for at most kMaxBytes of bits per item and at most what the search's
// shared budget has left: a pair beyond that is not kept, which costs time on
// a later search but never changes a result.
struct TDeadPairsBudget {
  static constexpr size_t kMaxTotalBytes = size_t{64} << 20;
  size_t left = kMaxTotalBytes;  // bytes the items' bits may still take
};

class TDeadPairs {
 public:
  static constexpr size_t kMaxBytes = size_t{4} << 20;
  TDeadPairs() = default;
  // The moved-from one keeps nothing and owes its budget nothing.
  TDeadPairs(TDeadPairs&& other) noexcept
      : last(other.last), bits_(std::move(other.bits_)), states_(other.states_), base_(other.base_),
        hi_(other.hi_), start_(other.start_), budget_(other.budget_), charged_(other.charged_) {
    other.bits_.clear();
    other.budget_ = nullptr;
    other.charged_ = 0;
  }
  TDeadPairs(const TDeadPairs&) = delete;
  TDeadPairs& operator=(const TDeadPairs&) = delete;
  TDeadPairs& operator=(TDeadPairs&&) = delete;
  ~TDeadPairs() { Charge(0); }
  // The budget the bits are taken from (nullptr: only kMaxBytes bounds them);
  // it must outlive this.
  void SetBudget(TDeadPairsBudget* budget);
  int64_t last = -1;  // the furthest position kept
  void Forget();
  // Called at the start of each search: positions before start are dropped.
  void StartSearch(int64_t start, int32_t states);
  bool Any() const { return hi_ > base_; }
  bool Has(int64_t pos, int32_t st) const {
    if (pos < base_ || pos >= hi_) return false;
    const size_t bit = Bit(pos, st);
    return (bits_[bit >> 6] >> (bit & 63)) & 1;
  }
  // Keeps the pair; false when it was kept already.
  bool Insert(int64_t pos, int32_t st);
  size_t Bytes() const { return bits_.capacity() * sizeof(uint64_t); }

 private:
  size_t Bit(int64_t pos, int32_t st) const {
    return static_cast<size_t>(pos - base_) * static_cast<size_t>(states_) + static_cast<size_t>(st);
  }
  void DropBeforeStart();
  // Settles the budget for a capacity of `words` (what the bits hold now).
  void Charge(size_t words);
  std::vector<uint64_t> bits_;  // states_ bits per position, positions [base_, hi_)
  int32_t states_ = 1;
  int64_t base_ = 0, hi_ = 0, start_ = 0;
  TDeadPairsBudget* budget_ = nullptr;
  size_t charged_ = 0;  // words taken from the budget
};

// A quick test that rejects most starts of a pattern whose first token is a
// whole word (false: no match can start here).
bool PassesWordFilter(const TCompiledPattern& p, const TMatchText& t, int64_t start);
// The end (exclusive) of the longest match starting at `start`; -1 when none.
// dead: the item's pairs (nullptr: none kept).
int64_t LongestMatchAt(const TCompiledPattern& p, const TMatchText& t, int64_t start, TMatchScratch& s,
                       TDeadPairs* dead = nullptr);

}  // namespace qs
