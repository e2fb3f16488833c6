// The common head of every result file (word list ".lst", vedivarance ".cnc",
// keywords ".kws"): the 57-byte header, the holder data that follows it in
// files of the current generation, and three fixed blocks that derived
// holders write later in the file (text settings, colours, keyword settings).
// All integers are little-endian.
//
// Header TCheckSignature, 57 bytes:
//   0   4  Int32 tool signature of the kind of result (Signatures.h); files
//          of older writers carry the tool then current
//   4   4  Int32 minus the pixel density the saver passed (0 when 0)
//   8   4  Int32 client height passed by the saver
//   12  4  Int32 client width passed by the saver
//   16  1  length of the list signature (at most 40)
//   17 40  the list signature, 8-bit characters, zero-filled
//   56     (the 40th signature byte) 9 when holder data follows
// Other files fill the same record their own way (statistics files, index
// files, chosen-texts files); their writers leave byte 56 at 0.
//
// Holder data, present when header byte 56 is 9:
//   0    4  Int32 holder version (writers store at least 19)
//   4   52  spare Booleans
//   56   4  Int32 main-list count: entries of the main list
//   60   4  Int32 saved relative-entropy basis
//   64  96  spare Int32 (24)
//   160 104 spare Singles (26)
//   264 200 spare Doubles (25)
//   464      version > 17: the parent file name as a string (StreamForms.h);
//            version <= 17: 20 bytes of older files, skipped
//
// Text settings block: the 3,028 bytes of TTextsett_rec32, byte 2 set to 1.
// Colours block: 192 bytes, carried unchanged.
// Keyword settings block: the 2,664 bytes of QS_keywords_settings_type32 with
//   byte 2 set to 1, the Int32 at 1592 (record version) at least 7 and the
//   Int32 at 1048 (largest number of key words wanted) stored as
//   -max(1, |value|); the reader restores |stored|.
//   Under holder version 5 the display font (330-533: character set, size,
//   101 UTF-16 units of face name) was kept in an older 35-byte record at 8:
//     8   1  character set
//     9   1  size in points
//     10 33  face name, a counted 8-bit string (length byte, up to 32
//            characters in the record's code page at 46; 1252 when unknown)
//   The reader of such a block rebuilds 330-533 from it (the name ends at
//   its length or at a zero byte) and leaves 8-42 as they are.
//
// Versions: writers raise the holder version to at least 19. Text settings
// written under holder versions below 19 and keyword settings written under
// versions below 5 have older layouts whose bytes are not known here: they
// are refused with a failure text.
//
// Every reader checks what it reads against the bytes remaining, takes the
// contents of fixed blocks as they lie, and returns false with a failure
// text (when `why` is given) on a short or bad read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/BaseStream.h"
#include "results/Signatures.h"
#include "settings/SettingsBlock.h"

namespace qs {

using settings::QS_keywords_settings_type32;
using settings::TTextsett_rec32;

inline constexpr int kCheckSignatureBytes = 57;
inline constexpr int kCheckSignatureTextMax = 40;
inline constexpr uint8_t kHolderDataMarker = 9;
inline constexpr int kHolderDataMarkerOffset = 56;
inline constexpr int32_t kMinWrittenHolderVersion = 19;
inline constexpr int32_t kLastVersionWithoutParentName = 17;
inline constexpr int kOldHolderDataTailBytes = 20;
inline constexpr int kHolderDataStoredBytes = 464;
inline constexpr int kColoursBlockBytes = 192;
inline constexpr int32_t kFirstKnownTextSettingsVersion = 19;
inline constexpr int32_t kFirstKnownKeywordSettingsVersion = 5;
inline constexpr int32_t kOldFontKeywordSettingsVersion = 5;
inline constexpr int32_t kMinKeywordSettingsRecordVersion = 7;

#pragma pack(push, 1)

struct TCheckSignature {
  int32_t signature;                     // 0
  int32_t pixels;                        // 4: minus the pixel density
  int32_t height;                        // 8
  int32_t width;                         // 12
  uint8_t text_length;                   // 16
  uint8_t text[kCheckSignatureTextMax];  // 17; text[39] is byte 56
};

struct TTextoriumHolderExtraStuff {
  int32_t TextoriumHolderVersion;        // 0
  uint8_t spare_Bools[52];               // 4
  int32_t main_list_count;               // 56
  int32_t Saved_RelativeEntropyBasis;    // 60
  int32_t spare_integers[24];            // 64
  float spare_singles[26];               // 160
  double spare_doubles[25];              // 264
};

#pragma pack(pop)

static_assert(sizeof(TCheckSignature) == kCheckSignatureBytes);
static_assert(offsetof(TCheckSignature, text_length) == 16);
static_assert(offsetof(TCheckSignature, text) + kCheckSignatureTextMax - 1 == kHolderDataMarkerOffset);
static_assert(sizeof(TTextoriumHolderExtraStuff) == kHolderDataStoredBytes);
static_assert(offsetof(TTextoriumHolderExtraStuff, main_list_count) == 56);
static_assert(offsetof(TTextoriumHolderExtraStuff, Saved_RelativeEntropyBasis) == 60);
static_assert(offsetof(TTextoriumHolderExtraStuff, spare_integers) == 64);
static_assert(offsetof(TTextoriumHolderExtraStuff, spare_singles) == 160);
static_assert(offsetof(TTextoriumHolderExtraStuff, spare_doubles) == 264);

using TColoursBlock = std::array<uint8_t, kColoursBlockBytes>;

// ---- header ---------------------------------------------------------------

// A zeroed header.
TCheckSignature EmptyCheckSignature();
// Copies at most 40 characters of `text` and sets the length byte.
void SetCheckSignatureText(TCheckSignature& check, std::string_view text);
// The signature text as stored (length byte capped at 40).
std::string CheckSignatureText(const TCheckSignature& check);
// A result-file header: the tool's signature, minus `pixels`, height, width
// and the list signature of the list type; byte 56 is 0 (the holder-data
// writer sets it). Writers pass ToolTypeFromListType(list_type).
TCheckSignature ResultFileCheck(uint8_t tool, TTextoriumList list_type, int32_t cheight,
                                int32_t cwidth, int32_t pixels);
inline bool HasHolderData(const TCheckSignature& check) {
  return check.text[kCheckSignatureTextMax - 1] == kHolderDataMarker;
}
// The list type that the header's signature names, or -1. The holder-data
// marker in byte 56 is not part of the text.
int DiskFileType(const TCheckSignature& check);
// The header's two signatures for a message: `tool signature "QSV7"
// (Vedivarances), list signature "VEDIVARANCE_LINES"`.
std::u16string CheckAsText(const TCheckSignature& check);
// True when the header carries one of the tools' signatures, whichever
// (Signatures.h); else false with *why (when given) naming what it carries.
bool IsResultFileCheck(const TCheckSignature& check, std::u16string* why = nullptr);
// IsResultFileCheck, and the list type the header names is of that tool's
// kind (ToolTypeFromListType); a list type without a signature of its own
// must come with that tool's signature. *why names what was found.
bool CheckIsOfTool(const TCheckSignature& check, uint8_t tool, std::u16string* why = nullptr);
// Writes (writing) or checks a plain header for a list type: the statistics,
// index and other stand-alone list files. A written header carries the
// signature of the list type's kind; a checked one IsResultFileCheck and
// names the list type (*why names what was found otherwise).
void FillCheckForList(TCheckSignature& check, TTextoriumList list_type);
bool CheckIsForList(const TCheckSignature& check, TTextoriumList list_type, std::u16string* why = nullptr);

bool WriteCheckSignature(TQSStream& s, const TCheckSignature& check);
// All 57 bytes or false.
bool ReadCheckSignature(TQSStream& s, TCheckSignature& check, std::u16string* why = nullptr);

// ---- holder data ----------------------------------------------------------

class TTextoriumHolderExtraStuffHolder {
 public:
  TTextoriumHolderExtraStuffHolder() { Clear(); }
  virtual ~TTextoriumHolderExtraStuffHolder() = default;

  void Clear();
  // The 464 bytes and the parent file name. False on a short write.
  virtual bool SaveToStream(TQSStream& s) const;
  // See the file comment; the data is zeroed first. False on a short read
  // or a bad parent-name string.
  virtual bool ReadFromStream(TQSStream& s, std::u16string* why = nullptr);

  int32_t MainListCount() const { return data.main_list_count; }
  void SetMainListCount(int32_t n) { data.main_list_count = n; }
  int32_t TextoriumHolderVersion() const { return data.TextoriumHolderVersion; }
  void SetTextoriumHolderVersion(int32_t v) { data.TextoriumHolderVersion = v; }

  TTextoriumHolderExtraStuff data;
  std::u16string parent_filename;
  int32_t spare_extra = 0;  // memory only
};

// ---- fixed blocks ----------------------------------------------------------

// Writes the 3,028 bytes with byte 2 set to 1 (the caller's record keeps it).
bool WriteTextSettingsBlock(TQSStream& s, TTextsett_rec32& rec);
// Reads the block written under `holder_version`; refuses older layouts.
bool ReadTextSettingsBlock(TQSStream& s, int32_t holder_version, TTextsett_rec32& out,
                           std::u16string* why = nullptr);

bool WriteColoursBlock(TQSStream& s, const TColoursBlock& colours);
bool ReadColoursBlock(TQSStream& s, TColoursBlock& colours, std::u16string* why = nullptr);

// Writes the 2,664 bytes after adjusting the caller's record (file comment).
bool WriteKeywordSettingsBlock(TQSStream& s, QS_keywords_settings_type32& rec);
// Zeroes `rec`, reads it by the holder version (refusing versions below 5,
// rebuilding the display font of version 5) and restores the Int32 at 1048
// to its absolute value.
bool ReadKeywordSettingsBlock(TQSStream& s, int32_t holder_version, QS_keywords_settings_type32& rec,
                              std::u16string* why = nullptr);

// ---- the head of a result file, read as one ------------------------------

struct TResultFileHead {
  TCheckSignature check{};
  int list_type = -1;          // DiskFileType of the header
  bool has_holder_data = false;
  TTextoriumHolderExtraStuffHolder extra;
};

// Reads the header, checks that it IsResultFileCheck, then reads the holder
// data when the marker says it follows. A file without the marker is valid
// with version 0.
bool ReadResultFileHead(TQSStream& s, TResultFileHead& out, std::u16string* why = nullptr);

}  // namespace qs
