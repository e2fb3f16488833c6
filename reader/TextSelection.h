// Text selection: whole-text criteria decide from the first chunk whether a
// text is wanted; within-text contexts cut or keep the parts of every chunk
// between a start and an end context, and can cut the start of every line.
// Both work on a chunk's text and its character-kind array.
//
// A selection entry is the settings record TSelectTextFile_RecW (496 bytes):
//   0    81 x UInt16  text A, the text to find (at most 80 characters)
//   162  81 x UInt16  class pattern B (one element per character)
//   324  81 x UInt16  text C, which must occur after A (empty: not used)
//   486  2            padding
//   488  Int32        N: a within-text entry is set when N > 0; for a start
//                     context, where the end-context search starts (N
//                     characters after the start of the match)
//   492  UInt8        a flag kept but not used
//   493  UInt8        B is matched
//   494  2            padding
// Pattern elements, each matched against the kind of the next character:
// 27 one or more digits, 30 one letter, any other code one character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/SettingsBlock.h"

namespace qs {

inline constexpr int kSelectEntries = 28;
inline constexpr size_t kSelectRecordBytes = 496;
inline constexpr char16_t kPatternDigits = 27;
inline constexpr char16_t kPatternLetter = 30;
inline constexpr uint16_t kKindCutPart = 0x0020;

// One entry, in both encodings (the 8-bit copy uses the code page given).
struct TSelectTextEntry {
  std::u16string A, B, C;
  int32_t N = 0;
  uint8_t flag = 0;
  bool match_B = false;
  std::string A8, B8, C8;
  bool has_8bit = false;
};

TSelectTextEntry SelectEntryFromRecord(const settings::TSelectTextFile_RecW& rec, uint16_t code_page);

// The record of an entry (for tests and for writers of the settings).
settings::TSelectTextFile_RecW SelectRecordOf(const std::u16string& A, const std::u16string& B,
                                              const std::u16string& C, int32_t N, bool match_B);

// Where the entry is found in text[from..count): the position of the first
// occurrence of A, when C (if set) occurs from there on and the pattern B
// (if matched) fits the kinds right after A. -1 when not found.
long FindSelectEntry(const TSelectTextEntry& e, const char16_t* text, const uint16_t* kinds,
                     size_t count, size_t from);
long FindSelectEntry(const TSelectTextEntry& e, const char* text, const uint16_t* kinds,
                     size_t count, size_t from);

// Inclusion criteria 1-12 form four groups of three.
inline int SelectionGroupOf(int k) { return (k + 2) / 3; }
// For each inclusion criterion 1-12, the criteria of its group (a bit set,
// bit k for criterion k).
const std::array<uint32_t, 13>& BuildSelectionGroupTable();

// Whole-text criteria, kept by the text reader.
class TTextSelectionCriteria {
 public:
  void Clear();
  // Stored only when its A is not empty; storing one sets CheckingBetween().
  void StoreSelectionCriterion(int entry, const settings::TSelectTextFile_RecW& rec,
                               uint16_t code_page);
  bool CheckingBetween() const { return fCheckingBetween; }
  const TSelectTextEntry& Entry(int entry) const { return entries_[entry - 1]; }

  // The test on a text's first chunk; always true, the decision goes to
  // not_wanted: an exclusion criterion (13-28) found makes the text
  // unwanted; with inclusion criteria (1-12) used, every used group must
  // have a found criterion.
  bool MeetsSelectionCriteria(const char16_t* text, const uint16_t* kinds, size_t count,
                              bool& not_wanted) const;
  bool MeetsSelectionCriteria(const char* text, const uint16_t* kinds, size_t count,
                              bool& not_wanted) const;

 private:
  template <class C>
  bool Meets(const C* text, const uint16_t* kinds, size_t count, bool& not_wanted) const;
  std::array<TSelectTextEntry, kSelectEntries> entries_;
  std::array<bool, kSelectEntries> stored_{};
  bool fCheckingBetween = false;
};

struct TPartsOfTextFileCountsRec {
  int32_t keep_count = 0;
  int32_t cut_count = 0;
};

// The selection type of within-text pair i (odd, 1-27): 2 cuts the text
// between the contexts, 1 keeps it. Pairs 1-13 keep, pairs 15-27 cut.
int SelectWithinTypeFromNumber(int i);

// Within-text contexts, kept by the tag handler. Entries i (odd) and i + 1
// are the start and end context of a pair.
class TWithinTextSelection {
 public:
  void ClearTextSelectingWithin();
  // Always stored in UTF-16; the 8-bit copy is made when A is not empty.
  void StoreWithinContext(int entry, const settings::TSelectTextFile_RecW& rec, uint16_t code_page);

  // Cuts (spaces in the text, kind 0x0020) the line starts and the parts
  // the contexts select. cut_start_of_line: > 0 that many characters, -1 up
  // to the character before the first letter, -2 up to the first tab, 0 off.
  // Returns whether something was cut.
  bool HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, size_t count, int32_t cut_start_of_line);
  bool HandleOnlyPartsOfText(char* text, uint16_t* kinds, size_t count, int32_t cut_start_of_line);

  void ClearBeforeMulti_fileProcessing() { counts_ = {}; }
  const TPartsOfTextFileCountsRec& Parts_of_text_counts() const { return counts_; }

 private:
  template <class C>
  bool Handle(C* text, uint16_t* kinds, size_t count, int32_t cut_start_of_line);
  std::array<TSelectTextEntry, kSelectEntries> contexts_;
  TPartsOfTextFileCountsRec counts_;
};

}  // namespace qs
