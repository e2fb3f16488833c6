/*
 * Loads "&name" entries into a table and replaces entities inside a UTF-16 buffer. Both loaders
 * split a decoded text into items and pass each one to AddIfFormatOK, which fills the entry list
 * and a case-folded index; Lookup folds a name the same way and asks that index. Replacement runs
 * a read position and a write position over one buffer, and the write position never passes the
 * read position, because a replacement is never longer than its entity. With edits and a byte
 * counter given, it also records how far places shift.
 */
#include "reader/EntityTable.h"

#include <unicode/uchar.h>

#include <string>

#include "reader/UserTextFile.h"

namespace qs {
namespace {

// Folds unit by unit, so the length never changes and surrogates stay as they are; Lookup must
// fold alike or its keys would not match.
std::u16string Folded(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f < 0x10000) c = static_cast<char16_t>(f);
  }
  return out;
}

// Reads an integer as the runtime does: optional sign, decimal digits, or
// "$"/"0x" and hexadecimal digits; false when the text is anything else.
bool ParseInteger(std::u16string_view s, int32_t& v) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
  int base = 10;
  if (i < s.size() && s[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  // The 64-bit sum is checked after each digit, so it cannot overflow; "$3E" gives 3 * 16 + 14 =
  // 62. On failure v keeps its old value, which lets the caller fall back to a character.
  int64_t n = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return false;
    n = n * base + d;
    if (n > INT32_MAX) return false;
  }
  v = static_cast<int32_t>(neg ? -n : n);
  return true;
}

// Writes a code point at out; returns the units written.
inline size_t PutCodePoint(char16_t* out, uint32_t cp) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // U+1F600 leaves 0xF600: the high part 0x3D gives D83D, the low part 0x200 gives DE00.
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

inline bool Replaceable(int64_t cp) {
  return cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// The bytes the places count for text[from, to) (0 without a count).
int64_t EntityBytes(const char16_t* text, size_t from, size_t to, TUnitBytes unit_bytes) {
  int64_t bytes = 0;
  if (unit_bytes)
    for (size_t k = from; k < to; ++k) bytes += unit_bytes(text[k]);
  return bytes;
}

// The entity text[r, e) of `bytes` became the units text[at, w).
void Replaced(std::vector<TUnitEdit>* edits, TUnitBytes unit_bytes, const char16_t* text, size_t at, size_t w,
              size_t r, size_t e, int64_t bytes) {
  // Call this after the new units are written, since it counts the bytes of text[at, w) itself. At
  // one byte a unit, "&gt;" turned into ">" records 3 units and 3 bytes fewer.
  if (!edits || !unit_bytes) return;
  edits->push_back(TUnitEdit{static_cast<int32_t>(w), static_cast<int32_t>((e - r) - (w - at)),
                             bytes - EntityBytes(text, at, w, unit_bytes)});
}

}  // namespace

// ---- simple user text files --------------------------------------------------

namespace {

void SplitSimpleItems(const TUserFileText& file, TSimpleUserTextFileReader& reader) {
  TItemSplitRules rules;
  // The length is given because the first ender is NUL, which would otherwise end the literal at
  // once and leave no enders.
  rules.enders = std::u16string_view(u"\0\n\f\r", 4);
  rules.unicode_enders = u"\v()";
  rules.comment_enders = rules.enders;
  rules.unicode_comment_enders = rules.unicode_enders;
  SplitUserItems(file.text, file.unicode, rules,
                 [&reader](std::u16string_view item) { reader.AddIfFormatOK(item); });
}

}  // namespace

bool TSimpleUserTextFileReader::LoadedFromFile(const std::u16string& file_name) {
  TUserFileText file;
  if (ReadUserTextFile(file_name, 0, file) != TUserFileRead::kOk) return false;
  SplitSimpleItems(file, *this);
  return true;
}

bool TSimpleUserTextFileReader::LoadedFromStream(TQSStream& s) {
  const int64_t n = s.Remaining();
  // The size is checked before the buffer is allocated; nothing is cleared, so the items join
  // those already held.
  if (n <= 1 || n > kMaxUserTextFileBytes) return false;
  std::string bytes(static_cast<size_t>(n), '\0');
  if (!s.ReadBuffer(bytes.data(), bytes.size())) return false;
  TUserFileText file;
  if (DecodeUserText(bytes, 0, file) != TUserFileRead::kOk) return false;
  SplitSimpleItems(file, *this);
  return true;
}

// ---- the entity table ------------------------------------------------------------

void TEntityRecList::Clear() {
  items_.clear();
  index_.clear();
  longest_ = 0;
}

// After a failed read the table stays empty: the built-in entries are gone too.
bool TEntityRecList::LoadedFromFile(const std::u16string& file_name) {
  Clear();
  return TSimpleUserTextFileReader::LoadedFromFile(file_name);
}

void TEntityRecList::LoadUpDefaults() {
  AddIfFormatOK(u"&gt; 62");
  AddIfFormatOK(u"&lt; 60");
  AddIfFormatOK(u"&ast; 42");
}

void TEntityRecList::AddIfFormatOK(std::u16string_view item) {
  // A tab wins over a space, so a name may hold spaces when a tab follows it. An item without
  // either, or one not starting with "&", is dropped.
  size_t split = item.find(u'\t');
  if (split == std::u16string_view::npos) split = item.find(u' ');
  if (split == std::u16string_view::npos || split == 0 || item[0] != u'&') return;
  TEntity_rec r;
  r.human = std::u16string(item.substr(0, split));
  const std::u16string_view value = TrimmedView(item.substr(split + 1));
  // "&gt; 62" gives 62, while a value that is no integer gives its first unit, so "A" gives 65. A
  // lone digit is read as a number, not as a character.
  if (!ParseInteger(value, r.char_num)) r.char_num = value.empty() ? 0 : value[0];
  r.len = static_cast<int32_t>(r.human.size());
  // try_emplace keeps the first entry of a name. Entries numbered 0 stay out of the index, so a
  // later one of the same name can still match.
  if (r.char_num != 0) index_.try_emplace(Folded(r.human), r.char_num);
  if (r.human.size() > longest_) longest_ = r.human.size();
  items_.push_back(std::move(r));
}

int32_t TEntityRecList::Lookup(std::u16string_view name) const {
  // Folding keeps lengths, so a longer name cannot match. The scratch buffer is shared by all
  // calls on this table, so two threads must not look up in it at once.
  if (name.size() > longest_) return 0;
  scratch_.assign(name);
  for (char16_t& c : scratch_) {
    const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (f < 0x10000) c = static_cast<char16_t>(f);
  }
  const auto it = index_.find(scratch_);
  return it == index_.end() ? 0 : it->second;
}

TEntityRecList& EntityTable() {
  static TEntityRecList table = [] {
    TEntityRecList t;
    t.LoadUpDefaults();
    return t;
  }();
  return table;
}

// ---- replacement ---------------------------------------------------------------

size_t ReplaceEntitiesInPlace(char16_t* text, size_t length, const TEntityRecList& table) {
  return ReplaceEntitiesInPlace(text, length, table, nullptr, nullptr);
}

size_t ReplaceEntitiesInPlace(char16_t* text, size_t length, const TEntityRecList& table,
                              std::vector<TUnitEdit>* edits, TUnitBytes unit_bytes) {
  if (!text) return 0;
  size_t r = 0, w = 0;
  auto is_hex = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  };
  while (r < length) {
    const char16_t c = text[r];
    if (c != u'&' || r + 1 >= length) {
      text[w++] = text[r++];
      continue;
    }
    if (text[r + 1] == u'#') {
      size_t i = r + 2;
      // Only a lower-case "x" marks hexadecimal; "&#X41;" has no decimal digit after "#" and so
      // stays as written.
      const bool hex = i < length && text[i] == u'x';
      if (hex) ++i;
      const size_t digits_start = i;
      int64_t v = 0;
      while (i < length && (hex ? is_hex(text[i]) : (text[i] >= u'0' && text[i] <= u'9'))) {
        const char16_t d = text[i];
        const int dv = d <= u'9' ? d - u'0' : (d | 0x20) - u'a' + 10;
        // Further digits are still passed over, but v stays above the limit and Replaceable
        // refuses it.
        if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + dv;  // stops growing once too big
        ++i;
      }
      if (i > digits_start && Replaceable(v)) {
        if (i < length && text[i] == u';') ++i;
        // Counted before the write, which may overwrite the entity's own units when nothing was
        // shortened earlier.
        const int64_t before = EntityBytes(text, r, i, edits ? unit_bytes : nullptr);
        const size_t at = w;
        w += PutCodePoint(text + w, static_cast<uint32_t>(v));
        Replaced(edits, unit_bytes, text, at, w, r, i, before);
        // Reading goes on after the entity, so its result is not looked at again: "&#38;gt;"
        // becomes "&gt;" and not ">".
        r = i;
        continue;
      }
      text[w++] = text[r++];  // the "&" stays; go on after it
      continue;
    }
    // A named entity: "&" up to and including the first space or ";".
    // Names longer than the longest entry cannot match, so the scan stops there.
    size_t e = r + 1;
    const size_t longest = table.LongestName();
    while (e < length && e - r <= longest && text[e] != u' ' && text[e] != u';') ++e;
    if (e < length && (text[e] == u' ' || text[e] == u';')) ++e;
    const int32_t cp = e - r <= longest ? table.Lookup(std::u16string_view(text + r, e - r)) : 0;
    // Two units are written only over an entity of at least two, which keeps unread text from
    // being overwritten.
    if (Replaceable(cp) && (cp < 0x10000 || e - r >= 2)) {
      const int64_t before = EntityBytes(text, r, e, edits ? unit_bytes : nullptr);
      const size_t at = w;
      w += PutCodePoint(text + w, static_cast<uint32_t>(cp));
      Replaced(edits, unit_bytes, text, at, w, r, e, before);
      r = e;
      continue;
    }
    text[w++] = text[r++];
  }
  // At an unchanged length nothing is written, so text[length] keeps its value.
  if (w < length) text[w] = 0;
  return w;
}

size_t ReplaceEntitiesInPlace(char16_t* text, size_t length) {
  return ReplaceEntitiesInPlace(text, length, EntityTable());
}

std::u16string ReplaceEntities(std::u16string_view text, const TEntityRecList& table) {
  std::u16string s(text);
  s.resize(ReplaceEntitiesInPlace(s.data(), s.size(), table));
  return s;
}

}  // namespace qs
