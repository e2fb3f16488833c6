/* libLemmatix: lemma, match, stop and relation lists, one of each kind for
 * each of the 18 tool indexes, read from plain-text list files.
 *
 * Conventions
 * - index is a tool index, 0-17; kind is a list kind: 0 lemma, 1 match,
 *   2 stop, 3 relation. An index above 17 makes every function return its
 *   failure value (0, false or NULL) and do nothing; a kind above 3 likewise,
 *   except ClearOne, which returns true.
 * - Booleans are 16-bit (int16_t): 0 is false, -1 is true; any non-zero value
 *   passed in counts as true.
 * - Words are zero-terminated. UTF-16 words are char16_t; 8-bit words are
 *   char in the list's code page; an "is UTF-16" flag beside a word says
 *   which. A list holds the encoding of the file it was read from: UTF-16
 *   when the file begins with a UTF-16 byte-order mark, or is UTF-8 (it
 *   begins with the UTF-8 signature, or the locale of the process is a UTF-8
 *   one and the file is valid UTF-8 beyond plain ASCII), else 8-bit in the
 *   system code page; "in the list's encoding" refers to that.
 * - File names are zero-terminated UTF-16 paths ("/" separated).
 * - lcid is a 32-bit locale identifier: LoadedOne upper-cases a list read
 *   without case sensitivity with that locale (8-bit text in the locale's
 *   ANSI code page). Other conversions between 8-bit text and UTF-16 use the
 *   system code page (that of the POSIX locale of the process).
 * - Callbacks are a function plus a void* context; the context is the
 *   callback's first argument.
 * - Returned pointers are owned by the library; never free them:
 *   - entries and strings stored in a list (FoundInTheList, LemmaHeadWords,
 *     traversal records) stay valid until that list is cleared or reloaded;
 *   - LemmaVariantsOf, and FoundInTheList when it had to convert the word,
 *     use the process's shared conversion buffers (at most 255 characters):
 *     valid until the next call that uses them;
 *   - GetAString, WordlistChangeWord, HitlinerChangeWord and KeyWordsChangeWord
 *     return a copy valid until the next call of the same function (or the
 *     caller's own word, when it is returned unchanged).
 * - No C++ exception crosses this interface: a failure is logged, stored as
 *   the process-wide failure message and reported by the failure value.
 * - Not offered: saving lists, editing single entries, thread safety (call
 *   one function at a time; only CancelOne may be called from inside a load's
 *   callbacks).
 */
#ifndef LEMMATIX_H
#define LEMMATIX_H

#include <stdint.h>

#if defined(BUILDING_LEMMATIX)
#define LEMMATIX_API __attribute__((visibility("default")))
#else
#define LEMMATIX_API
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h> /* char16_t */
#endif

/* 0: not case-sensitive (the list's text is upper-cased with the list's
 * locale when read); any other value: case-sensitive. */
typedef uint8_t TCaseSensitivity;

/* One lemma pair: the variant (in the list's encoding) and its headword
 * (always UTF-16). */
typedef struct TLemmaEntryRec {
  const void* variant;
  const char16_t* headword;
} TLemmaEntryRec;

/* One entry of a match, stop or relation list (in the list's encoding). */
typedef struct TMatchEntryRec {
  const void* word;
} TMatchEntryRec;

/* Announces a number of lines; name is the list kind's display name. */
typedef void (*TAnnounceNumberAndMessageProc)(void* context, int32_t n, const char16_t* name);
/* Progress while reading: the number of items accepted so far. */
typedef void (*TShowSomeProgressProc)(void* context, int32_t n);
/* One entry of a traversal. this_one is the 1-based position of the entry in
 * the walk and out_of the number of nodes; both count 19 internal seed keys
 * that are never handed to the callback. consider_affixes is true when the
 * entry's word holds a part in angle brackets. */
typedef void (*THandleLemmaProc)(void* context, const TLemmaEntryRec* entry,
                                 TCaseSensitivity case_sensitivity, int16_t in_unicode,
                                 int16_t consider_affixes, int32_t this_one, int32_t out_of);
typedef void (*THandleMatchProc)(void* context, const TMatchEntryRec* entry,
                                 TCaseSensitivity case_sensitivity, int16_t in_unicode,
                                 int16_t consider_affixes, int32_t this_one, int32_t out_of);
typedef THandleMatchProc THandleStopProc;

/* ---- Loading and clearing ---- */

/* Reads a list file into the tool's list of that kind (a lemma list is
 * emptied first; other kinds keep their entries when the file is missing).
 * Items end at line ends and at commas (for a match list, commas_allowed
 * keeps commas inside items); lines beginning with ";" or "[" are comments;
 * a lemma line reads "HEAD -> variant, variant". The line-count callback is
 * told the estimated line count, the accepted items and, for a lemma list
 * that holds data, the stored pairs; the progress callback the accepted
 * items. True when the list then holds data. Callbacks may be NULL. */
LEMMATIX_API int16_t LoadedOne(uint8_t index, const char16_t* file_name, uint8_t kind,
                               TAnnounceNumberAndMessageProc nlines_proc, void* nlines_context,
                               TShowSomeProgressProc progress_proc, void* progress_context,
                               uint32_t lcid, TCaseSensitivity case_sensitivity,
                               int16_t commas_allowed);
/* Stops a load in progress at its next item (the items read so far stay). */
LEMMATIX_API void CancelOne(uint8_t index, uint8_t kind);
/* Empties the list (a lemma list also its headwords and pair count). */
LEMMATIX_API int16_t ClearOne(uint8_t index, uint8_t kind);

/* ---- Look-ups ---- */

/* The word is converted into the list's encoding when needed. Lemma list:
 * the headword (UTF-16) of the entry whose variant equals the word; other
 * kinds: the stored word (list's encoding). Comparison is exact, so a list
 * read without case sensitivity answers only upper-case probes. */
LEMMATIX_API const void* FoundInTheList(uint8_t index, const void* word, int16_t word_is_unicode,
                                        uint8_t kind);
/* The headword's variants in reading order joined by separator (shared
 * buffer, at most 255 characters; empty for an unknown headword). */
LEMMATIX_API const char16_t* LemmaVariantsOf(uint8_t index, const char16_t* headword,
                                             const char16_t* separator);
/* The i-th headword (0-based, sorted with the list's locale), or NULL. */
LEMMATIX_API const char16_t* LemmaHeadWords(uint8_t index, int32_t i);
LEMMATIX_API int32_t LemmaHeadWordsCount(uint8_t index);
/* Lemma pairs stored by the last load. */
LEMMATIX_API int32_t LemmaPairEntriesAltogether(uint8_t index);
/* Items accepted by the last load of the match / stop list (duplicates
 * included). */
LEMMATIX_API int32_t MatchListWordsCount(uint8_t index);
LEMMATIX_API int32_t StopListWordsCount(uint8_t index);

/* ---- Traversals (entries in ordinal order of their word) ---- */

LEMMATIX_API void TraverseLemmasDoing(uint8_t index, THandleLemmaProc proc, void* context);
LEMMATIX_API void TraverseMatchesDoing(uint8_t index, THandleMatchProc proc, void* context);
LEMMATIX_API void TraverseRelationsDoing(uint8_t index, THandleMatchProc proc, void* context);
LEMMATIX_API void TraverseStopsDoing(uint8_t index, THandleStopProc proc, void* context);

/* ---- Display strings ---- */

/* Collects the list's entries as display strings ("variant (HEADWORD)" for
 * lemmas), at most max_to_show + 1 of them; returns how many. */
LEMMATIX_API int32_t TraversedOne(uint8_t index, int32_t max_to_show, uint8_t kind);
/* The i-th collected string, UTF-16 or converted to the system code page. */
LEMMATIX_API const void* GetAString(int32_t i, int16_t as_unicode, uint32_t lcid);

/* ---- Word replacement ---- */

/* The word (UTF-16 when as_unicode, else 8-bit in the system code page) looked
 * up as a variant in the tool's lemma list: its headword in the same encoding
 * when it is a variant, else the given pointer itself. */
LEMMATIX_API const void* WordlistChangeWord(uint8_t index, const void* word, uint32_t lcid,
                                            int16_t as_unicode);
/* WordlistChangeWord for tool index 1. */
LEMMATIX_API const void* HitlinerChangeWord(const void* word, uint32_t lcid, int16_t as_unicode);
/* WordlistChangeWord for tool index 2. */
LEMMATIX_API const void* KeyWordsChangeWord(const void* word, uint32_t lcid, int16_t as_unicode);

#ifdef __cplusplus
}
#endif

#endif /* LEMMATIX_H */
