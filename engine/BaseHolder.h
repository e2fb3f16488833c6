// TQSBaseHolder: the base of every computation holder. It carries the locale
// identifier, the code page and the Unicode flag of the holder's words, and
// the word routines for that encoding (copy, dispose, length, compare with the
// locale, positional match, read and write in the stored word form), the
// export selection refreshed before every export, and two worksheet flags.
//
// A word is zero-terminated text in the holder's encoding: 8-bit bytes of the
// code page (char) or UTF-16 (char16_t). Words are allocated by NewWordA /
// NewWordW (or the holder's copy routines) and released by DisposeWord, which
// does not depend on the encoding, so a word may be released after the holder
// changed its encoding. Every empty word is one shared, never-freed block
// (DisposeWord passes it by): words are never written through, and two words
// may be the same pointer only when both are empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BaseStream.h"

namespace qs {

// ---- raw words --------------------------------------------------------------

char* NewWordA(std::string_view text);
char16_t* NewWordW(std::u16string_view text);
// Storage for a word of n units, terminated at n; the caller fills units
// 0..n-1 (n = 0 gives the shared empty word). Released by DisposeWord.
char* AllocWordA(size_t n);
char16_t* AllocWordW(size_t n);
// The shared empty word (the storage of every empty word made here).
bool IsSharedEmptyWord(const void* word);
// A word of unknown length (StreamForms.h) read straight into a new word; a
// nil word gives an empty word. `word` is set only on success.
bool ReadUnknownLengthWordNewA(TQSStream& s, char*& word);
bool ReadUnknownLengthWordNewW(TQSStream& s, char16_t*& word);
// Releases a word of either encoding; nullptr is ignored.
void DisposeWord(void* word);
size_t WordLengthA(const char* word);       // 0 for nullptr
size_t WordLengthW(const char16_t* word);   // 0 for nullptr

// A positional query of Find_PosWord: the sought text, and whether it must
// stand at the start, at the end (both: the whole word), and whether a
// leading "#" in it stands for a number (one or more decimal digits, or "#").
struct TPosWordQuery {
  std::u16string word;
  bool case_sensitive = true;
  bool at_start = false;
  bool at_end = false;
  bool is_number = false;
};

class TQSBaseHolder {
 public:
  TQSBaseHolder();
  virtual ~TQSBaseHolder() = default;
  TQSBaseHolder(const TQSBaseHolder&) = delete;
  TQSBaseHolder& operator=(const TQSBaseHolder&) = delete;

  // Locale, code page and encoding.
  uint32_t LCID() const { return lcid_; }
  void SetLCID(uint32_t lcid) { lcid_ = lcid; }
  uint16_t CodePage() const { return code_page_; }
  void SetCodePage(uint16_t code_page) { code_page_ = code_page; }
  // The flag is read by workers that make lists from the lines while the
  // reader of the next text sets it again.
  bool Unicode() const { return unicode_.load(std::memory_order_relaxed); }
  virtual void SetUnicode(bool value) { unicode_.store(value, std::memory_order_relaxed); }
  // Takes the locale and the Unicode flag of another holder.
  void GetLCIDAndUnicode(const TQSBaseHolder& other);

  // ---- words in the holder's encoding ----
  // A new copy of a word in this encoding (nullptr gives an empty word).
  void* CopyWord(const void* word) const;
  // A new word in this encoding made from UTF-16 text (converted to the code
  // page for an 8-bit holder).
  void* NewWordFromString(std::u16string_view text) const;
  // A word of this encoding as UTF-16 text (nullptr gives "").
  std::u16string WordAsString(const void* word) const;
  // Length in characters (code units); 0 for nullptr.
  size_t WordLength(const void* word) const;
  // Compares two words of this encoding with the locale: <0, 0, >0. Only
  // identical words compare 0 (ties are broken by code units). nullptr is
  // the empty word.
  int CompareWords(const void* a, const void* b) const;
  // Compares a word of this encoding with UTF-16 text. Without case
  // sensitivity both are upper-cased with the locale first, so words that
  // differ only in case compare 0; that order is consistent with the
  // case-sensitive one, so a list sorted by CompareWords can be searched
  // either way.
  int CompareWordWithString(const void* word, std::u16string_view text, bool case_sensitive) const;
  // UTF-16 texts compared as CompareWordWithString compares.
  int CompareStrings(std::u16string_view a, std::u16string_view b, bool case_sensitive = true) const;
  // Positional match of a word against a query (see TPosWordQuery).
  bool WordMatchesPosition(const void* word, const TPosWordQuery& q) const;
  bool StringMatchesPosition(std::u16string_view text, const TPosWordQuery& q) const;
  // A new UTF-16 copy of an 8-bit word of the given code page.
  static char16_t* BaseConvertedToUnicode(uint16_t code_page, const char* word);
  // UTF-16 text of a word of either encoding.
  static std::u16string DataPointerToString(const void* word, uint16_t code_page, bool unicode);

  // Stored word form (StreamForms.h). Reading allocates a new word in this
  // encoding; a nil word becomes an empty word.
  bool WriteWord(TQSStream& s, const void* word) const;
  bool ReadWord(TQSStream& s, void*& word) const;

  // ---- export selection ----
  bool export_all_rows = true;
  bool export_all_columns = true;
  std::vector<int32_t> export_rows;     // rows to export when not all
  std::vector<int32_t> export_columns;  // columns to export when not all
  // Chooses rows and columns for the next exports (empty: all).
  void SetExportSelection(std::vector<int32_t> rows, std::vector<int32_t> columns);
  // Refreshes the all-rows and all-columns flags from the chosen rows and
  // columns before an export.
  virtual void CheckExportSettings();
  bool ExportsRow(int32_t row) const;
  bool ExportsColumn(int32_t column) const;

  // The plot and timeline worksheets of the current workbook were started.
  bool plot_worksheet_started = false;
  bool timeline_worksheet_started = false;
  // Set by the script API on the holders it creates: a run reports script progress.
  bool script_flag = false;
  // When on, switching the holder to Unicode converts the registered lists.
  bool convert_lists_on_unicode = true;
  // A flag of the holder that the tag-settings command (233) clears.
  bool tags_checked = false;

 private:
  uint32_t lcid_;
  uint16_t code_page_;
  std::atomic<bool> unicode_{true};
};

}  // namespace qs
