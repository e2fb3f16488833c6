// Text encodings: code page <-> UTF-16 through cached ICU converters
// ("windows-NNNN", then "cpNNNN" and "ibm-NNNN"; 28591-28605 are the
// ISO 8859 parts, 20127 US-ASCII, 65001 UTF-8), strict UTF-8, UTF-8 <-> UTF-16
// for POSIX calls, precomposition, a deterministic test for UTF-16 text,
// UTF-16 byte swapping and byte-order-mark tests.
//
// Single-byte code pages convert byte for byte (one UTF-16 unit per byte, so
// positions stay equal); a byte the code page leaves unassigned becomes
// U+FFFD. Double-byte code pages go through the ICU converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rt_export.h"

struct UConverter;  // ICU's converter

namespace qs::rt {

// ---- code pages -----------------------------------------------------------

// The byte map of a code page, built on first use and kept for the process.
// Each code page has one ICU converter and one map, shared by every caller of
// the runtime (the locale services convert through them too); a page is
// looked up under a lock only the first time.
struct CodePageMap {
  uint16_t code_page = 0;
  bool double_byte = false;   // some bytes only start a character
  char16_t to_utf16[256] = {};  // what each byte gives alone (U+FFFD when nothing)
  bool mapped[256] = {};        // the byte alone gives a character
  bool lead_byte[256] = {};     // the byte starts a two-byte character
};

// nullptr when ICU has no converter for the code page.
RT_API const CodePageMap* GetCodePageMap(uint16_t code_page);

// True when the code page can be converted.
RT_API bool CodePageKnown(uint16_t code_page);

// 8-bit text in a code page to UTF-16. False (out empty) for an unknown code
// page. Unassigned bytes become U+FFFD.
RT_API bool CodePageToUtf16(uint16_t code_page, std::string_view text, std::u16string& out);
// The same, and for each unit of out the offset in text of the byte it
// was decoded from (the two halves of a pair share one).
RT_API bool CodePageToUtf16(uint16_t code_page, std::string_view text, std::u16string& out,
                            std::vector<int32_t>* source_offsets);

// UTF-16 to 8-bit text in a code page; characters the code page lacks become
// "?". False (out empty) for an unknown code page.
RT_API bool Utf16ToCodePage(uint16_t code_page, std::u16string_view text, std::string& out);

// For the runtime's own locale services (not exported):
// The map of a code page that ICU also opens as "windows-NNNN"; nullptr for
// any other code page.
const CodePageMap* WindowsCodePageMap(uint16_t code_page);
// Runs use with the code page's converter, reset, while no other caller uses
// it. The converter substitutes U+FFFD or U+001A for bytes that do not decode
// and "?" for characters the code page lacks. False for an unknown code page.
// use must not call back into the code page functions.
bool UseCodePageConverter(uint16_t code_page, const std::function<void(UConverter*)>& use);

// ---- UTF-8 ----------------------------------------------------------------

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
RT_API bool IsValidUtf8(std::string_view text);

// Strict decoding. Returns false (out empty) on any invalid sequence. When
// incomplete_tail is given, a valid but unfinished sequence at the very end
// is not an error: it is left out of out and its byte count is stored there
// (0 otherwise). Without incomplete_tail such an ending is an error.
RT_API bool DecodeUtf8(std::string_view text, std::u16string& out, size_t* incomplete_tail = nullptr);

// Decodes strict UTF-8 (a leading signature EF BB BF is dropped); when the
// text is not valid UTF-8 it is converted from the code page instead.
// *was_utf8 tells which happened. False only when both fail (unknown code
// page for non-UTF-8 text).
RT_API bool Utf8OrCodePageToUtf16(std::string_view text, uint16_t code_page, std::u16string& out,
                                  bool* was_utf8 = nullptr);

// UTF-16 <-> UTF-8 for POSIX calls and file names. Unpaired surrogates become
// U+FFFD; invalid UTF-8 bytes become U+FFFD.
RT_API std::string Utf16ToUtf8(std::u16string_view text);
// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
RT_API void AppendUtf8(std::string& out, uint32_t code_point);
RT_API std::u16string Utf8ToUtf16(std::string_view text);

// ---- precomposition ---------------------------------------------------------

// Canonical composition of sequences of more than one code point, without
// singleton mappings and without decomposing first: "e" + U+0301 becomes
// U+00E9, U+212B stays U+212B. Writes at most count units into out (which
// may equal text for an in-place composition) and returns the new length;
// the result is never longer than the input.
RT_API size_t Precompose(const char16_t* text, size_t count, char16_t* out);
// The same, and taken_out gets, in order, each place of the output (the
// index of the unit that follows) where units of the text were taken out,
// and how many (they were composed into a character before).
RT_API size_t Precompose(const char16_t* text, size_t count, char16_t* out,
                         std::vector<std::pair<size_t, size_t>>* taken_out);
RT_API std::u16string Precomposed(std::u16string_view text);

// ---- UTF-16 detection and byte order ----------------------------------------

// Deterministic test whether bytes without a byte-order mark are UTF-16
// little-endian text. It looks at the first 65,536 bytes (32,768 units):
//   - fewer than 2 bytes or an odd byte count: not UTF-16;
//   - any unit 0x0000, U+FFFE or U+FFFF, an unpaired surrogate (a high
//     surrogate as the very last unit looked at is allowed), or a C0 control
//     other than TAB, LF, FF and CR: not UTF-16;
//   - otherwise let low = units below 0x100 (the high byte is 0, as in
//     ASCII-range text) and zero_low = units whose low byte is 0 (as in
//     byte-swapped ASCII); the bytes are UTF-16 when low > 0, low > zero_low
//     and low is at least 1 % of the units.
// 8-bit and UTF-8 text hold no zero bytes and so never pass; big-endian text
// fails on zero_low.
RT_API bool IsTextUnicode(const void* bytes, size_t byte_count);

// Swaps the two bytes of every UTF-16 unit in place.
RT_API void SwapUtf16Bytes(char16_t* text, size_t count);
RT_API void SwapUtf16Bytes(void* bytes, size_t byte_count);  // byte_count / 2 units

// FF FE (little-endian) or FE FF (byte-reversed) at the start.
RT_API bool UnicodeSigned(const void* bytes, size_t byte_count);
// FE FF at the start: the text must be byte-swapped.
RT_API bool UnicodeByteReversed(const void* bytes, size_t byte_count);
// EF BB BF at the start.
RT_API bool IsUTF8Signature(const void* bytes, size_t byte_count);

}  // namespace qs::rt
