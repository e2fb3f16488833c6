// Search-word lists: the items a user typed (search words, context words,
// exclusion words, tag context words), each parsed and compiled once, with
// the list's options, reading from a file and the list's stream.
//
// Typed text is split into items at "/" outside double quotes, braces and tag
// brackets; items are trimmed, empty ones dropped, duplicates kept; ","
// separates nothing. An item is an optional "=" (case-sensitive), a pattern
// (syntax in SearchPattern.h) and optional "{context words}". In literal mode
// the whole text is one item whose characters are all literal.
//
// Stream (one section of the vedivarance file), little-endian:
//   Int32   version, 1
//   options, 48 bytes:
//     0  UInt32 locale identifier
//     4  Int32  single-item selector (-1: all)
//     8  Int32  expected position (-1: none)
//     12 Int32  default MaxHits for new items
//     16 UInt8  all required          17 UInt8  exact position
//     18 UInt8  default case-sensitive 19 UInt8 whole words
//     20 UInt8  has a tag             21 UInt8  literal mode
//     22 UInt16 reserved, 0
//     24 6 x UInt16 tag start symbol, 6 x UInt16 tag end symbol
//   Int32   item count, 0 <= count
//   per item: four strings (the project string form, StreamForms.h): typed,
//   second, own context, plain; then 24 bytes (the record's bytes 40..63):
//     0  Int32 MaxHits          4  Int32 hits found
//     8  UInt8 start and finish wanted   9 UInt8 case-sensitive
//     10 UInt8 literal          11 UInt8 own context words
//     12 UInt8 whole words      13 UInt8 contains paired tags
//     14 UInt16 reserved, 0     16 Int32 spaces    20 Int32 the caller's field
// Reading recompiles each item from its typed text and flags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BaseStream.h"
#include "search/SearchPattern.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TBaseSearchItems;

struct TSearch_word_format_rec {
  std::u16string typed;        // the item as typed (trimmed)
  std::u16string second;       // plain without "*" and "?"
  std::u16string own_context;  // the item's own context words (in braces)
  std::u16string plain;        // the pattern without "=" and context
  uint8_t start_and_finish_wanted = 0;  // byte 48: a wildcard item
  uint8_t own_context_words = 0;        // byte 51
  uint8_t contains_paired_tags = 0;     // byte 53
  int32_t caller_data = 0;              // Int32 at 60: the caller's; never written by the engine
  bool case_sensitive = false;
  bool literal = false;
  bool whole_words = true;
  int32_t spaces = 0;       // tokens - 1
  int32_t MaxHits = 0;      // <= 0: no limit
  int32_t hits_found = 0;
  int32_t tokens = 0;
  // Not stored: the compiled pattern and the list the item belongs to.
  std::shared_ptr<const TCompiledPattern> pattern;
  const TBaseSearchItems* owner = nullptr;
};

struct TSearchListOptions {
  uint32_t lcid = 0x0409;
  int32_t selector = -1;
  int32_t expected_position = -1;
  bool all_required = false;
  bool exact_position = false;
  int32_t default_MaxHits = 0;
  bool default_case_sensitive = false;
  bool whole_words = true;
  bool has_a_tag = false;
  bool literal = false;
  settings::TIgnore_tag_type tag{};
};

class TBaseSearchItems {
 public:
  // tag: the tag symbols (nullptr for "<" ">").
  explicit TBaseSearchItems(const settings::TIgnore_tag_type* tag = nullptr, bool whole_words = true,
                            uint32_t lcid = 0x0409);
  // "<" ">" as tag symbols, whole words.
  explicit TBaseSearchItems(uint32_t lcid) : TBaseSearchItems(nullptr, true, lcid) {}
  virtual ~TBaseSearchItems() = default;
  TBaseSearchItems(const TBaseSearchItems&) = delete;
  TBaseSearchItems& operator=(const TBaseSearchItems&) = delete;

  TSearchListOptions& Options() { return options_; }
  const TSearchListOptions& Options() const { return options_; }
  // A number that changes with every change of the items and is never shared
  // by two lists of the process (the engine's one-pass results key on it with
  // the list's address, which a later list may reuse).
  uint64_t Generation() const { return generation_; }

  // The most characters one search word may have: a longer one makes a
  // pattern whose every step is slow, and no line could show its hit.
  static constexpr size_t kMaxSearchWordLength = 1000;
  // Parses typed text and appends its items; returns how many were added.
  // max_hits < 0 takes the default. When one of the items is longer than
  // kMaxSearchWordLength, none is added and the failure message says which.
  int32_t AddedSearchWords(std::u16string_view typed, int32_t max_hits = -1);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Clear();
  // Copy of item i (an empty record outside the range).
  TSearch_word_format_rec GetSWR(int32_t i) const;
  // Replaces item i; the item is recompiled when its typed text or flags changed.
  bool PutSWR(int32_t i, const TSearch_word_format_rec& r);
  const TSearch_word_format_rec* GetPtr(int32_t i) const;
  int32_t GetSpacesInSW(int32_t i) const;
  int32_t TypeInIndexOf(std::u16string_view typed) const;
  std::u16string TypedInWord(int32_t i, bool unicode = true) const;
  std::vector<std::u16string> TypedInWordsAsStringlist() const;
  // True: the typed items joined by "/"; False: the plain ones joined by ", ".
  std::u16string AllTypedSearchWordsAsOne(bool typed) const;
  int32_t SearchesPlannedCount() const;
  void SetHits(int32_t i, int32_t hits);
  int32_t GetHitsFound(int32_t i) const;
  void ClearHits();
  const std::vector<std::u16string>& ComputePlainSearchWords();
  // The item's record for the engine (nullptr outside the range).
  const TSearch_word_format_rec* GetASearchRec(int32_t i) const { return GetPtr(i); }

  // Non-empty lines of a text file until n items (n <= 0: all). True when
  // one was added; false with the failure message set otherwise.
  bool LoadFromFile(const std::u16string& file_name, int32_t n);

  bool SaveToStream(TQSStream& s) const;
  // False (with the failure message) for an unknown version or a bad count
  // or length; the list is then unchanged.
  bool ReadFromStream(TQSStream& s);

  // For the engine: counts a hit of item i.
  void AddHit(int32_t i) const;

 private:
  bool Compile(TSearch_word_format_rec& r, bool case_default) const;

  TSearchListOptions options_;
  std::vector<std::unique_ptr<TSearch_word_format_rec>> items_;
  std::vector<std::u16string> plain_;
  static uint64_t NextGeneration();
  uint64_t generation_ = NextGeneration();
};

class TSearchWordItems : public TBaseSearchItems {
 public:
  using TBaseSearchItems::TBaseSearchItems;
};
class TContextWordItems : public TBaseSearchItems {
 public:
  using TBaseSearchItems::TBaseSearchItems;
};
class TExclusionWordItems : public TBaseSearchItems {
 public:
  using TBaseSearchItems::TBaseSearchItems;
};
class TTagContextWordItems : public TBaseSearchItems {
 public:
  using TBaseSearchItems::TBaseSearchItems;
};

// "<" becomes 25 and ">" 24 (the marked tag brackets).
std::u16string CleanToTagOnOff(std::u16string_view text);
// Whether the word holds the tag record's start symbol followed later by its
// end symbol ("<" ">" when the record is empty).
bool ContainsPairedTagMarkup(const settings::TIgnore_tag_type& tag, std::u16string_view word);

}  // namespace qs
