// Row selection by search words; see SearchWordsMatch.h.
#include "search/SearchWordsMatch.h"

#include "platform/locale.h"

namespace qs {
namespace {

// Selects text by search words, where an item matches when its words fit consecutive words of the
// text. AddedSearchWords turns typed text into items of upper-cased words, and SetBuffer prepares
// a row by blanking tags, upper-casing it and noting where its words lie.
// QuickSearchFoundIgnoringTags then compares the two through WildcardMatches, which does no
// folding, so both sides need the same locale. SetBuffer has to run before each new row is tested.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

}  // namespace

bool WildcardMatches(std::u16string_view pattern, std::u16string_view text) {
  // Greedy match with one back-track point: linear in practice, at most
  // pattern x text steps.
  size_t p = 0, t = 0, star = std::u16string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::u16string_view::npos) {
      // The last "*" takes one more character and matching resumes behind it. For "A*B" on "AXBB"
      // it first takes "X", then "XB", so that the final "B" ends both pattern and text.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

int32_t TSearchWordItems::AddedSearchWords(std::u16string_view typed) {
  int32_t added = 0;
  size_t start = 0;
  // A separator at the very end leaves start equal to the size; the last part is then empty, adds
  // no item, and the loop ends at the break below.
  while (start <= typed.size()) {
    size_t end = typed.find_first_of(u"/,", start);
    if (end == std::u16string_view::npos) end = typed.size();
    std::u16string_view part = typed.substr(start, end - start);
    TSearchWordItem item;
    size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && IsSpace(part[i])) ++i;
      size_t j = i;
      while (j < part.size() && !IsSpace(part[j])) ++j;
      if (j > i) item.words.push_back(rt::UpperCased(lcid_, part.substr(i, j - i)));
      i = j;
    }
    if (!item.words.empty()) {
      // The typed form stays as typed (trimmed), not upper-cased.
      size_t a = 0, b = part.size();
      while (a < b && IsSpace(part[a])) ++a;
      while (b > a && IsSpace(part[b - 1])) --b;
      item.typed.assign(part.substr(a, b - a));
      items_.push_back(std::move(item));
      ++added;
    }
    if (end == typed.size()) break;
    start = end + 1;
  }
  return added;
}

const TSearchWordItem* TSearchWordItems::Get(int32_t i) const {
  return i >= 0 && i < Count() ? &items_[static_cast<size_t>(i)] : nullptr;
}

std::u16string TSearchWordItems::TypedInWord(int32_t i) const {
  const TSearchWordItem* it = Get(i);
  return it ? it->typed : std::u16string();
}

// Tags are overwritten with blanks rather than removed, so "AB<b>CD" yields two words. A "<" that
// is never closed blanks the rest of the text, while a ">" outside a tag stays.
void TWLSearchAndDo::SetBuffer(std::u16string_view text) {
  buffer_.assign(text);
  int depth = 0;
  for (char16_t& c : buffer_) {
    if (c == u'<') {
      ++depth;
      c = u' ';
    } else if (c == u'>' && depth > 0) {
      --depth;
      c = u' ';
    } else if (depth > 0) {
      c = u' ';
    }
  }
  rt::UpperCaseInPlace(lcid_, buffer_.data(), buffer_.size());
  tokens_.clear();
  size_t i = 0;
  while (i < buffer_.size()) {
    while (i < buffer_.size() && IsSpace(buffer_[i])) ++i;
    size_t j = i;
    while (j < buffer_.size() && !IsSpace(buffer_[j])) ++j;
    // Words are stored as offset and length into buffer_, so they hold only until the buffer is
    // set again.
    if (j > i) tokens_.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(j - i));
    i = j;
  }
}

bool TWLSearchAndDo::QuickSearchFoundIgnoringTags() const {
  if (!word_ || word_->words.empty()) return false;
  const size_t n = word_->words.size();
  if (tokens_.size() < n) return false;
  const std::u16string_view buf(buffer_);
  // With 5 words in the text and 2 in the item, starts 0 to 3 are tried, and the first run that
  // fits in full decides.
  for (size_t start = 0; start + n <= tokens_.size(); ++start) {
    bool all = true;
    for (size_t k = 0; k < n && all; ++k) {
      const auto& tok = tokens_[start + k];
      all = WildcardMatches(word_->words[k], buf.substr(tok.first, tok.second));
    }
    if (all) return true;
  }
  return false;
}

}  // namespace qs
