/* user_filter.h: the function that a user filter library implements.
 *
 * A word-list run can pass each distinct word through a shared library of
 * the user's own (the user filter library named in the settings), once per
 * word type, while the counted words are turned into word-list rows after
 * the last text. The library exports one C function named
 * "WordlistChangeWord" of the type below.
 *
 * Conventions:
 * - word: a zero-terminated word in the run's encoding. When is_unicode is
 *   non-zero (the run passes -1) the word is UTF-16 (16-bit char16_t units,
 *   native byte order); when it is 0 the word is 8-bit text in the ANSI
 *   code page of the locale identifier.
 * - locale_id: the 32-bit locale identifier (LCID) of the run's texts.
 * - The result: NULL drops the word (it makes no row); the word pointer
 *   itself keeps the word; any other pointer is a zero-terminated word of
 *   the same encoding that replaces it (its frequency is added to the row of
 *   that word when there is one).
 * - A returned string stays the library's: the caller copies it at once and
 *   never frees it, so it need only stay valid until the next call.
 * - The function is called on the caller's thread, one call at a time; it
 *   must not throw (a C++ exception that escapes it drops the word).
 *
 * The library is loaded only from an absolute path to a regular file owned
 * by the user or by root and not writable by group or others; it is loaded
 * once per run and every load is logged.
 */
#ifndef QS_USER_FILTER_H
#define QS_USER_FILTER_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The exported name of the word function. */
#define QS_USER_FILTER_FUNCTION_NAME "WordlistChangeWord"

/* Makes the function visible when the library is built with hidden symbols. */
#define QS_USER_FILTER_EXPORT __attribute__((visibility("default")))

typedef const void* (*WordlistChangeWordFn)(const void* word, uint32_t locale_id,
                                            int32_t is_unicode);

/* A vedivarance run can pass each candidate line through the same kind of
 * library: the exported function "HandleVedivaranceLine" receives
 * - line: the line's zero-terminated characters, UTF-16 when is_unicode is
 *   65535, 8-bit text in the locale's ANSI code page when it is 0;
 * - hit_position: the index of the hit's first character in the line;
 * - hit_length: the hit's length in characters;
 * - byte_position: the hit's byte offset in its file;
 * - locale_id: the locale identifier of the run's texts;
 * - file_name: the text's full file name, zero-terminated UTF-16.
 * A non-zero result keeps the line, 0 drops it (so does an escaping C++
 * exception). The library is bound once per run. */
#define QS_VEDIVARANCE_FILTER_FUNCTION_NAME "HandleVedivaranceLine"

typedef int32_t (*HandleVedivaranceLineFn)(const void* line, int32_t hit_position, int32_t hit_length,
                                           uint32_t byte_position, uint32_t locale_id,
                                           int32_t is_unicode /* 65535 or 0 */, const char16_t* file_name);

#ifdef __cplusplus
}
#endif

#endif /* QS_USER_FILTER_H */
