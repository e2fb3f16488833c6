// Readers and writers of the result-file head; the layout is in
// ResultFileHeader.h.
#include "results/ResultFileHeader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/StreamForms.h"
#include "platform/encodings.h"

namespace qs {
namespace {

// Gives false in every case, so that a reader can set the failure text and return in one
// statement.
bool Fail(std::u16string* why, const char16_t* text) {
  if (why) *why = text;
  return false;
}

// |v| without overflow (INT_MIN gives INT_MAX).
int32_t SafeAbs(int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

constexpr size_t kKwMaxWantedOffset = 1048;
constexpr size_t kKwRecordVersionOffset = 1592;

// Goes through memcpy because the field is reached by byte offset, which need not suit an aligned
// Int32 access.
int32_t GetInt(const void* rec, size_t off) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, 4);
  return v;
}
void SetInt(void* rec, size_t off, int32_t v) { std::memcpy(static_cast<uint8_t*>(rec) + off, &v, 4); }

// The older display-font record of version-5 keyword settings (layout in
// ResultFileHeader.h).
constexpr size_t kOldFontOffset = 8;
constexpr size_t kOldFontNameMax = 32;
constexpr size_t kFontNameOffset = offsetof(settings::Tfixed_lang_details32, font_name);
constexpr size_t kFontNameUnits = sizeof(settings::Tfixed_lang_details32::font_name) / sizeof(char16_t);
static_assert(kFontNameOffset == 332 && kFontNameUnits == 101);
// The old record ends exactly where preference begins (8 + 3 + 32 = 43), so a full 32-character
// name stays clear of that field.
static_assert(kOldFontOffset + 3 + kOldFontNameMax == offsetof(settings::Tfixed_lang_details32, preference));

// Works in place on a record already read. The old bytes are only read, and the name is written
// from offset 332, well past them, so the source is not overwritten while it is in use.
void RebuildFontFromOldRecord(QS_keywords_settings_type32& rec) {
  const uint8_t* old = reinterpret_cast<const uint8_t*>(&rec) + kOldFontOffset;
  // The length byte comes from the file and is capped to keep the view inside the old record: 200
  // is taken as 32.
  const size_t length = old[2] < kOldFontNameMax ? old[2] : kOldFontNameMax;
  std::string_view name(reinterpret_cast<const char*>(old + 3), length);
  // Without a zero byte find gives npos, and substr then keeps the whole name.
  name = name.substr(0, name.find('\0'));
  const uint16_t cp = rt::CodePageKnown(rec.lang.win_codepage) ? rec.lang.win_codepage : uint16_t{1252};
  std::u16string wide;
  // A name that cannot be converted becomes empty; the character set and size are still taken
  // over.
  if (!rt::CodePageToUtf16(cp, name, wide)) wide.clear();
  rec.lang.font_charset = old[0];
  rec.lang.font_size = old[1];
  // The name is copied as bytes: the record is packed.
  uint8_t* font_name = reinterpret_cast<uint8_t*>(&rec) + kFontNameOffset;
  std::memset(font_name, 0, kFontNameUnits * sizeof(char16_t));
  // At most 100 of the 101 units are copied, so the last one stays zero from the memset and ends
  // the name.
  std::memcpy(font_name, wide.data(), std::min(wide.size(), kFontNameUnits - 1) * sizeof(char16_t));
}

}  // namespace

TCheckSignature EmptyCheckSignature() {
  TCheckSignature c;
  std::memset(&c, 0, sizeof c);
  return c;
}

void SetCheckSignatureText(TCheckSignature& check, std::string_view text) {
  const size_t n = text.size() < size_t(kCheckSignatureTextMax) ? text.size() : kCheckSignatureTextMax;
  // This clears byte 56 as well, so a holder-data marker has to be set after the text, not before.
  std::memset(check.text, 0, sizeof check.text);
  std::memcpy(check.text, text.data(), n);
  check.text_length = static_cast<uint8_t>(n);
}

// The text is not cut at a zero byte, and with a length byte of 40 or more it includes byte 56,
// the marker. DiskFileType leaves that byte out; CheckAsText shows it unless a zero comes earlier.
std::string CheckSignatureText(const TCheckSignature& check) {
  const size_t n = check.text_length < kCheckSignatureTextMax ? check.text_length : kCheckSignatureTextMax;
  return std::string(reinterpret_cast<const char*>(check.text), n);
}

TCheckSignature ResultFileCheck(uint8_t tool, TTextoriumList list_type, int32_t cheight,
                                int32_t cwidth, int32_t pixels) {
  TCheckSignature c = EmptyCheckSignature();
  c.signature = CurrentSignature(tool);
  // 0 - pixels in 64 bits: a density of INT_MIN cannot be negated.
  const int64_t neg = -static_cast<int64_t>(pixels);
  // A density of 96 is stored as -96. INT_MIN would give 2147483648, one more than an Int32 holds,
  // and is stored as INT32_MAX.
  c.pixels = neg > INT32_MAX ? INT32_MAX : static_cast<int32_t>(neg);
  SetCheckSignatureText(c, ListSignature(list_type));
  c.height = cheight;
  c.width = cwidth;
  return c;
}

int DiskFileType(const TCheckSignature& check) {
  size_t n = check.text_length < kCheckSignatureTextMax ? check.text_length : kCheckSignatureTextMax;
  // Byte 56 carries the marker in files with holder data, never a character
  // of a signature (they have at most 39).
  if (n == size_t(kCheckSignatureTextMax)) n = kCheckSignatureTextMax - 1;
  return ListTypeFromSignature(std::string_view(reinterpret_cast<const char*>(check.text), n));
}

// The text may come from a file of any kind, so it ends at the first zero byte and each character
// outside printable ASCII becomes a question mark.
std::u16string CheckAsText(const TCheckSignature& check) {
  std::u16string list;
  for (char c : CheckSignatureText(check)) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == 0) break;
    list += b >= 0x20 && b < 0x7F ? static_cast<char16_t>(b) : u'?';
  }
  return u"tool signature " + SignatureAsText(check.signature) + u", list signature \"" + list + u"\"";
}

bool IsResultFileCheck(const TCheckSignature& check, std::u16string* why) {
  if (IsToolSignature(check.signature)) return true;
  if (why) *why = u"not a result file of this system (its header carries the " + CheckAsText(check) + u")";
  return false;
}

bool CheckIsOfTool(const TCheckSignature& check, uint8_t tool, std::u16string* why) {
  if (!IsResultFileCheck(check, why)) return false;
  const int type = DiskFileType(check);
  // When the list type is known it decides alone, and the tool signature may be that of another
  // tool, as in files of older writers. Only when the list signature names no type (-1) must the
  // tool signature be this tool's own.
  if (type >= 0 ? ToolTypeFromListType(static_cast<TTextoriumList>(type)) == tool
                : check.signature == CurrentSignature(tool))
    return true;
  if (why) *why = u"not a result file of this tool (its header carries the " + CheckAsText(check) + u")";
  return false;
}

// Replaces the whole header, so anything the caller had set in it, byte 56 included, is lost.
void FillCheckForList(TCheckSignature& check, TTextoriumList list_type) {
  check = ResultFileCheck(ToolTypeFromListType(list_type), list_type, 0, 0, 0);
}

bool CheckIsForList(const TCheckSignature& check, TTextoriumList list_type, std::u16string* why) {
  if (!IsResultFileCheck(check, why)) return false;
  if (DiskFileType(check) == int(list_type)) return true;
  if (why)
    *why =
        u"not a file of the " + ListTypeName(list_type) + u" kind (its header carries the " + CheckAsText(check) + u")";
  return false;
}

bool WriteCheckSignature(TQSStream& s, const TCheckSignature& check) {
  return s.WriteBuffer(&check, sizeof check);
}

// Reads into a local header, so check keeps its former contents when the file is too short.
bool ReadCheckSignature(TQSStream& s, TCheckSignature& check, std::u16string* why) {
  TCheckSignature c;
  if (!s.ReadBuffer(&c, sizeof c)) return Fail(why, u"the file is too short for a result-file header");
  check = c;
  return true;
}

// ---- holder data ------------------------------------------------------------

void TTextoriumHolderExtraStuffHolder::Clear() {
  std::memset(&data, 0, sizeof data);
  parent_filename.clear();
  spare_extra = 0;
}

// The parent name is written whatever version data holds, while ReadFromStream looks for it only
// above version 17. The version must therefore be set before saving.
bool TTextoriumHolderExtraStuffHolder::SaveToStream(TQSStream& s) const {
  return s.WriteBuffer(&data, sizeof data) && WriteAString(s, parent_filename);
}

bool TTextoriumHolderExtraStuffHolder::ReadFromStream(TQSStream& s, std::u16string* why) {
  Clear();
  if (!s.ReadBuffer(&data, sizeof data)) {
    Clear();
    return Fail(why, u"the holder data of the result file is cut short");
  }
  if (data.TextoriumHolderVersion > kLastVersionWithoutParentName) {
    // After a bad name the 464 bytes already read stay in data, unlike the short read above, which
    // clears everything.
    if (!ReadAString(s, parent_filename))
      return Fail(why, u"the parent file name in the holder data is damaged");
    return true;
  }
  if (!s.Skip(kOldHolderDataTailBytes)) return Fail(why, u"the holder data of the result file is cut short");
  return true;
}

// ---- fixed blocks -------------------------------------------------------------

bool WriteTextSettingsBlock(TQSStream& s, TTextsett_rec32& rec) {
  rec.lang.saved_flag = 1;
  return s.WriteBuffer(&rec, sizeof rec);
}

bool ReadTextSettingsBlock(TQSStream& s, int32_t holder_version, TTextsett_rec32& out,
                           std::u16string* why) {
  // The version is checked before any byte is read, so a refusal leaves the stream where it was
  // and out unchanged.
  if (holder_version < kFirstKnownTextSettingsVersion)
    return Fail(why, u"the text settings of this result file have an older layout that cannot be read");
  TTextsett_rec32 rec;
  if (!s.ReadBuffer(&rec, sizeof rec)) return Fail(why, u"the text settings of the result file are cut short");
  out = rec;
  return true;
}

bool WriteColoursBlock(TQSStream& s, const TColoursBlock& colours) {
  return s.WriteBuffer(colours.data(), colours.size());
}

bool ReadColoursBlock(TQSStream& s, TColoursBlock& colours, std::u16string* why) {
  TColoursBlock c;
  if (!s.ReadBuffer(c.data(), c.size())) return Fail(why, u"the colours of the result file are cut short");
  colours = c;
  return true;
}

bool WriteKeywordSettingsBlock(TQSStream& s, QS_keywords_settings_type32& rec) {
  if (rec.colours_version < kMinKeywordSettingsRecordVersion) rec.colours_version = kMinKeywordSettingsRecordVersion;
  const int32_t wanted = SafeAbs(GetInt(&rec, kKwMaxWantedOffset));
  // The stored value is never positive: 500 and -500 both go out as -500, and 0 as -1. The
  // caller's record keeps the negative value after the write, so code that goes on using it must
  // allow for that; writing it again gives the same bytes.
  SetInt(&rec, kKwMaxWantedOffset, -(wanted < 1 ? 1 : wanted));
  rec.lang.saved_flag = 1;
  return s.WriteBuffer(&rec, sizeof rec);
}

bool ReadKeywordSettingsBlock(TQSStream& s, int32_t holder_version, QS_keywords_settings_type32& rec,
                              std::u16string* why) {
  std::memset(&rec, 0, sizeof rec);
  if (holder_version < kFirstKnownKeywordSettingsVersion)
    return Fail(why, u"the keyword settings of this result file have an older layout that cannot be read");
  if (!s.ReadBuffer(&rec, sizeof rec)) {
    // A short read may have filled part of the record, so it is zeroed again and the caller never
    // sees half a block.
    std::memset(&rec, 0, sizeof rec);
    return Fail(why, u"the keyword settings of the result file are cut short");
  }
  // Only version 5 needs this: lower versions were refused above, and in higher ones the font
  // already lies in its present place.
  if (holder_version == kOldFontKeywordSettingsVersion) RebuildFontFromOldRecord(rec);
  // Undoes the sign the writer put on: -500 becomes 500. A value stored as positive passes
  // unchanged.
  SetInt(&rec, kKwMaxWantedOffset, SafeAbs(GetInt(&rec, kKwMaxWantedOffset)));
  return true;
}

// GetInt and SetInt reach the record by number, so a change to its layout has to stop the build
// here rather than alter the wrong bytes.
static_assert(offsetof(QS_keywords_settings_type32, MaxWanted) == kKwMaxWantedOffset);
static_assert(offsetof(QS_keywords_settings_type32, colours_version) == kKwRecordVersionOffset);

// ---- the head as one ----------------------------------------------------------

bool ReadResultFileHead(TQSStream& s, TResultFileHead& out, std::u16string* why) {
  out.extra.Clear();
  out.has_holder_data = false;
  out.list_type = -1;
  if (!ReadCheckSignature(s, out.check, why)) return false;
  if (!IsResultFileCheck(out.check, why)) return false;
  // This can be -1 although the head is accepted, since only the tool signature was checked; a
  // caller that needs a certain kind of list must test it.
  out.list_type = DiskFileType(out.check);
  if (!HasHolderData(out.check)) return true;
  out.has_holder_data = true;
  // A failure here leaves has_holder_data true and check and list_type filled, so the return value
  // must be looked at before the fields.
  return out.extra.ReadFromStream(s, why);
}

}  // namespace qs
