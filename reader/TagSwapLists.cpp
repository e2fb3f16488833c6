/*
 * Keeps lists of tags and character entities, moving them between memory, binary swap files in the
 * temporary folder and text files written by users. The base class owns the file framing, the
 * error counters and the order of work, and calls virtual item routines that each list type fills
 * in. A user's file is read whole, split into items and handed item by item to the parser, which
 * appends what it accepts to the list and counts what it refuses. Partner links are list indexes,
 * so they hold only while the items keep their order and are worked out once the list is complete.
 */
#include "reader/TagSwapLists.h"

#include <cstring>
#include <map>

#include "engine/StreamForms.h"
#include "engine/SafeResultFileStream.h"
#include "engine/UserNotice.h"
#include "reader/UserTextFile.h"
#include "engine/WebColours.h"
#include "platform/char_kinds.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs {
namespace {

constexpr char16_t kTagsText[] = u"tags";
constexpr char16_t kEntitiesText[] = u"character entities";

// The temporary folder is set from the private per-user folder the first
// time a swap file is named, unless the process has set it already.
const std::u16string& TempFolderForSwapFiles() {
  if (rt::TempFolder().empty()) {
    if (auto f = rt::PrivateTempFolder()) rt::SetTempFolder(*f);
  }
  return rt::TempFolder();
}

// Writes a closing log line when the library unloads.
struct UnloadNote {
  // This runs while static objects are destroyed. A destructor that lets an exception out ends the
  // process, so whatever the log throws is swallowed here.
  ~UnloadNote() {
    try {
      if (rt::RuntimeLog().Keeping()) rt::AddToLogFile(u"quit myTagSwapLists, ", false);
    } catch (...) {
    }
  }
} unload_note;


// Version 0 files hold a shorter fixed part, so the length read depends on the file's version, and
// the fields it lacks come out as zero. After a failure the record may be half filled and the
// caller must drop it.
bool ReadStoredTag(TQSStream& s, int32_t version, TStoredTagRec& r) {
  r = TStoredTagRec{};
  const size_t n = version == 0 ? kStoredTagFixedBytesV0 : kStoredTagFixedBytes;
  uint8_t b[kStoredTagFixedBytes];
  if (!s.ReadBuffer(b, n)) return false;
  StoredTagFixedFromBytes(b, n, r);
  return ReadAString(s, r.tag) && ReadAString(s, r.description);
}

bool SaveStoredTag(TQSStream& s, const TStoredTagRec& r) {
  uint8_t b[kStoredTagFixedBytes];
  StoredTagFixedToBytes(r, b);
  return s.WriteBuffer(b, sizeof b) && WriteAString(s, r.tag) && WriteAString(s, r.description);
}

// Takes `switch_text` + value + '"' out of s. Returns 1 when taken (value
// set), 0 when the switch is absent, -1 when its closing quote is missing.
int TakeQuotedSwitch(std::u16string& s, std::u16string_view switch_text, std::u16string& value) {
  // With the switch text ' /colour="' and the item '<b> /colour="red"', p is 3, v is 13 and q is
  // 16, so the value is 'red' and erasing 14 characters leaves '<b>'. When the result is 0 or -1,
  // both strings are left untouched.
  const size_t p = s.find(switch_text);
  if (p == std::u16string::npos) return 0;
  const size_t v = p + switch_text.size();
  const size_t q = s.find(u'"', v);
  if (q == std::u16string::npos) return -1;
  value = s.substr(v, q - v);
  s.erase(p, q + 1 - p);
  return 1;
}

bool TakeFlagSwitch(std::u16string& s, std::u16string_view switch_text) {
  const size_t p = s.find(switch_text);
  if (p == std::u16string::npos) return false;
  s.erase(p, switch_text.size());
  return true;
}

// Only a to z change and the length stays the same, so other letters pass through as they are.
std::u16string AsciiUpper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

}  // namespace

// ---- a saved tag's fixed bytes ---------------------------------------------------------------

void StoredTagFixedToBytes(const TStoredTagRec& r, uint8_t out[kStoredTagFixedBytes]) {
  // Zeroing first gives bytes that no field covers a fixed value, so equal records save as equal
  // bytes there.
  std::memset(out, 0, kStoredTagFixedBytes);
  out[0] = r.tag_type;
  const int16_t partner = static_cast<int16_t>(r.partner);
  // The partner starts at the odd offset 1, so it is copied bytewise rather than through a
  // pointer. It is cut to 16 bits here, which is why SaveItemToStream checks its range before
  // calling down to this.
  std::memcpy(out + 1, &partner, 2);
  out[3] = r.isMediaTag ? 1 : 0;
  std::memcpy(out + 4, &r.foreground_colour, 4);
  std::memcpy(out + 8, &r.background_colour, 4);
  std::memcpy(out + 12, &r.added, sizeof(TAddedTagData));
}

// n must not exceed kStoredTagFixedBytes. The zeroed local copy supplies the bytes a shorter,
// older record lacks, and going through int16_t keeps a partner of -1 negative when it is widened.
void StoredTagFixedFromBytes(const uint8_t* in, size_t n, TStoredTagRec& r) {
  uint8_t b[kStoredTagFixedBytes] = {};
  std::memcpy(b, in, n);
  r.tag_type = static_cast<TTag_OnOffUnique>(b[0]);
  int16_t partner = 0;
  std::memcpy(&partner, b + 1, 2);
  r.partner = partner;
  r.isMediaTag = b[3] != 0;
  std::memcpy(&r.foreground_colour, b + 4, 4);
  std::memcpy(&r.background_colour, b + 8, 4);
  std::memcpy(&r.added, b + 12, sizeof(TAddedTagData));
}

// ---- TBaseSwapList ----------------------------------------------------------

TBaseSwapList::TBaseSwapList(uint32_t lcid, uint16_t code_page)
    : fLCID(lcid), fCodepage(code_page) {}

std::u16string TBaseSwapList::TempFilename() const {
  return TempFolderForSwapFiles() + u"/" + SwapFileName();
}

// The sign of the first number tells the two layouts apart. Zero or more is a plain count with no
// version after it, and the items are read under the list's present fVersion; a negative number is
// the count negated, followed by a version, so -3 announces three items. On failure the items read
// so far stay in the list.
bool TBaseSwapList::LoadFromStream(TQSStream& s) {
  Clear();
  int32_t first = 0;
  if (!s.ReadInt32(first)) return false;
  int32_t version = fVersion;
  int64_t count = first;
  if (first < 0) {
    // Widened before negating, because the smallest 32-bit value has no positive counterpart in 32
    // bits.
    count = -static_cast<int64_t>(first);
    if (!s.ReadInt32(version)) return false;
    if (version < 0 || version > kSwapFileVersion) return false;  // layout unknown
  }
  fVersion = version;
  // Items are read one by one without reserving: a huge count in a short
  // file ends at the first item that cannot be read.
  for (int64_t i = 0; i < count; ++i)
    if (!ReadItemFromStream(s, version)) return false;
  return true;
}

bool TBaseSwapList::SaveToStream(TQSStream& s) {
  const int32_t version = fVersion > kSwapFileVersion ? fVersion : kSwapFileVersion;
  // The count is written negated as a 32-bit number, so it has to fit the positive range.
  if (Count() > static_cast<size_t>(INT32_MAX)) return false;
  if (!s.WriteInt32(-static_cast<int32_t>(Count())) || !s.WriteInt32(version)) return false;
  for (size_t i = 0; i < Count(); ++i)
    if (!SaveItemToStream(s, i)) return false;
  // Set only once every item is written, so a failed save leaves the list's version as it was.
  fVersion = version;
  return true;
}

bool TBaseSwapList::LoadFromTempFile() {
  const std::u16string name = TempFilename();
  auto f = TQSFileStream::Open(name, TQSFileStream::Mode::kRead);
  if (!f) return false;  // missing: the list stays as it was
  // Loading clears the list first, so past this point the old items are gone even when reading
  // fails, and the count in the notice is that of the new items.
  if (LoadFromStream(*f)) return true;
  NoticeToUser(u"Failed to read the swap file " + name + u" (" + IntToU16(Count()) +
               u" items read)");
  return false;
}

bool TBaseSwapList::SavedToTempfile() {
  const std::u16string name = TempFilename();
  std::unique_ptr<TSafeResultFileStream> f = TSafeResultFileStream::Create(name);
  // The tests run left to right: nothing is written without a file, and Commit is reached only
  // when every item was saved. Any failure along the way ends in the same notice.
  const bool ok = f && SaveToStream(*f) && f->Commit();
  if (!ok) NoticeToUser(u"Failed to save the swap file " + name);
  return ok;
}

// The counters restart for each file, but the list itself is not emptied here, so items are added
// after those already present. A missing file returns false without a notice; one that is too
// small returns true with nothing parsed.
bool TBaseSwapList::ReadFromUserSpecifiedFile(const std::u16string& file_name) {
  bad_lines = 0;
  quotes = 0;
  fWrong_Format_strs = 0;
  TUserFileText file;
  switch (ReadUserTextFile(file_name, fCodepage, file)) {
    case TUserFileRead::kMissing:
      return false;
    case TUserFileRead::kTooLarge:
    case TUserFileRead::kUnreadable:
      NoticeToUser(u"Failed to read the tag file " + file_name);
      return false;
    case TUserFileRead::kTooSmall:
      return true;
    case TUserFileRead::kOk:
      break;
  }
  std::u16string_view text = file.text;
  // Only 8-bit text is checked for a zero character. If the user declines, the call still returns
  // true but parses nothing; if the user agrees, only the text before the hole is used.
  if (!file.unicode && file.first_nul != std::u16string::npos) {
    if (!AskUserYesNo(file_name + u" has a hole at byte " + IntToU16(file.first_nul) +
                      u": continue?"))
      return true;
    text = text.substr(0, file.first_nul);
  }
  TItemSplitRules rules;
  // The length is given because the literal starts with a zero character, and without it the view
  // would end there and be empty.
  rules.enders = std::u16string_view(u"\0\n\f\r", 4);
  rules.unicode_enders = u"\v\u2029";
  rules.comment_enders = std::u16string_view(u"\0\n\f\r", 4);
  rules.unicode_comment_enders = u"\v\u2028\u2029";
  rules.commas_respect_quotes = true;
  SplitUserItems(text, file.unicode, rules, [this](std::u16string_view item) {
    // Quotes are counted before parsing, so those in refused items are included.
    for (char16_t c : item)
      if (c == u'"') ++quotes;
    ParseATagItem(item);
  });
  AfterUserFileRead();
  return true;
}

// The first five badly formed items of a file each bring a notice; from the sixth on they are only
// counted, so a file of the wrong kind does not flood the user.
void TBaseSwapList::TryToFuss(std::u16string_view item) {
  ++bad_lines;
  if (fWrong_Format_strs < 5)
    NoticeToUser(u"The format of \"" + std::u16string(item) + u"\" is wrong for " +
                 fCurrentTagType + u".");
  ++fWrong_Format_strs;
}

// ---- TStoredTagSwapList -----------------------------------------------------

bool TStoredTagSwapList::ReadItemFromStream(TQSStream& s, int32_t version) {
  TStoredTagRec r;
  const bool ok = ReadStoredTag(s, version, r);
  if (ok) items_.push_back(std::move(r));
  return ok;
}

bool TStoredTagSwapList::SaveItemToStream(TQSStream& s, size_t index) {
  // The stored partner has 16 bits: a list it cannot hold is not written.
  if (items_[index].partner > INT16_MAX || items_[index].partner < INT16_MIN) return false;
  return SaveStoredTag(s, items_[index]);
}

// ---- TTagsToKeepList --------------------------------------------------------

TTagsToKeepList::TTagsToKeepList(uint32_t lcid, uint16_t code_page)
    : TStoredTagSwapList(lcid, code_page) {
  fCurrentTagType = kTagsText;
}

void TTagsToKeepList::SetColourStyle(const TTagColourStyle& style) {
  style_ = style;
  has_style_ = true;
}

// Until a style is set, the shared settings are read on each call, and so once for every item
// parsed.
TTagColourStyle TTagsToKeepList::ColourStyle() const {
  return has_style_ ? style_ : CurrentTagColourStyle();
}

// Each switch found is cut out of the item, and what remains at the end has to be the tag. The
// record is built in fTagHolder, which keeps the last item parsed, accepted or not, and is what
// CompareWithBase compares against.
void TTagsToKeepList::ParseATagItem(std::u16string_view item) {
  const TTagColourStyle style = ColourStyle();
  TStoredTagRec& r = fTagHolder;
  r = TStoredTagRec{};
  r.tag_type = unique_tag;
  r.partner = -1;
  r.foreground_colour = style.tag_text;
  r.background_colour = style.tag_background;

  std::u16string s(item);
  // Both spellings are tried on every item. If both occur, both are removed and the second, "
  // /color=", decides the colours.
  for (std::u16string_view sw : {std::u16string_view(u" /colour=\""), std::u16string_view(u" /color=\"")}) {
    std::u16string value;
    const int taken = TakeQuotedSwitch(s, sw, value);
    if (taken < 0) {
      ++bad_lines;
      return;
    }
    if (taken == 0) continue;
    // Upper case lets " on " match in any case: 'red on yellow' becomes 'RED ON YELLOW', with " ON
    // " at 3, so the text colour is 'RED' and the background starts at 7 with 'YELLOW'.
    const std::u16string upper = AsciiUpper(value);
    const size_t on = upper.find(u" ON ");
    if (on != std::u16string::npos) {
      r.foreground_colour = TagFileColourFromName(TrimmedView(std::u16string_view(upper).substr(0, on)));
      r.background_colour = TagFileColourFromName(TrimmedView(std::u16string_view(upper).substr(on + 4)));
    } else {
      r.foreground_colour = TagFileColourFromName(TrimmedView(upper));
      r.background_colour = style.base_background;
    }
    // Equal colours would make the tag unreadable, so they are replaced by black on white.
    if (r.foreground_colour == r.background_colour) {
      r.foreground_colour = 0;
      r.background_colour = 0xFFFFFF;
    }
  }
  {
    // The description is removed before the flag switches are looked for, so a description that
    // mentions " /play media" does not turn that flag on.
    std::u16string value;
    const int taken = TakeQuotedSwitch(s, u" /description \"", value);
    if (taken < 0) {
      ++bad_lines;
      return;
    }
    if (taken > 0) r.description = value;
  }
  if (TakeFlagSwitch(s, u" /play media")) r.isMediaTag = true;
  if (TakeFlagSwitch(s, u" /tagstring_only")) r.added.isTagForTagStringOnlyDisplay = 1;

  const std::u16string_view rest = TrimmedView(s);
  // A blank item, or one made of switches alone, is passed over without counting as bad.
  if (rest.empty()) return;
  // Three characters mean at least one between the brackets: '<b>' is accepted and '<>' is not.
  if (rest.size() >= 3 && rest.front() == u'<' && rest.back() == u'>') {
    r.tag = std::u16string(rest);
    items_.push_back(r);
    return;
  }
  // Not a tag: counted; the question whether to include it anyway is
  // answered "no".
  ++bad_lines;
  if (!rt::RunWithoutErrorMessages())
    AskUserYesNo(u"Include \"" + std::u16string(rest) + u"\" anyway?");
}

// The added data is not compared, so two records that differ only in the tag-string-only flag
// count as the same tag.
int32_t TTagsToKeepList::IndexOf(const TStoredTagRec& rec) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto& t = items_[i];
    if (t.tag_type == rec.tag_type && t.partner == rec.partner && t.isMediaTag == rec.isMediaTag &&
        t.tag == rec.tag && t.description == rec.description &&
        t.foreground_colour == rec.foreground_colour && t.background_colour == rec.background_colour)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Each tag's key is its text without spaces, "*" and "/". Tags of a key
// shared by two or more items become opening (no "/") and closing ("/")
// tags; an item with no partner yet takes the first item of its key of the
// other kind. One pass groups the items by key, so a long list costs n log n.
void TTagsToKeepList::CheckTagPartners() {
  auto key = [](const std::u16string& t) {
    // '<b>', '</b>' and '< b >' all give the key '<b>', which is what brings an opening tag and
    // its closing tag into one group.
    std::u16string k;
    for (char16_t c : t)
      if (c != u' ' && c != u'*' && c != u'/') k.push_back(c);
    return k;
  };
  struct Group {
    size_t members = 0;
    int32_t first_on = -1;
    int32_t first_off = -1;
  };
  std::map<std::u16string, Group> groups;
  // Pointers into the map can be kept because std::map does not move its entries when others are
  // inserted.
  std::vector<Group*> group_of(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    Group& g = groups[key(items_[i].tag)];
    ++g.members;
    const bool closing = items_[i].tag.find(u'/') != std::u16string::npos;
    int32_t& first = closing ? g.first_off : g.first_on;
    if (first < 0) first = static_cast<int32_t>(i);
    group_of[i] = &g;
  }
  // A second pass is needed because a tag's partner may come later in the list. With '<b>',
  // '</b>', '<b>' at 0, 1 and 2, the first members are 0 (opening) and 1 (closing), so the
  // partners become 1, 0 and 1.
  for (size_t i = 0; i < items_.size(); ++i) {
    const Group& g = *group_of[i];
    if (g.members < 2) continue;  // a tag alone keeps its type
    TStoredTagRec& t = items_[i];
    const bool closing = t.tag.find(u'/') != std::u16string::npos;
    t.tag_type = closing ? off_tag : on_tag;
    const int32_t other = closing ? g.first_on : g.first_off;
    // A partner already set is kept. Where a group has no tag of the other kind, as with two '<b>'
    // items, the type is still set but the partner stays negative.
    if (t.partner < 0 && other >= 0) t.partner = other;
  }
}

int32_t TTagsToKeepList::CompareWithBase(size_t i) const {
  return rt::CompareWithLocale(fLCID, items_[i].tag, fTagHolder.tag);
}

// ---- TTagsToDeleteList -------------------------------------------------------

TTagsToDeleteList::TTagsToDeleteList(uint32_t lcid, uint16_t code_page)
    : TStoredTagSwapList(lcid, code_page) {
  fCurrentTagType = kTagsText;
}

// Unlike the keep list, this one asks for a "/" in the item but not for surrounding angle
// brackets; the trimmed text left after the description is stored as one tag covering start,
// middle and end.
void TTagsToDeleteList::ParseATagItem(std::u16string_view item) {
  TStoredTagRec& r = fTagHolder;
  r = TStoredTagRec{};
  r.tag_type = on_middle_and_off_again_tag;
  r.partner = -1;
  if (item.find(u'/') == std::u16string_view::npos) {
    ++bad_lines;
    return;
  }
  std::u16string s(item);
  std::u16string value;
  const int taken = TakeQuotedSwitch(s, u" /description \"", value);
  if (taken < 0) {
    ++bad_lines;
    return;
  }
  if (taken > 0) r.description = value;
  r.tag = std::u16string(TrimmedView(s));
  items_.push_back(r);
}

int32_t TTagsToDeleteList::IndexOf(const TStoredTagRec& rec) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == rec) return static_cast<int32_t>(i);
  return -1;
}

// ---- TTagsToTranslateList ------------------------------------------------------

TTagsToTranslateList::TTagsToTranslateList(uint32_t lcid, uint16_t code_page)
    : TBaseSwapList(lcid, code_page) {
  fCurrentTagType = kEntitiesText;
}

// Reads a whole string such as '#233;', '#xE9' or '{$E9}', each giving 233, and returns -1 for
// anything else. One closing '}' or ';' is optional, and any text after it makes the number
// invalid.
int32_t MyFormatValidNumberStr(std::u16string_view text) {
  if (text.empty() || (text[0] != u'#' && text[0] != u'{')) return -1;
  size_t i = 1;
  int base = 10;
  if (i < text.size() && (text[i] == u'x' || text[i] == u'X' || text[i] == u'$')) {
    base = 16;
    ++i;
  }
  int64_t v = 0;
  size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const char16_t c = text[i];
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else break;
    v = v * base + d;
    // Tested after every digit, so v stays small and a very long run of digits cannot overflow it.
    // '#65535' passes and '#65536' does not.
    if (v > 0xFFFF) return -1;  // one UTF-16 character only
  }
  // A prefix with nothing after it, such as '#x', is refused here.
  if (digits == 0) return -1;
  if (i < text.size() && (text[i] == u'}' || text[i] == u';')) ++i;
  if (i != text.size()) return -1;
  return static_cast<int32_t>(v);
}

// An item is a long form, a space and a short form. In '&eacute; #233;' the space is at index 8,
// so p is 9, the long form is the first 8 characters and the short form is character 233.
void TTagsToTranslateList::ParseATagItem(std::u16string_view item) {
  TTranslateTagRec& r = fbasedata;
  r = TTranslateTagRec{};
  if (item.empty()) return;
  const size_t sp = item.find(u' ');
  const size_t p = sp == std::u16string_view::npos ? 0 : sp + 1;  // 1-based; 0 none
  // An item whose first space is also its last character, such as '&amp; ', has no short form: p
  // equals the size, and the test stops before item[p] is read.
  if (p >= item.size() ||
      (p <= 1 && (item.size() == p + 1 || item[p] == u'#' || item[p] == u'{'))) {
    TryToFuss(item);
    return;
  }
  r.long_form = p <= 1 ? std::u16string() : std::u16string(item.substr(0, p - 1));
  char16_t c = item[p];
  // A lone '#' or '{' stands for itself; with more after it, it has to be a valid number or the
  // item is refused. For any other short form only its first character is used.
  if ((c == u'#' || c == u'{') && item.size() > p + 1) {
    const int32_t v = MyFormatValidNumberStr(item.substr(p));
    if (v < 0) {
      TryToFuss(item);
      return;
    }
    c = static_cast<char16_t>(v);
  }
  r.short_form = c;
  // The character's kind is worked out here and saved with the item, so loading a swap file takes
  // the stored kind and does not look it up again.
  r.short_C1 = rt::CharKindW(c);
  items_.push_back(r);
}

int32_t TTagsToTranslateList::IndexOf(const TTranslateTagRec& rec) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == rec) return static_cast<int32_t>(i);
  return -1;
}

// The version is not needed, since these items have one layout: two 16-bit words, short form then
// kind, followed by the long form. SaveItemToStream must keep the same order.
bool TTagsToTranslateList::ReadItemFromStream(TQSStream& s, int32_t) {
  TTranslateTagRec r;
  uint16_t fixed[2];
  if (!s.ReadBuffer(fixed, 4)) return false;
  r.short_form = static_cast<char16_t>(fixed[0]);
  r.short_C1 = fixed[1];
  if (!ReadAString(s, r.long_form)) return false;
  items_.push_back(std::move(r));
  return true;
}

bool TTagsToTranslateList::SaveItemToStream(TQSStream& s, size_t index) {
  const auto& r = items_[index];
  const uint16_t fixed[2] = {static_cast<uint16_t>(r.short_form), r.short_C1};
  return s.WriteBuffer(fixed, 4) && WriteAString(s, r.long_form);
}

}  // namespace qs
