// The section starts of every text of an index, kept in the ".markup" file
// so that later computations (the moving window) know where sections begin.
//
// ".markup" file (little-endian):
//   0  4  magic "QSMU" (51 53 4D 55)
//   4  4  Int32 layout version, 1
//   8  4  Int32 count, 0 <= count
//   12    count x { Int32 text number (from 1); Int32 byte position in that
//                   text; String text (engine/StreamForms.h) }
//   then   (written since builds carry an identity) magic "QSID"
//          (51 53 49 44) and Int32 the identity of the index's build
// A reader refuses a wrong magic or version, a negative count, a count the
// remaining bytes cannot hold (at least 12 bytes an entry) and a short read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/BaseStream.h"

namespace qs {

class TSectionStartsList;

struct TIndexSectionStart {
  int32_t text_number = 0;
  int32_t byte_position = 0;
  std::u16string text;
  bool operator==(const TIndexSectionStart&) const = default;
};

class TIndexSectionStarts {
 public:
  // Moves every start of one text's list in (the list is left empty).
  void TakeFrom(TSectionStartsList& starts, int32_t text_number);
  void Clear() { items_.clear(); }
  const std::vector<TIndexSectionStart>& Items() const { return items_; }

  bool SaveToStream(TQSStream& s) const;
  // Replaces the list; False (list empty) on a bad stream.
  bool ReadFromStream(TQSStream& s);
  // With the identity of the index's build (0 none: nothing written for it).
  bool SaveToFile(const std::u16string& name, int32_t identity = 0) const;
  // *identity (when given): the build identity kept, 0 when none.
  bool ReadFromFile(const std::u16string& name, int32_t* identity = nullptr);

 private:
  std::vector<TIndexSectionStart> items_;
};

}  // namespace qs
