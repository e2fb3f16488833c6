// One row of a word list: TWordlist_entry_rec (the row's data) and
// TWordlistEntry, the list entry that owns it. The three words are
// zero-terminated text in the holder's encoding, allocated with the holder's
// word routines and released by the row.
//
// Row record in a list stream, for list version v (the list writes 24):
//   Int32  n_texts
//   Int32  freq
//   Single dispersion                       only when v > 21
//   word   word of unknown length (StreamForms.h, holder's encoding)
//   word   prefix                           only when v > 10
//   word   suffix                           only when v > 10
// A nil word reads as an empty one; absent fields read as 0 or empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/BaseListObject.h"

namespace qs {

// The data of one word-list row (memory only; streamed field by field).
struct TWordlist_entry_rec {
  int32_t n_texts = 0;     // texts the word occurs in
  int32_t freq = 0;        // frequency
  float dispersion = 0;    // dispersion over the run's divisions (0: not computed)
  void* word = nullptr;    // owned by the row
  void* prefix = nullptr;  // owned by the row (the tag under tag treatments 1 and 3)
  void* suffix = nullptr;  // owned by the row
};

// The list version from which a row carries its dispersion, and its affixes.
inline constexpr int32_t kWordRowDispersionFromVersion = 22;
inline constexpr int32_t kWordRowAffixesFromVersion = 11;

class TWordlistEntry : public TQSBaseListObject {
 public:
  TWordlistEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  ~TWordlistEntry() override;

  // Rows are many and small: they come from a pool of slabs instead of one
  // heap block each (WordListEntry.cpp).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  // Memory the pool has taken for rows not yet made.
  struct FreshRowMemory {
    char* at;
    size_t bytes;
  };
  // Makes the pool hold room for `rows` rows beyond those it can hand out
  // now, and returns the memory it took for them (nothing when it had room),
  // so that its pages can be touched ahead of the rows (on any thread, as
  // long as no row is made meanwhile).
  static std::vector<FreshRowMemory> ReserveRows(size_t rows);

  TWordlist_entry_rec data;

  // Releases the three words and zeroes the record.
  void ZeroTheDataRec() override;
  void ConvertEntryToUnicode(uint16_t cp) override;
  float GetDispersion() const override { return data.dispersion; }
  std::u16string MainWordOnly() const override;
  std::u16string MainWordPrefix() const override;
  std::u16string MainWordSuffix() const override;
  // Column 1 the word, 2 the frequency, 4 the texts, the set column the
  // category; other columns as the base.
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  // Column 1 replaces the word (a copy in the holder's encoding); column 2
  // sets the frequency when the text is an integer; the set column sets the
  // category. The list is marked edited.
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  std::u16string GetAPrefixAsString(int32_t row, int32_t column) const override;
  void SetAPrefixAsString(int32_t row, int32_t column, const std::u16string& v) override;
  std::u16string GetASuffixAsString(int32_t row, int32_t column) const override;
  void SetASuffixAsString(int32_t row, int32_t column, const std::u16string& v) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override { return data.word; }
  int32_t MainNTexts() const override { return data.n_texts; }
  int32_t MainWordFrequency() const override { return data.freq; }
  int32_t MainWordLength() const override;

  // Replaces one of the three words with a copy of `text` in the holder's
  // encoding (an empty word for ""), releasing the old one.
  void SetWord(const std::u16string& text) { Replace(data.word, text); }
  void SetPrefix(const std::u16string& text) { Replace(data.prefix, text); }
  void SetSuffix(const std::u16string& text) { Replace(data.suffix, text); }
  // Takes over a word already in the holder's encoding (released by the row).
  void AdoptWord(void* word);

 private:
  void Replace(void*& field, const std::u16string& text);
  std::u16string AsText(const void* word) const;
  void MarkListEdited() const;
};

// Integer text to value; false when the text is not a whole decimal integer
// within Int32 (surrounding spaces allowed).
bool ParseInt32Text(const std::u16string& text, int32_t& value);

}  // namespace qs
