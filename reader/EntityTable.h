// HTML character entities: a reader of simple user text files (one item per
// line), the entity table built on it, the process-wide table with its three
// built-in entries, and entity replacement in UTF-16 text.
//
// Entity file ("html_entities.txt"): one entry a line, "&name", a tab or a
// space, then the character's number or the character itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/BaseStream.h"
#include "reader/TextPlaces.h"

namespace qs {

// Reads a simple user text file and hands each item to AddIfFormatOK.
// Items end at NUL, LF, FF, CR and "," (UTF-16 files also VT, "(" and ")").
class TSimpleUserTextFileReader {
 public:
  virtual ~TSimpleUserTextFileReader() = default;
  // False when the file does not exist or cannot be read.
  bool LoadedFromFile(const std::u16string& file_name);
  // True when the stream holds more than 1 byte, which are then read whole.
  bool LoadedFromStream(TQSStream& s);
  virtual void AddIfFormatOK(std::u16string_view item) = 0;
  virtual void Clear() = 0;
};

struct TEntity_rec {
  int32_t char_num = 0;  // the character's number
  int32_t len = 0;       // length of human
  std::u16string human;  // the entity as written, "&gt;"
};

class TEntityRecList : public TSimpleUserTextFileReader {
 public:
  void Clear() override;
  // Clears the table, then reads the file.
  bool LoadedFromFile(const std::u16string& file_name);
  // Adds "&gt; 62", "&lt; 60" and "&ast; 42".
  void LoadUpDefaults();
  // "&name", a tab (else a space), then a number or a character.
  void AddIfFormatOK(std::u16string_view item) override;

  size_t Count() const { return items_.size(); }
  const TEntity_rec& operator[](size_t i) const { return items_[i]; }

  // The character number of the first entry whose human form equals name
  // without regard to case and whose number is not 0; 0 when none.
  int32_t Lookup(std::u16string_view name) const;
  // The length of the longest human form.
  size_t LongestName() const { return longest_; }

 private:
  std::vector<TEntity_rec> items_;
  std::unordered_map<std::u16string, int32_t> index_;  // case-folded name -> first non-zero
  size_t longest_ = 0;
  mutable std::u16string scratch_;  // the folded name of a look-up (no allocation per entity)
};

// The process-wide entity table (created with its built-in entries).
TEntityRecList& EntityTable();

// Replaces entities in text[0..length), in place, left to right, and returns
// the new length; text[new length] becomes 0 when new length < length, and
// text[length] must be addressable. Rules:
//   "&#x" + hex digits or "&#" + decimal digits, optional ";": the character
//     of that number (a surrogate pair above U+FFFF); 0, surrogate numbers
//     and numbers above U+10FFFF are left as they are;
//   "&" + other characters: the name runs to and including the first space
//     or ";" (or to the end); the first table entry equal to it without
//     regard to case and with a non-zero number replaces it;
//   anything else, and an "&" at the very end, stays.
size_t ReplaceEntitiesInPlace(char16_t* text, size_t length, const TEntityRecList& table);
size_t ReplaceEntitiesInPlace(char16_t* text, size_t length);  // the process-wide table
// The same, and each replacement is added to edits (TextPlaces.h), its
// bytes counted with unit_bytes, the file bytes of one unit as the chunk's
// places count them.
using TUnitBytes = uint32_t (*)(char16_t);
size_t ReplaceEntitiesInPlace(char16_t* text, size_t length, const TEntityRecList& table,
                              std::vector<TUnitEdit>* edits, TUnitBytes unit_bytes);
std::u16string ReplaceEntities(std::u16string_view text, const TEntityRecList& table);

}  // namespace qs
