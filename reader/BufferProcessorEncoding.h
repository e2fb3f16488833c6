// The text buffer reader's encoding routines: the HTML start test, strict
// and lenient UTF-8 decoding of a chunk into a UTF-16 buffer with a fast
// ASCII path, and code-page decoding of a chunk (byte for byte through the
// code page's table for single-byte code pages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/TextPlaces.h"

namespace qs {

// True when the text has more than 5 characters, characters 0 and 5 are "<"
// and ">" and characters 1-4 spell "html" in any mix of case ("<html >"
// with a space is not HTML).
bool IsHTMLStart(const uint8_t* text, size_t count);
bool IsHTMLStart(const char16_t* text, size_t count);

inline constexpr size_t kNoBadByte = static_cast<size_t>(-1);

struct TUtf8ChunkResult {
  size_t units = 0;        // UTF-16 units written
  bool valid = true;       // strict UTF-8 throughout (always true when lenient)
  bool non_ascii = false;  // at least one multi-byte sequence was decoded
  size_t sequences = 0;    // multi-byte sequences decoded
  size_t bad_bytes = 0;    // lenient: bytes replaced by U+FFFD
  size_t first_bad = kNoBadByte;  // lenient: the first of them (offset in s)
};

// Decodes n bytes into out (room for at least n units). Strict: stops at
// the first invalid sequence with valid = false. Lenient: each invalid byte
// becomes U+FFFD. An unfinished sequence at the very end becomes one U+FFFD
// when tail_ok (the text ends there), and is invalid otherwise.
// With shifts given, the places of units that do not stand for the bytes
// the UTF-8 places count (TTextPlaces) are added to it: a U+FFFD of the
// text itself (three bytes, counted one) and the U+FFFD of an unfinished
// sequence at the end (its bytes, counted one).
TUtf8ChunkResult DecodeUtf8Chunk(const uint8_t* s, size_t n, char16_t* out, bool lenient, bool tail_ok,
                                 TPlaceShifts* shifts = nullptr);

// Decodes the part s[0..n) of a chunk cut before a byte that continues no
// sequence (not 10xxxxxx) exactly as DecodeUtf8Chunk decodes those bytes
// within the whole chunk: more_follows tells that the chunk goes on after
// the part, so that a sequence unfinished at the part's end is a broken one
// (the next byte cannot continue it); the chunk's last part passes false and
// the chunk's tail_ok. With out null the units are only counted. The whole
// is valid when every part is, and holds a multi-byte sequence when a part
// does.
TUtf8ChunkResult DecodeUtf8Part(const uint8_t* s, size_t n, char16_t* out, bool lenient, bool tail_ok,
                                bool more_follows, TPlaceShifts* shifts = nullptr);
// Where a UTF-8 chunk of n bytes may be cut for DecodeUtf8Part: about
// `parts` parts of `least` bytes at least, each cut before a byte that
// continues no sequence. Returns {0, c1, ..., ck, n}; {0, n} when none serves.
std::vector<size_t> Utf8PartCuts(const uint8_t* s, size_t n, size_t parts, size_t least);

// Decodes n bytes of a code page (0 or unknown: see the .cpp) into out;
// returns the units written. Single-byte code pages write exactly n units;
// double-byte ones at most n. out must hold n units. With shifts given, the
// units of more (or fewer) bytes than one are added to it (8-bit places
// count one byte a unit).
size_t DecodeCodePageChunk(uint16_t code_page, const uint8_t* s, size_t n, char16_t* out,
                           TPlaceShifts* shifts = nullptr);

// The code page the reader uses for a text-settings code page: 0 becomes the
// system ANSI code page, and one that the runtime cannot convert becomes 1252.
uint16_t ReaderCodePage(uint16_t settings_code_page);

}  // namespace qs
