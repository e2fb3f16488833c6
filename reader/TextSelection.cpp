/*
 * Looks for stored text patterns in a chunk, and either judges the whole chunk by them or blanks
 * out stretches of it. Fixed-layout records are unpacked into entries with a UTF-16 and an 8-bit
 * form, and Forms picks the one that suits the chunk's units, so that one Find serves both. The
 * whole-text criteria only read the chunk. The within-text contexts overwrite units and their
 * kinds in place, so the chunk's length and positions stay as they were. Entry numbers start at 1,
 * their array slots at 0.
 */
#include "reader/TextSelection.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/encodings.h"

namespace qs {
namespace {

// A text field of a record: 80 characters and a terminating zero. 81 units are 162 bytes, which is
// the step between the offsets 0, 162 and 324 used below.
constexpr size_t kTextUnits = 81;
constexpr size_t kMaxChars = 80;
constexpr size_t kMaxLineCut = 100;

// Stops at the first zero or after 80 units, so a field without a terminator is not read into the
// next one. The copy by memcpy needs no alignment of the record's bytes.
std::u16string TextAt(const uint8_t* rec, size_t offset) {
  std::u16string s;
  for (size_t i = 0; i < kMaxChars; ++i) {
    char16_t c;
    std::memcpy(&c, rec + offset + 2 * i, 2);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

// Clearing all 81 units first leaves a terminator even behind a text cut to 80, and no remains of
// a longer one.
void PutText(uint8_t* rec, size_t offset, const std::u16string& s) {
  const size_t n = std::min(s.size(), kMaxChars);
  std::memset(rec + offset, 0, kTextUnits * 2);
  std::memcpy(rec + offset, s.data(), n * 2);
}

// Falls back to code page 1252 when the conversion to the wanted one reports failure. The limit of
// 80 counts bytes here.
std::string To8Bit(const std::u16string& s, uint16_t code_page) {
  std::string out;
  if (!rt::Utf16ToCodePage(code_page, s, out)) rt::Utf16ToCodePage(1252, s, out);
  if (out.size() > kMaxChars) out.resize(kMaxChars);
  return out;
}

template <class C>
struct Forms;
template <>
struct Forms<char16_t> {
  static std::u16string_view A(const TSelectTextEntry& e) { return e.A; }
  static std::u16string_view B(const TSelectTextEntry& e) { return e.B; }
  static std::u16string_view C(const TSelectTextEntry& e) { return e.C; }
};
template <>
struct Forms<char> {
  // Without an 8-bit form A comes back empty, which Find answers with "not found".
  static std::string_view A(const TSelectTextEntry& e) { return e.has_8bit ? e.A8 : std::string_view(); }
  static std::string_view B(const TSelectTextEntry& e) { return e.B8; }
  static std::string_view C(const TSelectTextEntry& e) { return e.C8; }
};

// Returns the position of A, or -1. Only the first A at or after `from` is tried: when C or B
// fails for it, no later A is looked at.
template <class C>
long Find(const TSelectTextEntry& e, const C* text, const uint16_t* kinds, size_t count, size_t from) {
  using View = std::basic_string_view<C>;
  const View a = Forms<C>::A(e);
  // An empty A has to be refused here, since a search for an empty string succeeds at once.
  if (a.empty() || !text || from >= count) return -1;
  const View hay(text, count);
  const size_t at = hay.find(a, from);
  if (at == View::npos) return -1;
  const View c = Forms<C>::C(e);
  // C may stand anywhere from A's own position on, not only right behind it.
  if (!c.empty() && hay.find(c, at) == View::npos) return -1;
  // B is matched from the unit right after A. Without kinds there is nothing to tell digits and
  // letters by, so B is then not checked.
  if (e.match_B && kinds) {
    const View b = Forms<C>::B(e);
    size_t k = at + a.size();
    for (const C el : b) {
      const auto code = static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(el));
      if (k >= count) return -1;
      // Digits take a whole run but need at least one, a letter takes exactly one unit. For A "No"
      // and a B of digits then letter, "No123x" moves k from 2 to 5 and then to 6.
      if (code == kPatternDigits) {
        if (!(kinds[k] & rt::C1_DIGIT)) return -1;
        while (k < count && (kinds[k] & rt::C1_DIGIT)) ++k;
      } else if (code == kPatternLetter) {
        if (!(kinds[k] & rt::C1_ALPHA)) return -1;
        ++k;
      } else {
        ++k;
      }
    }
  }
  return static_cast<long>(at);
}

template <class C>
void Blank(C* text, uint16_t* kinds, size_t from, size_t to) {
  // Kinds change together with the text, because searches and later steps go by both; `to` itself
  // is not blanked.
  for (size_t i = from; i < to; ++i) {
    text[i] = static_cast<C>(' ');
    kinds[i] = kKindCutPart;
  }
}

}  // namespace

TSelectTextEntry SelectEntryFromRecord(const settings::TSelectTextFile_RecW& rec, uint16_t code_page) {
  // The offsets below are fixed numbers, so the record's size is checked at compile time. The
  // three texts end at byte 486, and N starts at 488.
  static_assert(sizeof(settings::TSelectTextFile_RecW) == kSelectRecordBytes);
  const uint8_t* b = rec.data;
  TSelectTextEntry e;
  e.A = TextAt(b, 0);
  e.B = TextAt(b, 162);
  e.C = TextAt(b, 324);
  std::memcpy(&e.N, b + 488, 4);
  e.flag = b[492];
  e.match_B = b[493] != 0;
  if (!e.A.empty()) {
    e.A8 = To8Bit(e.A, code_page);
    e.B8 = To8Bit(e.B, code_page);
    e.C8 = To8Bit(e.C, code_page);
    e.has_8bit = true;
  }
  return e;
}

settings::TSelectTextFile_RecW SelectRecordOf(const std::u16string& A, const std::u16string& B,
                                              const std::u16string& C, int32_t N, bool match_B) {
  // Starting from a zeroed record leaves the flag byte 492 and the two bytes before N at 0.
  settings::TSelectTextFile_RecW r{};
  PutText(r.data, 0, A);
  PutText(r.data, 162, B);
  PutText(r.data, 324, C);
  std::memcpy(r.data + 488, &N, 4);
  r.data[493] = match_B ? 1 : 0;
  return r;
}

long FindSelectEntry(const TSelectTextEntry& e, const char16_t* text, const uint16_t* kinds,
                     size_t count, size_t from) {
  return Find(e, text, kinds, count, from);
}

long FindSelectEntry(const TSelectTextEntry& e, const char* text, const uint16_t* kinds,
                     size_t count, size_t from) {
  return Find(e, text, kinds, count, from);
}

// Row k has bit j set for each entry j in k's group, its own bit included; row 0 stays empty. The
// table is made on the first call and shared afterwards.
const std::array<uint32_t, 13>& BuildSelectionGroupTable() {
  static const std::array<uint32_t, 13> table = [] {
    std::array<uint32_t, 13> t{};
    for (int k = 1; k <= 12; ++k)
      for (int j = 1; j <= 12; ++j)
        if (SelectionGroupOf(j) == SelectionGroupOf(k)) t[k] |= 1u << j;
    return t;
  }();
  return table;
}

// ---- whole-text criteria -------------------------------------------------------

void TTextSelectionCriteria::Clear() {
  // Only stored entries hold anything (a reader clears them for every text).
  for (size_t k = 0; k < entries_.size(); ++k) {
    if (stored_[k]) entries_[k] = TSelectTextEntry{};
  }
  stored_ = {};
  fCheckingBetween = false;
}

void TTextSelectionCriteria::StoreSelectionCriterion(int entry, const settings::TSelectTextFile_RecW& rec,
                                                     uint16_t code_page) {
  if (entry < 1 || entry > kSelectEntries) return;
  TSelectTextEntry e = SelectEntryFromRecord(rec, code_page);
  // A record with an empty A leaves the slot as it was, an earlier criterion included.
  if (e.A.empty()) return;
  entries_[entry - 1] = std::move(e);
  stored_[entry - 1] = true;
  fCheckingBetween = true;
}

// The verdict is in not_wanted; the return value is true on every path. Within a group one entry
// found is enough, but each group in use needs one: with groups 1 and 2 in use and only group 1
// found, the text is not wanted.
template <class C>
bool TTextSelectionCriteria::Meets(const C* text, const uint16_t* kinds, size_t count,
                                   bool& not_wanted) const {
  not_wanted = true;
  // Entries from 13 on exclude: a single one found settles the matter before the groups are looked
  // at.
  for (int k = 13; k <= kSelectEntries; ++k)
    if (stored_[k - 1] && Find(entries_[k - 1], text, kinds, count, 0) >= 0) return true;
  bool group_used[5] = {}, group_found[5] = {};
  bool any_used = false, any_found = false;
  for (int k = 1; k <= 12; ++k) {
    if (!stored_[k - 1]) continue;
    const int g = SelectionGroupOf(k);
    any_used = group_used[g] = true;
    if (Find(entries_[k - 1], text, kinds, count, 0) >= 0) any_found = group_found[g] = true;
  }
  // With no group entry stored there is nothing to fulfil, so the text is wanted. If some are
  // stored and none is found, not_wanted keeps its starting value of true.
  if (!any_used) {
    not_wanted = false;
  } else if (any_found) {
    not_wanted = false;
    for (int g = 1; g <= 4; ++g)
      if (group_used[g] && !group_found[g]) not_wanted = true;
  }
  return true;
}

bool TTextSelectionCriteria::MeetsSelectionCriteria(const char16_t* text, const uint16_t* kinds,
                                                    size_t count, bool& not_wanted) const {
  return Meets(text, kinds, count, not_wanted);
}

bool TTextSelectionCriteria::MeetsSelectionCriteria(const char* text, const uint16_t* kinds,
                                                    size_t count, bool& not_wanted) const {
  return Meets(text, kinds, count, not_wanted);
}

// ---- within-text contexts ------------------------------------------------------

int SelectWithinTypeFromNumber(int i) { return i >= 15 ? 2 : 1; }

void TWithinTextSelection::ClearTextSelectingWithin() { contexts_ = {}; }

void TWithinTextSelection::StoreWithinContext(int entry, const settings::TSelectTextFile_RecW& rec,
                                              uint16_t code_page) {
  if (entry < 1 || entry > kSelectEntries) return;
  // Unlike the whole-text criteria, a record with an empty A is stored too and so replaces what
  // the slot held.
  contexts_[entry - 1] = SelectEntryFromRecord(rec, code_page);
}

// All ranges are collected before anything is blanked, so that each search sees the uncut text. A
// positive v cuts that many units from a line's start, -1 cuts up to the first letter and -2 up to
// the first tab; other values cut no line starts. Returns whether anything was blanked.
template <class C>
bool TWithinTextSelection::Handle(C* text, uint16_t* kinds, size_t count, int32_t v) {
  if (!text || !kinds || count == 0) return false;
  std::vector<size_t> keep_s, keep_e, cut_s, cut_e;

  // Line starts: lines begin at the chunk start and after each line feed.
  if (v > 0 || v == -1 || v == -2) {
    size_t s = 0;
    while (s < count) {
      size_t e;
      if (v > 0) {
        e = s + static_cast<size_t>(v);
      } else if (v == -1) {
        // For a line "12 Word" the letter is at 3 and e becomes 2, so "12" goes and the space
        // stays.
        size_t j = s;
        while (j < count && !(kinds[j] & rt::C1_ALPHA)) ++j;
        if (j >= count) break;       // no letter: the end lies beyond the chunk
        e = j > s ? j - 1 : s;       // the character right before the letter stays
      } else {
        size_t j = s;
        while (j < count && text[j] != static_cast<C>('\t')) ++j;
        // No tab from here to the chunk's end means that no later line has one either. When there
        // is one, the tab itself is kept.
        if (j >= count) break;
        e = j;
      }
      if (e > count) break;
      // A start longer than kMaxLineCut is left whole, not shortened to the limit.
      if (e > s && e - s <= kMaxLineCut) {
        cut_s.push_back(s);
        cut_e.push_back(e);
      }
      size_t lf = s;
      while (lf < count && text[lf] != static_cast<C>('\n')) ++lf;
      if (lf >= count) break;
      s = lf + 1;
    }
  }

  // Context pairs.
  bool any_pair = false;
  bool any_cut_type = false;
  size_t furthest_keep = 0;
  // Entries pair up as 1 and 2, 3 and 4, up to 27 and 28: the odd one opens a range, the even one
  // closes it. Pairs from 15 on are cut, those before are kept.
  for (int i = 1; i <= 27; i += 2) {
    const TSelectTextEntry& a = contexts_[i - 1];
    const TSelectTextEntry& b = contexts_[i];
    // A pair takes part only when both its N are above zero.
    if (a.N <= 0 || b.N <= 0) continue;
    const int type = SelectWithinTypeFromNumber(i);
    any_pair = true;
    if (type == 2 || type == 3) any_cut_type = true;
    size_t pos = 0;
    while (pos < count) {
      const long s = Find(a, text, kinds, count, pos);
      if (s < 0) break;
      // The closing text is looked for N units after the start of the opening match. The range
      // runs from the opening match up to, but without, the closing one.
      const long e = Find(b, text, kinds, count, static_cast<size_t>(s) + static_cast<size_t>(a.N));
      if (e < 0 || e <= s) break;
      if (type == 2) {
        cut_s.push_back(static_cast<size_t>(s));
        cut_e.push_back(static_cast<size_t>(e));
      } else {
        keep_s.push_back(static_cast<size_t>(s));
        keep_e.push_back(static_cast<size_t>(e));
        furthest_keep = std::max(furthest_keep, static_cast<size_t>(e));
      }
      // Going on at the closing match, not behind it, lets the same text open the next range.
      pos = static_cast<size_t>(e);
    }
  }
  // Starts and ends are sorted apart and no longer belong together by index; the sweep below only
  // needs to know where no range is open. Ranges 0..10 and 7..8 give starts 0, 7 and ends 8, 10: 7
  // is not past 8, so no gap is seen.
  std::sort(keep_s.begin(), keep_s.end());
  std::sort(keep_e.begin(), keep_e.end());

  // Keep pairs set but none found (and no cut pair): nothing is kept. With no
  // pair set at all (line starts only) the chunk is not cut whole.
  if (any_pair && !any_cut_type && keep_s.empty() && cut_s.empty()) {
    cut_s.push_back(0);
    cut_e.push_back(count);
  }

  bool cut = false;
  if (!cut_s.empty() && cut_s.size() == cut_e.size()) {
    for (size_t k = 0; k < cut_s.size(); ++k) {
      Blank(text, kinds, cut_s[k], std::min(cut_e[k], count));
      cut = true;
    }
    // Counts ranges, not units, and adds up over calls.
    counts_.cut_count += static_cast<int32_t>(cut_s.size());
  }
  if (!keep_s.empty() && keep_s.size() == keep_e.size()) {
    // Blanks what lies outside the kept ranges: with 10..20 and 30..40 kept in 50 units, units 0
    // to 9, 20 to 29 and 40 to 49 go. Cuts made above inside a kept range stay blank.
    size_t prev = 0;
    for (size_t k = 0; k < keep_s.size(); ++k) {
      if (keep_s[k] > prev) {
        Blank(text, kinds, prev, keep_s[k]);
        cut = true;
      }
      prev = std::max(prev, keep_e[k]);
    }
    if (furthest_keep > 0 && furthest_keep < count) {
      Blank(text, kinds, furthest_keep, count);
      cut = true;
    }
    counts_.keep_count += static_cast<int32_t>(keep_s.size());
  }
  return cut;
}

bool TWithinTextSelection::HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, size_t count,
                                                 int32_t cut_start_of_line) {
  return Handle(text, kinds, count, cut_start_of_line);
}

bool TWithinTextSelection::HandleOnlyPartsOfText(char* text, uint16_t* kinds, size_t count,
                                                 int32_t cut_start_of_line) {
  return Handle(text, kinds, count, cut_start_of_line);
}

}  // namespace qs
