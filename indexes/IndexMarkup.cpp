/*
 * Gathers section starts from many texts into one flat list and moves that list to and from a
 * stream or a file. The stream pair writes and reads a magic, a version, a count and the entries;
 * the file pair wraps it and may add a trailer with an identity. Fields are read in exactly the
 * order they were written, so both sides must change together.
 */
#include "indexes/IndexMarkup.h"

#include <cstring>

#include "engine/SafeResultFileStream.h"
#include "engine/StreamForms.h"
#include "reader/SectionStarts.h"

namespace qs {
namespace {
constexpr uint8_t kMagic[4] = {0x51, 0x53, 0x4D, 0x55};
constexpr int32_t kVersion = 1;
constexpr int64_t kLeastEntryBytes = 12;
constexpr uint8_t kIdentityMagic[4] = {0x51, 0x53, 0x49, 0x44};
}  // namespace

void TIndexSectionStarts::TakeFrom(TSectionStartsList& starts, int32_t text_number) {
  for (const TSectionStart& s : starts.Items()) items_.push_back({text_number, s.byte_position, s.text});
  starts.Clear();
}

bool TIndexSectionStarts::SaveToStream(TQSStream& s) const {
  if (!s.WriteBuffer(kMagic, 4) || !s.WriteInt32(kVersion) || !s.WriteInt32(static_cast<int32_t>(items_.size())))
    return false;
  for (const TIndexSectionStart& e : items_)
    if (!s.WriteInt32(e.text_number) || !s.WriteInt32(e.byte_position) || !WriteAString(s, e.text)) return false;
  return true;
}

bool TIndexSectionStarts::ReadFromStream(TQSStream& s) {
  items_.clear();
  uint8_t magic[4];
  int32_t version = 0, n = 0;
  // With 30 bytes remaining a count of 2 passes and 3 is refused (30 / 12 = 2), so a damaged count
  // cannot cause a huge allocation below.
  if (!s.ReadBuffer(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !s.ReadInt32(version) ||
      version != kVersion || !s.ReadInt32(n) || n < 0 || n > s.Remaining() / kLeastEntryBytes)
    return false;
  std::vector<TIndexSectionStart> tmp(static_cast<size_t>(n));
  for (TIndexSectionStart& e : tmp)
    if (!s.ReadInt32(e.text_number) || !s.ReadInt32(e.byte_position) || !ReadAString(s, e.text)) return false;
  // Replaced only once every entry has been read, so a short read leaves the list empty, not half
  // filled.
  items_ = std::move(tmp);
  return true;
}

bool TIndexSectionStarts::SaveToFile(const std::u16string& name, int32_t identity) const {
  auto f = TSafeResultFileStream::Create(name);
  if (!f || !SaveToStream(*f)) return false;
  if (identity != 0 && (!f->WriteBuffer(kIdentityMagic, 4) || !f->WriteInt32(identity))) return false;
  return f->Commit();
}

bool TIndexSectionStarts::ReadFromFile(const std::u16string& name, int32_t* identity) {
  auto f = TQSFileStream::Open(name, TQSFileStream::Mode::kRead);
  if (!f || !ReadFromStream(*f)) return false;
  if (identity) {
    *identity = 0;
    uint8_t magic[4];
    int32_t id = 0;
    // The trailer is 4 bytes of magic and 4 of identity. When it is missing or different the read
    // still succeeds, with identity 0.
    if (f->Remaining() >= 8 && f->ReadBuffer(magic, 4) && std::memcmp(magic, kIdentityMagic, 4) == 0 &&
        f->ReadInt32(id))
      *identity = id;
  }
  return true;
}

}  // namespace qs
