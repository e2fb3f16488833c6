// The three tag lists a computation treats specially: tags to keep, tags to
// exclude and translation tags (entities and their one-character
// replacements). They are read from users' tag files and handed between the
// suite's programs in binary swap files in the process-wide temporary folder.
//
// Swap file ("tags_to_keep.dat", "tags_to_exclude.dat", "entity_tags.dat"),
// little-endian:
//   0  Int32  minus the number of items. A value of 0 or more is the item
//             count of a file without a version field, whose items are then
//             read with the list's current version (0 for a new list).
//   4  Int32  version, present only when the first value is negative:
//             0 or 1 (others are refused); written as max(1, list version)
//   then the items in list order:
//   keep / exclusion item:
//     0  UInt8  tag_type      1  Int16 partner     3  UInt8 isMediaTag
//        (a list whose partners need more than 16 bits is not written)
//     4  Int32  foreground    8  Int32 background
//     12 72 bytes `added`: isTagForTagStringOnlyDisplay, 7 bools, 64 extras
//        (absent in version 0, whose fixed part is the first 12 bytes)
//     then tag and description, each in the project's string form
//     (engine/StreamForms.h: Int32 unit count, UTF-16LE units)
//   translation item:
//     0  UInt16 short_form    2  UInt16 short_C1   then long_form (string form)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BaseStream.h"

namespace qs {

enum TTag_OnOffUnique : uint8_t {
  unique_tag = 0,
  on_tag = 1,
  off_tag = 2,
  on_middle_and_off_again_tag = 3,
};

#pragma pack(push, 1)
struct TAddedTagData {
  uint8_t isTagForTagStringOnlyDisplay = 0;
  uint8_t bools[7] = {};
  uint8_t extras[64] = {};
  bool operator==(const TAddedTagData&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TAddedTagData) == 72);

inline constexpr size_t kStoredTagFixedBytes = 84;
inline constexpr size_t kStoredTagFixedBytesV0 = 12;
inline constexpr int32_t kSwapFileVersion = 1;

struct TStoredTagRec {
  TTag_OnOffUnique tag_type = unique_tag;
  int32_t partner = -1;  // stored in 16 bits (see above)
  bool isMediaTag = false;
  int32_t foreground_colour = 0;
  int32_t background_colour = 0;
  TAddedTagData added;
  std::u16string tag;
  std::u16string description;
  bool operator==(const TStoredTagRec&) const = default;
};

// The fixed bytes of a saved tag, field by field, and n of them (12 or 84) read
// back; the rest of the record stays zero.
void StoredTagFixedToBytes(const TStoredTagRec& r, uint8_t out[kStoredTagFixedBytes]);
void StoredTagFixedFromBytes(const uint8_t* in, size_t n, TStoredTagRec& r);

struct TTranslateTagRec {
  char16_t short_form = 0;   // the replacement character
  uint16_t short_C1 = 0;     // its character kind
  std::u16string long_form;  // the text replaced (an entity, say)
  bool operator==(const TTranslateTagRec&) const = default;
};

// Colours a keep-list item gets when its line names none, and the background
// used with a named foreground alone.
struct TTagColourStyle {
  int32_t tag_text = 0;
  int32_t tag_background = 0xFFFFFF;
  int32_t base_background = 0xFFFFFF;
};

// The current colour style's tag colours from the shared settings.
TTagColourStyle CurrentTagColourStyle();

class TBaseSwapList {
 public:
  TBaseSwapList(uint32_t lcid, uint16_t code_page);
  virtual ~TBaseSwapList() = default;
  TBaseSwapList(const TBaseSwapList&) = delete;
  TBaseSwapList& operator=(const TBaseSwapList&) = delete;

  int32_t Version() const { return fVersion; }
  int32_t BadLines() const { return bad_lines; }
  int32_t Quotes() const { return quotes; }
  uint32_t LCID() const { return fLCID; }
  uint16_t Codepage() const { return fCodepage; }
  const std::u16string& CurrentTagType() const { return fCurrentTagType; }

  virtual size_t Count() const = 0;
  virtual void Clear() = 0;

  // The swap file's full name: the temporary folder, "/", the list's name.
  std::u16string TempFilename() const;
  virtual const char16_t* SwapFileName() const = 0;

  // Reads the swap file. A missing file gives false and leaves the list as
  // it was; a bad or cut-short file gives false (items read so far stay),
  // sets the failure message and writes a log line.
  bool LoadFromTempFile();
  // Writes the swap file through a temporary file renamed into place.
  bool SavedToTempfile();

  // The swap-file form on any stream (see the file comment).
  bool LoadFromStream(TQSStream& s);
  bool SaveToStream(TQSStream& s);

  // Reads a user tag file; the result is whether the file exists (and could
  // be read). Rejected items are counted in BadLines().
  virtual bool ReadFromUserSpecifiedFile(const std::u16string& file_name);
  // Parses one item of a user tag file into the list.
  virtual void ParseATagItem(std::u16string_view item) = 0;
  // Counts a wrong-format item and reports the first five of a file.
  void TryToFuss(std::u16string_view item);

 protected:
  virtual bool ReadItemFromStream(TQSStream& s, int32_t version) = 0;
  virtual bool SaveItemToStream(TQSStream& s, size_t index) = 0;
  virtual void AfterUserFileRead() {}

  int32_t fVersion = 0;
  int32_t quotes = 0;
  int32_t bad_lines = 0;
  uint32_t fLCID;
  uint16_t fCodepage;
  uint16_t fWrong_Format_strs = 0;
  std::u16string fCurrentTagType;
};

// The base of the keep and exclusion lists: items of TStoredTagRec.
class TStoredTagSwapList : public TBaseSwapList {
 public:
  using TBaseSwapList::TBaseSwapList;
  size_t Count() const override { return items_.size(); }
  void Clear() override { items_.clear(); }
  const std::vector<TStoredTagRec>& Items() const { return items_; }
  TStoredTagRec& Item(size_t i) { return items_[i]; }
  void Add(TStoredTagRec rec) { items_.push_back(std::move(rec)); }

 protected:
  bool ReadItemFromStream(TQSStream& s, int32_t version) override;
  bool SaveItemToStream(TQSStream& s, size_t index) override;

  std::vector<TStoredTagRec> items_;
  TStoredTagRec fTagHolder;  // the scratch item of parsing and comparing
};

// Tags to keep: kept in the text and marked in the kind array.
class TTagsToKeepList : public TStoredTagSwapList {
 public:
  TTagsToKeepList(uint32_t lcid, uint16_t code_page);

  const char16_t* SwapFileName() const override { return u"tags_to_keep.dat"; }
  void ParseATagItem(std::u16string_view item) override;
  // First item equal in type, partner, media flag, tag, description and colours.
  int32_t IndexOf(const TStoredTagRec& rec) const;
  // Pairs opening and closing tags of the same name (see the .cpp).
  void CheckTagPartners();
  // Compares item i's tag with the scratch item's by the list's locale.
  int32_t CompareWithBase(size_t i) const;
  void SetBase(size_t i) { fTagHolder = items_[i]; }

  // Colours used by ParseATagItem; taken from the shared settings unless set.
  void SetColourStyle(const TTagColourStyle& style);

 protected:
  void AfterUserFileRead() override { CheckTagPartners(); }

 private:
  TTagColourStyle ColourStyle() const;
  bool has_style_ = false;
  TTagColourStyle style_;
};

// Tags to exclude: blanked with everything up to their closing part.
class TTagsToDeleteList : public TStoredTagSwapList {
 public:
  TTagsToDeleteList(uint32_t lcid, uint16_t code_page);

  const char16_t* SwapFileName() const override { return u"tags_to_exclude.dat"; }
  void ParseATagItem(std::u16string_view item) override;
  int32_t IndexOf(const TStoredTagRec& rec) const;
};

// Translation tags: each long form is replaced by one character.
class TTagsToTranslateList : public TBaseSwapList {
 public:
  TTagsToTranslateList(uint32_t lcid, uint16_t code_page);

  size_t Count() const override { return items_.size(); }
  void Clear() override { items_.clear(); }
  const char16_t* SwapFileName() const override { return u"entity_tags.dat"; }
  // "long short": the long form, a space and the short form, which is one
  // character or, after "#" or "{", a number (decimal, or hexadecimal after
  // "x", "X" or "$"; a closing "}" or ";" may follow) of at most 0xFFFF.
  void ParseATagItem(std::u16string_view item) override;

  const std::vector<TTranslateTagRec>& Items() const { return items_; }
  void Add(TTranslateTagRec rec) { items_.push_back(std::move(rec)); }
  int32_t IndexOf(const TTranslateTagRec& rec) const;

 protected:
  bool ReadItemFromStream(TQSStream& s, int32_t version) override;
  bool SaveItemToStream(TQSStream& s, size_t index) override;

  std::vector<TTranslateTagRec> items_;
  TTranslateTagRec fbasedata;
};

// The number a translation item gives after "#" or "{" (text starts at that
// character); -1 when the text is not such a number.
int32_t MyFormatValidNumberStr(std::u16string_view text);

}  // namespace qs
