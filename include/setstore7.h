/* libSetstore7: the suite's settings, kept in one named block of shared memory
 * that every process of the suite maps (96,784 bytes of fixed layout).
 *
 * Conventions
 * - Call SetupSetstoreSharing once before any other function; calling it again
 *   closes this process's view and maps the block again.
 * - Booleans are one byte (uint8_t): 0 is false, any other value true. Setters
 *   store the byte the caller gives; the library itself writes 1 for true.
 * - Texts are zero-terminated UTF-16 (char16_t). A getter of a text returns a
 *   pointer into the shared block; it stays valid while the block is mapped
 *   (until the next SetupSetstoreSharing or the library's unload) and shows
 *   whatever any process writes there later. Never free it.
 * - Window handles are 32-bit unsigned values, as stored in the block.
 * - Setters that report a change return 1 when the stored value changed.
 * - With no block mapped (SetupSetstoreSharing not called, or the mapping
 *   failed) every accessor returns a neutral value (0, false, an empty text,
 *   a zeroed record) and writes nothing.
 * - No C++ exception crosses this interface.
 * - The header offers no locking: the block has none; the later write wins.
 */
#ifndef SETSTORE7_H
#define SETSTORE7_H

#include <stdint.h>

#if defined(BUILDING_SETSTORE7)
#define SETSTORE7_API __attribute__((visibility("default")))
#else
#define SETSTORE7_API
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h> /* char16_t */
#endif

/* ---- The shared block ---- */

/* Maps the settings block, creating a fresh block of zeros (with the block
 * size 96,784 as a 32-bit word at offset 0) when no other process maps it. */
SETSTORE7_API void SetupSetstoreSharing(void);

/* BEGIN settings accessors */
/* END settings accessors */

/* BEGIN factory defaults */
/* END factory defaults */

#ifdef __cplusplus
}
#endif

#endif /* SETSTORE7_H */
