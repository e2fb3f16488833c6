// Blanking routines on a chunk's text and its character kinds: each walks
// the chunk once without allocating.
#include <algorithm>

#include "core/TagHandler.h"
#include "platform/char_kinds.h"

namespace qs {
namespace {

// Blanks a character of class cls that stands between two characters of class around. Neighbours
// are judged by kinds, which stays unchanged, so a blank already written has no effect on the next
// test. With "don't", the apostrophe in cls and letters in around, the loop visits indexes 1 to 3
// and index 3 becomes a space.
template <class C>
void MidWord(C* text, const uint16_t* kinds, uint16_t cls, uint16_t around, size_t count) {
  if (!text || !kinds || count < 3) return;
  for (size_t i = 1; i + 1 < count; ++i) {
    const uint16_t k = kinds[i];
    if ((k & cls) && !(k & kKindTag) && (kinds[i - 1] & around) && (kinds[i + 1] & around))
      text[i] = static_cast<C>(' ');
  }
}

template <class C>
void Test(C* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  if (!text || !kinds) return;
  for (size_t i = 0; i < count; ++i)
    if ((kinds[i] & cls) && !(kinds[i] & kKindTag)) text[i] = static_cast<C>(' ');
}

// Matches the kind as a whole value, not by a shared bit as Test does. The half-open range from
// hit to hit + hit_len is spared: with hit 4 and hit_len 3, positions 4, 5 and 6 keep their text.
template <class C>
void Unwanteds(C* text, const uint16_t* kinds, size_t count, size_t hit, uint16_t cls, C repl,
               size_t hit_len) {
  if (!text || !kinds) return;
  const size_t hit_end = hit + hit_len;
  for (size_t i = 0; i < count; ++i)
    if (kinds[i] == cls && (i < hit || i >= hit_end)) text[i] = repl;
}

// Compacts in place; w cannot pass r, so no unread character is overwritten. Text beyond the
// returned length is left as it was, and kinds is not compacted, so the two no longer line up
// afterwards.
template <class C>
size_t Shrink(C* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  if (!text || !kinds) return count;
  size_t w = 0;
  for (size_t r = 0; r < count; ++r)
    if (kinds[r] != cls) text[w++] = text[r];
  return w;
}

}  // namespace

void BlankOutMidWordPunctuation(char16_t* text, const uint16_t* kinds, uint16_t cls, uint16_t around,
                                size_t count) {
  MidWord(text, kinds, cls, around, count);
}
void BlankOutMidWordPunctuation(char* text, const uint16_t* kinds, uint16_t cls, uint16_t around,
                                size_t count) {
  MidWord(text, kinds, cls, around, count);
}
void BlankOutUnwantedsTest(char16_t* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  Test(text, kinds, cls, count);
}
void BlankOutUnwantedsTest(char* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  Test(text, kinds, cls, count);
}
void BlankOutUnwanteds(char16_t* text, const uint16_t* kinds, size_t count, size_t hit, uint16_t cls,
                       char16_t repl, size_t hit_len) {
  Unwanteds(text, kinds, count, hit, cls, repl, hit_len);
}
void BlankOutUnwanteds(char* text, const uint16_t* kinds, size_t count, size_t hit, uint16_t cls,
                       char repl, size_t hit_len) {
  Unwanteds(text, kinds, count, hit, cls, repl, hit_len);
}
size_t ShrinkOutUnwanteds(char16_t* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  return Shrink(text, kinds, cls, count);
}
size_t ShrinkOutUnwanteds(char* text, const uint16_t* kinds, uint16_t cls, size_t count) {
  return Shrink(text, kinds, cls, count);
}

// Works on kinds alone. A run between boundary kinds that holds one untagged digit is zeroed
// whole, letters included, and the result is the number of such runs.
int32_t RemoveNumbers(uint16_t* kinds, size_t count) {
  if (!kinds) return 0;
  constexpr uint16_t kBoundary = 0x8868;
  int32_t words = 0;
  size_t i = 0;
  while (i < count) {
    if (kinds[i] & kBoundary) {
      ++i;
      continue;
    }
    size_t e = i;
    bool digit = false;
    while (e < count && !(kinds[e] & kBoundary)) {
      if ((kinds[e] & rt::C1_DIGIT) && !(kinds[e] & kKindTag)) digit = true;
      ++e;
    }
    if (digit) {
      std::fill(kinds + i, kinds + e, uint16_t{0});
      ++words;
    }
    // Here e is at a boundary or at count, and the run had at least one element, so the loop moves
    // on.
    i = e;
  }
  return words;
}

}  // namespace qs
