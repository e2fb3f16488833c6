// The section starts of one text: each kept media or section tag that the tag
// handler finds, with its byte position in the text and its text. The text
// buffer reader owns the list, the tag handler fills it chunk by chunk.
//
// Stored form (the reader's processed-buffer stream):
//   Int32 count    0 <= count
//   count x { Int32 byte position; String text (the project's string form,
//             engine/StreamForms.h) }
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/BaseStream.h"

namespace qs {

struct TSectionStart {
  int32_t byte_position = 0;
  std::u16string text;
  bool operator==(const TSectionStart&) const = default;
};

class TSectionStartsList {
 public:
  void Add(int32_t byte_position, std::u16string text);
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  const TSectionStart& operator[](size_t i) const { return items_[i]; }
  const std::vector<TSectionStart>& Items() const { return items_; }

  // Orders the starts by byte position; equal positions keep their order.
  void SortSectionTags();

  bool SaveToStream(TQSStream& s) const;
  // Replaces the list; on a bad or cut-short stream returns false and leaves
  // the list empty.
  bool ReadFromStream(TQSStream& s);

 private:
  std::vector<TSectionStart> items_;
};

}  // namespace qs
