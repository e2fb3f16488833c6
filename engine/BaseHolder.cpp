/*
 * Allocates, measures, reads, compares and matches zero-terminated words in two encodings, and
 * answers which rows and columns an export takes. The holder methods branch on unicode_ and pass
 * each untyped word pointer to the 8-bit or the UTF-16 routine, so a pointer has to be in the
 * encoding the flag names at that moment. New words come from the two Alloc functions and end in
 * DisposeWord, which works without knowing the encoding. Comparisons go through the locale, and
 * 8-bit words are first converted with the code page.
 */
#include "engine/BaseHolder.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/StreamForms.h"
#include "platform/locale.h"

namespace qs {

// ---- raw words --------------------------------------------------------------

namespace {

// The one empty word: every empty word made here is this zeroed block, so
// that the many empty words of a list (affixes, mostly) cost no allocation.
// It is never freed (DisposeWord passes it by) and never written: an empty
// word has no units to write. Wide enough for a terminator of either
// encoding.
alignas(std::max_align_t) char16_t shared_empty_word[4] = {};

}  // namespace

char* AllocWordA(size_t n) {
  if (n == 0) return reinterpret_cast<char*>(shared_empty_word);
  // At this size n + 1 would wrap to 0 and the terminator would be written outside the block.
  if (n == SIZE_MAX) throw std::bad_alloc();
  auto* w = static_cast<char*>(::operator new(n + 1));
  w[n] = '\0';
  return w;
}

char16_t* AllocWordW(size_t n) {
  if (n == 0) return shared_empty_word;
  // The largest n whose n + 1 units, counted in bytes, still fit in size_t.
  if (n > (SIZE_MAX / sizeof(char16_t)) - 1) throw std::bad_alloc();
  auto* w = static_cast<char16_t*>(::operator new((n + 1) * sizeof(char16_t)));
  w[n] = u'\0';
  return w;
}

bool IsSharedEmptyWord(const void* word) { return word == shared_empty_word; }

char* NewWordA(std::string_view text) {
  char* w = AllocWordA(text.size());
  if (!text.empty()) std::memcpy(w, text.data(), text.size());
  return w;
}

char16_t* NewWordW(std::u16string_view text) {
  char16_t* w = AllocWordW(text.size());
  if (!text.empty()) std::memcpy(w, text.data(), text.size() * sizeof(char16_t));
  return w;
}

void DisposeWord(void* word) {
  // The plain operator delete pairs with the operator new of both Alloc functions, so words must
  // not come from malloc or new[].
  if (word && word != shared_empty_word) ::operator delete(word);
}

namespace {

// A zero unit inside the stored units ends the word there, as it does in
// the string form of StreamForms.
template <class CharT>
bool ReadUnknownLengthNew(TQSStream& s, CharT*& word, CharT* (*alloc)(size_t)) {
  int32_t n = 0;
  if (!s.ReadInt32(n)) return false;
  // The stored length counts units, not bytes; -1 and 0 both give the shared empty word, and no
  // units follow them.
  if (n == -1 || n == 0) {
    word = alloc(0);
    return true;
  }
  if (n < 0) return false;
  const size_t bytes = static_cast<size_t>(n) * sizeof(CharT);
  // Asked before allocating, so a damaged length that the stream cannot satisfy costs no memory.
  if (!s.Holds(static_cast<int64_t>(bytes))) return false;
  CharT* w = alloc(static_cast<size_t>(n));
  // A short read releases the new block and leaves the caller's pointer as it was.
  if (!s.ReadBuffer(w, bytes)) {
    DisposeWord(w);
    return false;
  }
  word = w;
  return true;
}

}  // namespace

bool ReadUnknownLengthWordNewA(TQSStream& s, char*& word) { return ReadUnknownLengthNew(s, word, &AllocWordA); }

bool ReadUnknownLengthWordNewW(TQSStream& s, char16_t*& word) {
  return ReadUnknownLengthNew(s, word, &AllocWordW);
}

size_t WordLengthA(const char* word) { return word ? std::strlen(word) : 0; }
// Eight code units at a time from 16-byte-aligned blocks (an aligned block
// never crosses a page, so reading the rest of the last block is safe, as
// the C library's string lengths do); the sanitizers are told not to count
// those few bytes beyond the word.
#if defined(__SSE2__)
__attribute__((no_sanitize("address", "thread"))) size_t WordLengthW(const char16_t* word) {
  if (!word) return 0;
  const char16_t* p = word;
  // Steps of two bytes from an odd address never reach a 16-byte boundary, so the alignment loop
  // below could not end there.
  if ((reinterpret_cast<uintptr_t>(p) & 1) != 0) {  // not aligned to its units: one by one
    while (*p) ++p;
    return static_cast<size_t>(p - word);
  }
  // Steps at most seven units to the boundary that the aligned load requires, checking each for
  // the end of the word.
  while ((reinterpret_cast<uintptr_t>(p) & 15) != 0) {
    if (*p == 0) return static_cast<size_t>(p - word);
    ++p;
  }
  const __m128i zero = _mm_setzero_si128();
  for (;;) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero));
    // The mask has two bits per unit, so half the index of its lowest set bit is the unit's index.
    // A first zero in unit 3 sets bits 6 and 7: 6 / 2 = 3, added to the units already passed.
    if (mask != 0) return static_cast<size_t>(p - word) + static_cast<size_t>(__builtin_ctz(mask)) / 2;
    p += 8;
  }
}
#else
size_t WordLengthW(const char16_t* word) {
  if (!word) return 0;
  size_t n = 0;
  while (word[n]) ++n;
  return n;
}
#endif

// ---- holder -----------------------------------------------------------------

TQSBaseHolder::TQSBaseHolder()
    : lcid_(qs::rt::kDefaultLCID),
      code_page_(static_cast<uint16_t>(qs::rt::AnsiCodePageForLCID(qs::rt::kDefaultLCID))) {}

// The flag is set through the virtual SetUnicode, so an override runs here too, with the new
// locale already in place. The code page keeps its value.
void TQSBaseHolder::GetLCIDAndUnicode(const TQSBaseHolder& other) {
  lcid_ = other.lcid_;
  SetUnicode(other.Unicode());
}

void* TQSBaseHolder::CopyWord(const void* word) const {
  if (unicode_) {
    auto* w = static_cast<const char16_t*>(word);
    return NewWordW(std::u16string_view(w ? w : u"", WordLengthW(w)));
  }
  auto* a = static_cast<const char*>(word);
  return NewWordA(std::string_view(a ? a : "", WordLengthA(a)));
}

void* TQSBaseHolder::NewWordFromString(std::u16string_view text) const {
  if (unicode_) return NewWordW(text);
  return NewWordA(qs::rt::Utf16ToCodePage(code_page_, text));
}

std::u16string TQSBaseHolder::DataPointerToString(const void* word, uint16_t code_page,
                                                  bool unicode) {
  if (!word) return {};
  if (unicode) {
    auto* w = static_cast<const char16_t*>(word);
    return std::u16string(w, WordLengthW(w));
  }
  auto* a = static_cast<const char*>(word);
  return qs::rt::CodePageToUtf16(code_page, std::string_view(a, WordLengthA(a)));
}

std::u16string TQSBaseHolder::WordAsString(const void* word) const {
  return DataPointerToString(word, code_page_, unicode_);
}

size_t TQSBaseHolder::WordLength(const void* word) const {
  return unicode_ ? WordLengthW(static_cast<const char16_t*>(word))
                  : WordLengthA(static_cast<const char*>(word));
}

int TQSBaseHolder::CompareWords(const void* a, const void* b) const {
  if (unicode_) {
    auto* x = static_cast<const char16_t*>(a);
    auto* y = static_cast<const char16_t*>(b);
    return qs::rt::CompareWithLocale(lcid_, std::u16string_view(x ? x : u"", WordLengthW(x)),
                                     std::u16string_view(y ? y : u"", WordLengthW(y)));
  }
  // 8-bit words are ordered as UTF-16 text, by the same locale comparison as Unicode words, at the
  // cost of two conversions per call.
  return qs::rt::CompareWithLocale(lcid_, WordAsString(a), WordAsString(b));
}

int TQSBaseHolder::CompareStrings(std::u16string_view a, std::u16string_view b,
                                  bool case_sensitive) const {
  if (case_sensitive) return qs::rt::CompareWithLocale(lcid_, a, b);
  return qs::rt::CompareWithLocale(lcid_, qs::rt::UpperCased(lcid_, a),
                                   qs::rt::UpperCased(lcid_, b));
}

int TQSBaseHolder::CompareWordWithString(const void* word, std::u16string_view text,
                                         bool case_sensitive) const {
  // The one case that needs neither conversion nor upper-casing, so the word is compared in place
  // without a copy.
  if (unicode_ && case_sensitive) {
    auto* w = static_cast<const char16_t*>(word);
    return qs::rt::CompareWithLocale(lcid_, std::u16string_view(w ? w : u"", WordLengthW(w)), text);
  }
  return CompareStrings(WordAsString(word), text, case_sensitive);
}

namespace {

// Looks at a single UTF-16 unit, so decimal digits of other scripts count, but not those written
// as surrogate pairs.
bool IsDigitUnit(char16_t c) { return u_isdigit(c) != 0; }

// Does `rest` follow a number token that starts at p in t? Tries every length
// of the digit run so that a rest beginning with a digit still matches.
bool NumberMatchAt(std::u16string_view t, size_t p, std::u16string_view rest, bool at_end) {
  auto rest_at = [&](size_t q) {
    if (q + rest.size() > t.size()) return false;
    if (t.compare(q, rest.size(), rest) != 0) return false;
    return !at_end || q + rest.size() == t.size();
  };
  // A "#" in the text stands for a whole number by itself, so the rest must follow directly.
  if (p < t.size() && t[p] == u'#') return rest_at(p + 1);
  size_t q = p;
  // For text "123a" and rest "3a", one digit leaves "23", which fails, and two digits leave "3a",
  // which matches. Taking the whole run at once would miss it.
  while (q < t.size() && IsDigitUnit(t[q])) {
    ++q;
    if (rest_at(q)) return true;
  }
  return false;
}

}  // namespace

bool TQSBaseHolder::StringMatchesPosition(std::u16string_view text, const TPosWordQuery& q) const {
  // These strings own the upper-cased text that the views t and s point into, so they must live
  // until the match is done.
  std::u16string t_up, s_up;
  std::u16string_view t = text, s = q.word;
  if (!q.case_sensitive) {
    t_up = qs::rt::UpperCased(lcid_, text);
    s_up = qs::rt::UpperCased(lcid_, q.word);
    t = t_up;
    s = s_up;
  }
  // Without a leading "#" the query is matched as plain text, even when is_number is set.
  if (q.is_number && !s.empty() && s[0] == u'#') {
    std::u16string_view rest = s.substr(1);
    if (q.at_start) return NumberMatchAt(t, 0, rest, q.at_end);
    // With "#" at the end only, "ab12" fails at positions 0 and 1 and matches at 2, where the
    // digit run reaches the end.
    for (size_t p = 0; p < t.size(); ++p)
      if (NumberMatchAt(t, p, rest, q.at_end)) return true;
    return false;
  }
  if (q.at_start && q.at_end) return t == s;
  if (q.at_start) return t.substr(0, std::min(t.size(), s.size())) == s && t.size() >= s.size();
  // The size test must come first: for a shorter text the subtraction would wrap and substr would
  // throw.
  if (q.at_end) return t.size() >= s.size() && t.substr(t.size() - s.size()) == s;
  // An empty query is found at position 0, so it matches every text here.
  return t.find(s) != std::u16string_view::npos;
}

bool TQSBaseHolder::WordMatchesPosition(const void* word, const TPosWordQuery& q) const {
  if (unicode_) {
    auto* w = static_cast<const char16_t*>(word);
    return StringMatchesPosition(std::u16string_view(w ? w : u"", WordLengthW(w)), q);
  }
  return StringMatchesPosition(WordAsString(word), q);
}

char16_t* TQSBaseHolder::BaseConvertedToUnicode(uint16_t code_page, const char* word) {
  return NewWordW(
      qs::rt::CodePageToUtf16(code_page, std::string_view(word ? word : "", WordLengthA(word))));
}

bool TQSBaseHolder::WriteWord(TQSStream& s, const void* word) const {
  return unicode_ ? WriteUnknownLengthWordW(s, static_cast<const char16_t*>(word))
                  : WriteUnknownLengthWordA(s, static_cast<const char*>(word));
}

// The stored form holds a unit count but no encoding, so the holder's flag must be the one the
// word was written with.
bool TQSBaseHolder::ReadWord(TQSStream& s, void*& word) const {
  if (unicode_) {
    char16_t* w = nullptr;
    if (!ReadUnknownLengthWordNewW(s, w)) return false;
    word = w;
    return true;
  }
  char* a = nullptr;
  if (!ReadUnknownLengthWordNewA(s, a)) return false;
  word = a;
  return true;
}

void TQSBaseHolder::SetExportSelection(std::vector<int32_t> rows, std::vector<int32_t> columns) {
  export_rows = std::move(rows);
  export_columns = std::move(columns);
  CheckExportSettings();
}

// Sorting is what the binary searches in ExportsRow and ExportsColumn rely on, so call this after
// changing the public vectors directly. Rows {7, 2} become {2, 7}, and row 3 is then not exported;
// an empty vector selects everything.
void TQSBaseHolder::CheckExportSettings() {
  std::sort(export_rows.begin(), export_rows.end());
  std::sort(export_columns.begin(), export_columns.end());
  export_all_rows = export_rows.empty();
  export_all_columns = export_columns.empty();
}

bool TQSBaseHolder::ExportsRow(int32_t row) const {
  return export_all_rows || std::binary_search(export_rows.begin(), export_rows.end(), row);
}

bool TQSBaseHolder::ExportsColumn(int32_t column) const {
  return export_all_columns ||
         std::binary_search(export_columns.begin(), export_columns.end(), column);
}

}  // namespace qs
