// TIndexTypeList: the types of an index sorted on their words, as the
// look-ups by word halve over them (TIndexHandler::SetupSortedWords, Find).
// Items point to type records held elsewhere (the type tree's, whose words
// they share) or, after ReadFromStream, to copies the list owns.
//
// Stream, little-endian:
//   Int32     n, the number of records
//   UInt8     the list's status byte (0 after creation and Clear)
//   n x 40    each record as the index holds it: the 36 stored bytes of
//             TIndexTypeRec (IndexFiles.h), then 4 bytes where the word
//             pointer was, written 0 and ignored on reading (a record read
//             back has no word)
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/BaseStream.h"
#include "indexes/IndexFiles.h"

namespace qs {

class TIndexHandler;

inline constexpr int kIndexTypeListRecBytes = 40;

class TIndexTypeList {
 public:
  explicit TIndexTypeList(TIndexHandler* handler = nullptr) : pertenceA(handler) {}
  TIndexTypeList(const TIndexTypeList&) = delete;
  TIndexTypeList& operator=(const TIndexTypeList&) = delete;

  // Empties the list (and frees the records it owns); status 0.
  void Clear();
  size_t size() const { return items.size(); }
  const TIndexTypeRec* operator[](size_t i) const { return items[i]; }

  bool SaveToStream(TQSStream& s) const;
  // Replaces the list by the stream's records. False, with the list empty,
  // for a count the bytes left cannot hold or a short read.
  bool ReadFromStream(TQSStream& s);

  // In word order once sorted.
  std::vector<const TIndexTypeRec*> items;
  uint8_t status = 0;
  TIndexHandler* pertenceA;

 private:
  std::vector<std::unique_ptr<TIndexTypeRec>> owned_;
};

}  // namespace qs
