/*
 * Holds section starts in the order they were added until SortSectionTags is called, and stores or
 * restores them as a count followed by position and text pairs. Saving keeps the current order and
 * does not sort.
 */
#include "reader/SectionStarts.h"

#include <algorithm>

#include "engine/StreamForms.h"

namespace qs {

void TSectionStartsList::Add(int32_t byte_position, std::u16string text) {
  items_.push_back({byte_position, std::move(text)});
}

void TSectionStartsList::SortSectionTags() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TSectionStart& a, const TSectionStart& b) {
                     return a.byte_position < b.byte_position;
                   });
}

bool TSectionStartsList::SaveToStream(TQSStream& s) const {
  // A failed write returns at once and leaves what was already written in the stream.
  if (!s.WriteInt32(static_cast<int32_t>(items_.size()))) return false;
  for (const auto& it : items_)
    if (!s.WriteInt32(it.byte_position) || !WriteAString(s, it.text)) return false;
  return true;
}

bool TSectionStartsList::ReadFromStream(TQSStream& s) {
  items_.clear();
  int32_t count = 0;
  // Each start needs at least 8 bytes: refuse counts the stream cannot hold.
  if (!s.ReadInt32(count) || count < 0 || static_cast<int64_t>(count) * 8 > s.Remaining())
    return false;
  // The starts are gathered aside and moved in only when all were read; an early return therefore
  // leaves the list empty, as cleared above.
  std::vector<TSectionStart> read;
  read.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TSectionStart st;
    if (!s.ReadInt32(st.byte_position) || !ReadAString(s, st.text)) return false;
    read.push_back(std::move(st));
  }
  items_ = std::move(read);
  return true;
}

}  // namespace qs
