// Search words for selecting the rows of a result list: the least of the
// search-word lists and the search engine that row selection needs
// (TSearchWordItems and TWLSearchAndDo). The vedivarance search brings the
// full syntax; this one knows:
//   - alternatives separated by "/" or ",";
//   - an alternative of several words (separated by spaces) matches those
//     words in a row;
//   - "*" inside a word stands for any run of characters (none included);
//   - letters match without regard to case (upper-cased with the locale);
//   - tags in angle brackets in the searched text are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

struct TSearchWordItem {
  std::u16string typed;                 // as typed, trimmed
  std::vector<std::u16string> words;    // upper-cased words of the item
};

class TSearchWordItems {
 public:
  TSearchWordItems() = default;
  explicit TSearchWordItems(uint32_t lcid) : lcid_(lcid) {}

  uint32_t LCID() const { return lcid_; }
  void SetLCID(uint32_t lcid) { lcid_ = lcid; }

  // Parses typed text and appends its items; returns how many were added.
  int32_t AddedSearchWords(std::u16string_view typed);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Clear() { items_.clear(); }
  // nullptr outside 0..Count()-1.
  const TSearchWordItem* Get(int32_t i) const;
  std::u16string TypedInWord(int32_t i) const;

 private:
  uint32_t lcid_ = 0;
  std::vector<TSearchWordItem> items_;
};

// Searches one buffer (a row's text) for one search word at a time. The
// buffer and the word list are kept between rows, so selecting over many
// rows allocates only when a row is longer than any before it.
class TWLSearchAndDo {
 public:
  explicit TWLSearchAndDo(uint32_t lcid) : lcid_(lcid) {}

  // The text to search: tags in angle brackets become spaces, letters are
  // upper-cased with the locale.
  void SetBuffer(std::u16string_view text);
  void SetSearchWord(const TSearchWordItem& item) { word_ = &item; }
  // Whether the current search word occurs in the buffer.
  bool QuickSearchFoundIgnoringTags() const;

 private:
  uint32_t lcid_;
  std::u16string buffer_;
  // Start and length of each word of the buffer.
  std::vector<std::pair<uint32_t, uint32_t>> tokens_;
  const TSearchWordItem* word_ = nullptr;
};

// Whether `text` matches `pattern`, where "*" stands for any run of characters.
bool WildcardMatches(std::u16string_view pattern, std::u16string_view text);

}  // namespace qs
