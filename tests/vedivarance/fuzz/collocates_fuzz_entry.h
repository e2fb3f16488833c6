// One fuzz input through the collocate readers:
//   byte 0     bits 0-2 choose the list version (10, 11, 12, 13, 23),
//              bits 3-4 the layout level of old rows, bit 5 8-bit words
//   the rest   collocate rows of that version, read until one fails (at
//              most 256), and the same bytes read as a whole list stream
// Rows read are saved at the current version and must read back equal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/BaseHolder.h"
#include "vedivarance/Collocates.h"

namespace qs::fuzz {

inline void RequireCollocates(bool ok) {
  if (!ok) __builtin_trap();
}

inline void ReadCollocatesBytes(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static constexpr int32_t kVersions[] = {10, 11, 12, 13, 23, 23, 23, 23};
  const int32_t version = kVersions[data[0] & 7];
  OldCollocateLayoutLevel() = (data[0] >> 3) & 3;
  TQSBaseHolder holder;
  holder.SetUnicode((data[0] & 0x20) == 0);

  TCollocateList list(&holder, &MakeEntryOf<TCollocateEntry>, 0);
  list.SetVersionNumber(version);
  TQSMemoryStream rows(data + 1, size - 1);
  for (int i = 0; i < 256; ++i) {
    auto e = std::make_unique<TCollocateEntry>(&list, &holder);
    if (!e->ReadFromStream(rows)) break;
    list.Add(std::move(e));
  }
  // A list read is sorted alphabetically: so is the one written.
  list.SortAlphabeticallyAscending();
  TQSMemoryStream again;
  RequireCollocates(list.SaveToStream(again));
  TCollocateList back(&holder, &MakeEntryOf<TCollocateEntry>, 0);
  RequireCollocates(again.Seek(0) && back.ReadFromStream(again) && back.Count() == list.Count());
  for (int32_t r = 0; r < list.Count(); ++r) {
    const TCollocateEntryRec32 a = list.CollocateData(r), b = back.CollocateData(r);
    RequireCollocates((!holder.Unicode() || a.wd == b.wd) && a.freqs == b.freqs && a.lemma_freqs == b.lemma_freqs && a.total == b.total);
  }

  TCollocateList whole(&holder, &MakeEntryOf<TCollocateEntry>, 0);
  TQSMemoryStream all(data + 1, size - 1);
  whole.ReadFromStream(all);
  OldCollocateLayoutLevel() = 3;
}

}  // namespace qs::fuzz
