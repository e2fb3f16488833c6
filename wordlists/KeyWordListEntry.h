// One row of a key-word list: TKeyword_entry_rec, the 44 bytes of the row
// that are stored in files, and TKeyWordEntry, the list entry that owns the
// record, its notes (a string list) and its word, prefix and suffix (text in
// the holder's encoding, released by the row).
//
// Record (44 bytes, little-endian):
//   0  Int32  frequency            occurrences in the study word list
//   4  Int32  reference frequency  occurrences in the reference word list
//   8  Single keyness              below 0 for a negative key word
//   12 Int32  texts                study texts the word occurs in
//   16 Single BIC score
//   20 4 bytes of the keywords computation (kept as read)
//   24 Single log ratio
//   28 UInt8  negative key word; 29-31 padding, 0
//   32 Int32  reference texts
//   36 8 bytes of the keywords computation (kept as read)
//
// Row in a list stream, by list version v (the list writes 23 or above):
//   v <= 10:       12 bytes (frequency, reference frequency, keyness); the
//                  rest of the record 0; no affixes; then the word
//   11 <= v <= 22: 48 bytes (the record and 4 bytes that are skipped),
//                  prefix, suffix, word; below 22 the negative flag is the
//                  sign of the keyness
//   v > 22:        44 bytes, the notes (string list, StreamForms.h),
//                  prefix, suffix, word
// Words are words of unknown length (StreamForms.h) in the holder's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/BaseListObject.h"

namespace qs {

class TQSBaseLemmaMatchCapableList;

#pragma pack(push, 1)
struct TKeyword_entry_rec {
  int32_t frequency;            // 0
  int32_t reference_frequency;  // 4
  float keyness;                // 8
  int32_t texts;                // 12
  float BIC;                    // 16
  uint8_t computation20[4];     // 20
  float log_ratio;              // 24
  uint8_t negative;             // 28
  uint8_t padding29[3];         // 29
  int32_t reference_texts;      // 32
  uint8_t computation36[8];     // 36
};
#pragma pack(pop)
static_assert(sizeof(TKeyword_entry_rec) == 44);
static_assert(offsetof(TKeyword_entry_rec, keyness) == 8);
static_assert(offsetof(TKeyword_entry_rec, BIC) == 16);
static_assert(offsetof(TKeyword_entry_rec, log_ratio) == 24);
static_assert(offsetof(TKeyword_entry_rec, negative) == 28);
static_assert(offsetof(TKeyword_entry_rec, reference_texts) == 32);

inline constexpr int32_t kKeywordRowOldestVersion = 10;       // up to: 12 bytes, no affixes
inline constexpr int32_t kKeywordRowSignFromVersion = 22;     // from: the stored negative flag
inline constexpr int32_t kKeywordRowNotesAfterVersion = 22;   // above: 44 bytes and notes

class TKeyWordEntry : public TQSBaseListObject {
 public:
  // An empty row (the list's entry class).
  TKeyWordEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // A row of the record that takes over the words (in the holder's
  // encoding; nullptr for none) and the notes.
  TKeyWordEntry(TQSBaseLemmaMatchCapableList* AParent, const TKeyword_entry_rec& d, void* word,
                void* prefix, void* suffix, std::vector<std::u16string> notes = {});
  ~TKeyWordEntry() override;

  TKeyword_entry_rec data{};
  std::vector<std::u16string> notes;
  void* word = nullptr;
  void* prefix = nullptr;
  void* suffix = nullptr;

  // Releases the words, empties the notes and zeroes the record.
  void ZeroTheDataRec() override;
  void ConvertEntryToUnicode(uint16_t cp) override;
  std::u16string MainWordOnly() const override;
  std::u16string MainWordPrefix() const override;
  std::u16string MainWordSuffix() const override;
  // Column 1 the word, 2 the frequency, 4 the texts, 5 the reference
  // frequency, 12 the category; others as the base.
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  // Column 1 replaces the word, column 2 sets the frequency when the text is
  // an integer, column 12 sets the category.
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  std::u16string GetAPrefixAsString(int32_t row, int32_t column) const override;
  void SetAPrefixAsString(int32_t row, int32_t column, const std::u16string& v) override;
  std::u16string GetASuffixAsString(int32_t row, int32_t column) const override;
  void SetASuffixAsString(int32_t row, int32_t column, const std::u16string& v) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override { return word; }
  int32_t MainNTexts() const override { return data.texts; }
  int32_t MainWordFrequency() const override { return data.frequency; }
  int32_t MainWordLength() const override;

 private:
  void Replace(void*& field, const std::u16string& text);
  std::u16string AsText(const void* w) const;
};

}  // namespace qs
