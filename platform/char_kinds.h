// Character kinds: one 16-bit word per character holding the classic
// CT_CTYPE1 class bits (upper, lower, digit, space, punctuation, control,
// blank, hex digit, alpha, defined). UTF-16 kinds come from a 65,536-entry
// table built from the ICU general categories on first use; 8-bit kinds come
// from one 256-entry table per code page, built on first use and cached.
//
// Rules (deterministic, independent of the machine's locale):
//   Lu, Lt      upper | alpha | defined          (0x301)
//   Ll          lower | alpha | defined          (0x302)
//   Lm, Lo, Nl  alpha | defined                  (0x300)
//   Nd          digit | defined                  (0x204)
//   No          punct | defined, plus digit when the character has a digit
//               value (superscript and circled digits)
//   Mn, Mc, Me  defined only (0x200): a combining mark continues a word and
//               never starts one
//   Zs          space | blank | defined          (0x248)
//   Zl, Zp      space | defined                  (0x208)
//   Cc          control | defined (0x220); TAB adds space | blank (0x268);
//               LF, VT, FF, CR add space (0x228)
//   Cf, P*, S*  punct | defined                  (0x210)
//   Co          defined                          (0x200)
//   Cs          defined in the table; in a buffer both halves of a valid
//               surrogate pair get the kind of the code point they encode
//   Cn          0 (not defined)
//   ASCII 0-9, A-F, a-f add the hex-digit bit (0x80).
// In an 8-bit table a byte gets the kind of the character it maps to in its
// code page; a byte that maps to nothing alone (unassigned, or a lead byte of
// a double-byte code page) gets 0x200 when it is a lead byte and 0 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rt_export.h"

namespace qs::rt {

constexpr uint16_t C1_UPPER = 0x0001;
constexpr uint16_t C1_LOWER = 0x0002;
constexpr uint16_t C1_DIGIT = 0x0004;
constexpr uint16_t C1_SPACE = 0x0008;
constexpr uint16_t C1_PUNCT = 0x0010;
constexpr uint16_t C1_CNTRL = 0x0020;
constexpr uint16_t C1_BLANK = 0x0040;
constexpr uint16_t C1_XDIGIT = 0x0080;
constexpr uint16_t C1_ALPHA = 0x0100;
constexpr uint16_t C1_DEFINED = 0x0200;

// The 65,536-entry table for UTF-16 code units (never null).
RT_API const uint16_t* CharKindTableW();

// The kind of one UTF-16 code unit (surrogates give C1_DEFINED).
inline uint16_t CharKindW(char16_t c) { return CharKindTableW()[c]; }

// The kind of any code point (0 above U+10FFFF).
RT_API uint16_t CharKindOfCodePoint(uint32_t code_point);

// The 256-entry table of an 8-bit code page (windows-NNNN through ICU, also
// 20127, 28591-28605, 65001 and the DOS pages); nullptr when ICU has no
// converter for the code page. Built on first use and kept for the process.
RT_API const uint16_t* CharKindTableA(uint16_t code_page);

// Fills kinds[0..count) for a UTF-16 buffer. Both halves of a valid
// surrogate pair get the code point's kind. Returns false for a null
// pointer with a non-zero count.
RT_API bool GetCharKindsW(const char16_t* text, size_t count, uint16_t* kinds);

// Fills kinds[0..count) for an 8-bit buffer in the given code page. Returns
// false when the code page is unknown (kinds are then left untouched).
RT_API bool GetCharKindsA(const char* text, size_t count, uint16_t code_page, uint16_t* kinds);

// After classification of precomposed text: zero-width joiners (U+200D) get
// the kind of a defined character (0x200), zero-width non-joiners (U+200C)
// that of a defined letter (0x300), so that neither splits a word.
RT_API void SetZeroWidthJoinersToDefined(const char16_t* text, uint16_t* kinds, size_t count);
RT_API void SetZeroWidthNonJoinersToDefinedAlpha(const char16_t* text, uint16_t* kinds, size_t count);

}  // namespace qs::rt
