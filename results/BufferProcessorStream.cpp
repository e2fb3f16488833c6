// The processed-buffer stream of the text buffer reader (layout in
// BufferProcessor.h): what a prepared chunk holds, written and read back
// whole. Every count read is checked against the bytes that remain.
#include <cstring>
#include <limits>

#include "results/BufferProcessor.h"
#include "reader/TagHandler.h"
#include "platform/failure.h"

namespace qs {
namespace {

// Bytes 2-3 and 8-11 carry no field; they go out as zeros because the whole array is zeroed first.
// The offsets must stay the same as in ReadDetails.
bool WriteDetails(TQSStream& s, const TBufferDetailsRec& d) {
  uint8_t b[kBufferDetailsBytes] = {};
  b[0] = d.HasMediaTags ? 1 : 0;
  b[1] = d.HasSectionTags ? 1 : 0;
  std::memcpy(b + 4, &d.ValidBufferCharacters, 4);
  std::memcpy(b + 12, d.Arr_OfTextMarkersFound.data(), 32);
  return s.WriteBuffer(b, sizeof b);
}

// A flag byte other than 0 counts as true, and d is left as it was when the read falls short.
bool ReadDetails(TQSStream& s, TBufferDetailsRec& d) {
  uint8_t b[kBufferDetailsBytes];
  if (!s.ReadBuffer(b, sizeof b)) return false;
  d.HasMediaTags = b[0] != 0;
  d.HasSectionTags = b[1] != 0;
  std::memcpy(&d.ValidBufferCharacters, b + 4, 4);
  std::memcpy(d.Arr_OfTextMarkersFound.data(), b + 12, 32);
  return true;
}

}  // namespace

// Nothing in the stream tells whether the FileHandledInfo record was written, so a chunk must be
// read back with the same value of continuing. A false return can leave part of the chunk in the
// stream.
bool TBufferProcessor::SaveProcessedBufferToStream(TQSStream& s, bool continuing) {
  try {
    if (!continuing && !s.WriteBuffer(&FileHandledInfo, sizeof FileHandledInfo)) return false;
    const int32_t n = BufferDetails.ValidBufferCharacters;
    if (!StartOfText || n < 0 || !kinds_valid_) return false;
    if (!s.WriteByte(chunk_wide_ ? 1 : 0) || !s.WriteInt32(n)) return false;
    const size_t unit = chunk_wide_ ? 2 : 1;
    if (!s.WriteBuffer(StartOfText, static_cast<size_t>(n) * unit)) return false;
    // The kinds run two entries past the text, at two bytes each: for n = 100 the count written is
    // 102 and 204 bytes follow.
    if (!s.WriteInt32(n + 2) || !s.WriteBuffer(fwchar_kinds.data(), static_cast<size_t>(n + 2) * 2)) return false;
    return WriteDetails(s, BufferDetails) && section_starts_->SaveToStream(s);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the processed text: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TBufferProcessor::ReadProcessedBufferFromStream(TQSStream& s, bool continuing) {
  try {
    ReleaseKinds();
    if (!continuing) {
      TFileHandledRec info;
      if (!s.ReadBuffer(&info, sizeof info)) return false;
      FileHandledInfo = info;
      if (fTagHandler) fTagHandler->SetUse_Unicode(FileHandledInfo.IsUnicode != 0);
      if (FileHandledInfo.IsUnicode) {
        if (WH) WH->SetUnicode(true);
        if (OnChangeUnicodeSettingTo) OnChangeUnicodeSettingTo(true);
      }
    }
    uint8_t wide = 0;
    int32_t n = 0;
    if (!s.ReadByte(wide) || wide > 1 || !s.ReadInt32(n)) return false;
    const int64_t unit = wide ? 2 : 1;
    // The count is held against the bytes that remain before it sizes a buffer, so a damaged one
    // cannot ask for a huge allocation. The upper limit leaves room for the spare units added
    // below.
    if (n < 0 || n > std::numeric_limits<int32_t>::max() - 4 || int64_t{n} * unit > s.Remaining()) return false;
    const size_t count = static_cast<size_t>(n);
    if (wide) {
      if (wide_.size() < count + 4) wide_.resize(count + 4);
      if (!s.ReadBuffer(wide_.data(), count * 2)) return false;
      // wide_ only grows and may still hold a longer earlier chunk, so the end of this text is
      // marked by hand.
      wide_[count] = wide_[count + 1] = 0;
      fBuffer = StartOfText = wide_.data();
      if (fTagHandler) fTagHandler->SetUse_Unicode(true);
    } else {
      // Sized in 16-bit units with at least 8 zero bytes after the text: a count of 5 gives 7
      // units, 14 bytes, of which 9 stay zero.
      raw_.assign((count + 8 + 1) / 2, u'\0');
      if (!s.ReadBuffer(raw_.data(), count)) return false;
      fBuffer = StartOfText = raw_.data();
    }
    chunk_wide_ = wide != 0;
    int32_t k = 0;
    // The kinds must match the text read above exactly, two entries more than n; the sum is made
    // in 64 bits.
    if (!s.ReadInt32(k) || int64_t{k} != int64_t{n} + 2 || int64_t{k} * 2 > s.Remaining()) return false;
    if (fwchar_kinds.size() < count + 2) fwchar_kinds.resize(count + 2);
    if (!s.ReadBuffer(fwchar_kinds.data(), (count + 2) * 2)) return false;
    // Read into a local record first, so that BufferDetails changes only after the section starts
    // have been read too. The character count in it is not used: n, already checked, stands.
    TBufferDetailsRec details;
    if (!ReadDetails(s, details)) return false;
    if (!section_starts_->ReadFromStream(s)) return false;
    BufferDetails.HasMediaTags = details.HasMediaTags;
    BufferDetails.HasSectionTags = details.HasSectionTags;
    BufferDetails.Arr_OfTextMarkersFound = details.Arr_OfTextMarkersFound;
    BufferDetails.ValidBufferCharacters = n;
    // Points at the last entry read, not past it; the vector itself may be longer after an earlier
    // chunk.
    fWCharKindsEnd = fwchar_kinds.data() + count + 1;
    kinds_valid_ = true;
    CurrentStreamSize = s.Position();
    return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the processed text: " + rt::CaughtExceptionText());
    ReleaseKinds();
    return false;
  }
}

}  // namespace qs
