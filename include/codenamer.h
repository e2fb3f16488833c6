/* libCodenamer: the Unicode 5.0.0 character name of a code point.
 *
 * Conventions:
 * - Text is UTF-16 in char16_t code units.
 * - The caller owns the buffer. It must be writable for
 *   CODENAMER_BUFFER_UNITS (101) code units. The library keeps no pointer to
 *   it after the call and allocates nothing that outlives the call.
 * - The buffer is filled with zeros first; then it receives at most 100 code
 *   units of the name followed by a zero unit. Units from index 101 on are
 *   never written. A null buffer is ignored.
 * - Every 32-bit value gives a text, never an error code: the name that
 *   field 1 of UnicodeData.txt 5.0.0 gives the code point, letter for letter;
 *   "<control>" for the 65 control characters; the bracketed line of a range
 *   ("<CJK Ideograph, First>") for the first and last code point of each range
 *   the standard lists only by its ends; and "unknown" for every other value,
 *   including the code points inside those ranges, unassigned code points,
 *   noncharacters and values above U+10FFFF.
 * - No C++ exception leaves the library. If building a name fails for want
 *   of memory, the buffer is left all zeros.
 * - The function keeps no state: any number of threads may call it at once,
 *   each with its own buffer.
 * - The library offers nothing else: no look-up by name, no aliases, no
 *   names of later Unicode versions.
 */
#ifndef CODENAMER_H
#define CODENAMER_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

#if defined(BUILDING_CODENAMER)
#define CODENAMER_API __attribute__((visibility("default")))
#else
#define CODENAMER_API
#endif

/* Code units the caller's buffer must hold: 100 of name plus a zero unit. */
#define CODENAMER_BUFFER_UNITS 101

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the name of CodePoint into Buffer (see the conventions above). */
CODENAMER_API void CardinalToUnicodeName(uint32_t CodePoint, char16_t* Buffer);

#ifdef __cplusplus
}
#endif

#endif /* CODENAMER_H */
