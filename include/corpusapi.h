/* libCorpusapi: the script API of the suite. A host chooses texts, runs one
 * computation on them, reads counts and rows, saves the result and frees it.
 *
 * Conventions
 * - Types. Booleans returned are int16_t: 0 false, -1 true; a Boolean passed
 *   in counts as true when it is non-zero (ByFrequency is one byte, uint8_t).
 *   Tool indexes, list kinds and save formats are one byte (uint8_t). Strings
 *   passed in are zero-terminated UTF-16 (const char16_t*, "/" separated
 *   paths); NULL is read as "". Arguments named "unused" (32-bit values of
 *   older hosts, and RTFControl) are void* and ignored.
 * - Callbacks are a procedure plus a context, two arguments; the library
 *   hands the context back as the callback's first argument.
 * - Ownership. Names the library returns (GetAFileToProcess and the
 *   GetSaved... functions) point into one static result record owned by the
 *   library: never free them; a name stays valid, and keeps its value, until
 *   the function that writes it runs again (the GetSaved... names are written
 *   by the save or compute function named beside them). A name is never NULL
 *   unless its comment says so. So do the counts: GetWordlistCount is
 *   written by ComputeWordList alone, GetKeyWordlistCount by ComputeKeyWords,
 *   GetCollocateCount and GetVedivaranceCount by ComputeVedivarance (and
 *   SetVedivaranceCount); freeing or replacing a result leaves its count, so
 *   a count is no proof that rows exist (a row past them reads as zeros). Rows are copied into records the caller
 *   owns; a NULL record pointer writes nothing.
 * - Failures. No C++ exception crosses this interface. A function that can
 *   fail clears the failure message when it starts and, on every failure
 *   path, stores a message naming the cause (and the file), writes the log
 *   and returns its failure value (0, NULL or a zeroed record).
 *   GetLastFailureMessage copies that message.
 * - Warnings. What a call that goes on must tell the user (a question it
 *   answered "no" for the user, as no dialog can be shown) becomes a line of
 *   the failure message when the call ends, "<Function>: warning: <text>"
 *   (lines joined by "\n", after any failure text), also when it succeeds.
 * - Settings. Every setting is read from the shared settings block of
 *   libSetstore7 (setstore7.h), which loading this library maps. The factory
 *   defaults are written at load only when the current tool is the
 *   controller (16) and no controller is registered, so a host without a
 *   controller calls SetAllDefaults of libSetstore7 first (when GetShellWnd
 *   gives 0). ReadSettingsAndSetupWindowMessaging reads the initialisation
 *   file over them; the Set... functions of libSetstore7 change single
 *   settings. A computation copies the settings it uses when it starts.
 * - Progress. The yield procedure runs at each progress report and in long
 *   loops (about every 10 ms of work at most). It may read the progress
 *   record (GetProgressParams of libSetstore7: the overall percent at byte 8,
 *   the running words at byte 24, the short message at byte 28) and
 *   GetTemp2Longint (text i of n), and may call StopProcessing.
 * - One call at a time, on the caller's thread. Inside a callback only
 *   StopProcessing, GetLastFailureMessage, the count queries and the name
 *   queries may be called; any other function does nothing and fails with
 *   the message "busy" (it could free what the running work uses).
 * - Not offered: thread safety.
 */
#ifndef CORPUSAPI_H
#define CORPUSAPI_H

#include <stddef.h>
#include <stdint.h>

#if defined(BUILDING_CORPUSAPI)
#define CORPUSAPI_API __attribute__((visibility("default")))
#else
#define CORPUSAPI_API
#endif

#ifdef __cplusplus
#define CORPUSAPI_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C" {
#else
#include <uchar.h> /* char16_t */
#define CORPUSAPI_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* ---- Callbacks ---- */

/* The yield procedure: runs during long work (see Progress above). */
typedef void (*TYieldProc)(void* context);
/* n of total done, with a message of at most 100 characters. */
typedef void (*TShowProgressNOutOfandMessageProc)(void* context, int32_t n, int32_t total, const char16_t* msg);
/* A percentage and a flag (-1 or 0). */
typedef void (*TProgressBarPositionProc)(void* context, int32_t percent, int16_t flag);

/* ---- Records copied into the caller's memory ----
 * Integers are little-endian; strings are zero-terminated UTF-16; every
 * unused unit is 0. */

/* One word-list row (GetWordListDetails), 412 bytes. */
typedef struct TAPIWordlistEntryRec {
  int32_t number_of_texts;
  int32_t frequency;
  char16_t word[202]; /* at most 199 characters */
} TAPIWordlistEntryRec;

/* One key-word row, 424 bytes. */
typedef struct TAPIKeyWordEntryRec {
  int32_t frequency;
  int32_t reference_frequency;
  double keyness;
  char16_t word[204]; /* at most 199 characters */
} TAPIKeyWordEntryRec;

/* Indexes of association_values. */
enum {
  MI_Dice = 0,
  MI_MI = 1,
  MI_MI3 = 2,
  MI_Z = 3,
  MI_log_likelihood = 4,
  MI_T_Score = 5,
  MI_Log_Ratio = 6
};

/* One collocate row, 460 bytes. */
typedef struct TAPICollocateEntryRec {
  float association_values[7];
  int32_t most_frequent;
  int32_t total;
  int32_t total_left;
  int32_t total_right;
  int32_t freqs_used; /* values used in freqs */
  int32_t freqs[51];
  char16_t w[101]; /* at most 99 characters */
  int32_t sw_number;
} TAPICollocateEntryRec;

typedef struct TAPISortInfoRec {
  int32_t start_position;
  int32_t length;
  int32_t barrier;
} TAPISortInfoRec;

typedef struct TAPISearchStatsRec {
  int32_t number[5];
  int32_t position[5];
  int32_t out_of[5];
} TAPISearchStatsRec;

/* One vedivarance line, 20,248 bytes. */
typedef struct TAPIHitlinerEntryRec {
  int32_t hit_characters;
  int32_t byte_position;
  int32_t word_num;
  int32_t midpoint;
  int32_t left_tag_distance;
  int32_t filename_num_original;
  int32_t sw_number;
  int32_t tag_context_sortpos;
  int32_t percent_of_file;
  int16_t has_percent; /* 0 or -1 */
  TAPISortInfoRec sort_positions[12];
  TAPISearchStatsRec extras;
  char16_t conc_line[10001];
} TAPIHitlinerEntryRec;

CORPUSAPI_STATIC_ASSERT(sizeof(TAPIWordlistEntryRec) == 412, "TAPIWordlistEntryRec size");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIWordlistEntryRec, frequency) == 4, "frequency offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIWordlistEntryRec, word) == 8, "word offset");
CORPUSAPI_STATIC_ASSERT(sizeof(TAPIKeyWordEntryRec) == 424, "TAPIKeyWordEntryRec size");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIKeyWordEntryRec, keyness) == 8, "keyness offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIKeyWordEntryRec, word) == 16, "key word offset");
CORPUSAPI_STATIC_ASSERT(sizeof(TAPICollocateEntryRec) == 460, "TAPICollocateEntryRec size");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPICollocateEntryRec, most_frequent) == 28, "most_frequent offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPICollocateEntryRec, freqs_used) == 44, "freqs_used offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPICollocateEntryRec, freqs) == 48, "freqs offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPICollocateEntryRec, w) == 252, "w offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPICollocateEntryRec, sw_number) == 456, "sw_number offset");
CORPUSAPI_STATIC_ASSERT(sizeof(TAPIHitlinerEntryRec) == 20248, "TAPIHitlinerEntryRec size");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIHitlinerEntryRec, percent_of_file) == 32, "percent_of_file offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIHitlinerEntryRec, has_percent) == 36, "has_percent offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIHitlinerEntryRec, sort_positions) == 40, "sort_positions offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIHitlinerEntryRec, extras) == 184, "extras offset");
CORPUSAPI_STATIC_ASSERT(offsetof(TAPIHitlinerEntryRec, conc_line) == 244, "conc_line offset");

/* ---- Failures ---- */

/* Copies the last failure message into buf (at most capacity - 1 units and
 * a 0; nothing when buf is NULL or capacity < 1) and returns its length in
 * UTF-16 units. */
CORPUSAPI_API int32_t GetLastFailureMessage(char16_t* buf, int32_t capacity);

/* ---- Set-up ---- */

/* Records the controller window (0: none) in the settings block, installs
 * the yield procedure and reads the initialisation file into the settings
 * block. */
CORPUSAPI_API void ReadSettingsAndSetupWindowMessaging(uint32_t shell_wnd, TYieldProc yield, void* context);
/* The current tool, 0-17 (0 word lists); a larger value is refused (failure
 * message, the tool unchanged). Texts are chosen per tool. */
CORPUSAPI_API void SetCurrentTool(uint8_t tool);
/* Installs the yield procedure (NULL: none). */
CORPUSAPI_API void SetProcessMessages(TYieldProc yield, void* context);
CORPUSAPI_API void SetProgressShowProc(TShowProgressNOutOfandMessageProc proc, void* context);
CORPUSAPI_API void SetProgressBarPositionProc(TProgressBarPositionProc proc, void* context);
/* Asks the running computation to end early (call it from the yield
 * procedure); what was done so far is kept. The next computation starts
 * afresh. */
CORPUSAPI_API void StopProcessing(void);

/* ---- The initialisation file ----
 * ReadSettingsAndSetupWindowMessaging reads one initialisation file over the
 * settings in force: the user's, documents folder + "/quillo7/quillo7.ini"
 * (the documents folder is $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR
 * entry of $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME), unless a host named
 * another with UseSettingsFile. */

/* Names the file the set-up reads instead of the user's; NULL or "" goes
 * back to the user's file. False (the file stays as it was) when the file
 * does not exist, is not a regular file, cannot be read, or holds a line
 * that is neither blank, a comment (";" or "#"), "[SECTION]" nor "key=value"
 * within a section; the failure message names the file (and the line). */
CORPUSAPI_API int16_t UseSettingsFile(const char16_t* file_name);
/* Copies the name of the file the set-up reads into buf (as
 * GetLastFailureMessage copies) and returns its length; 0 when there is none
 * (no documents folder). */
CORPUSAPI_API int32_t GetSettingsFileName(char16_t* buf, int32_t capacity);
/* Writes the settings in force into file_name in the file's own format (the
 * write mode: every key the reader takes back, a version section, the old
 * file kept as file_name + ".bak"). False when it cannot be written. */
CORPUSAPI_API int16_t WriteSettingsFile(const char16_t* file_name);
/* Copies the warnings of the last file read into buf (as
 * GetLastFailureMessage copies; one line per value the reader refused or
 * changed, each ended by "\n") and returns their length; 0 when none. */
CORPUSAPI_API int32_t GetSettingsWarnings(char16_t* buf, int32_t capacity);

/* ---- Release ---- */

/* Frees the word list; -1 also when there was none. The counts keep their
 * values (see Ownership). */
CORPUSAPI_API int16_t FreeUpWordlist(void);
/* Frees the key words; -1 also when there were none. */
CORPUSAPI_API int16_t FreeUpKeywords(void);
/* Frees the vedivarance; -1 also when there was none. */
CORPUSAPI_API int16_t FreeUpConc(void);
/* Forgets the current tool's texts and the tag helpers. */
CORPUSAPI_API int16_t FreeFilesToProcess(void);

/* ---- Texts of the current tool ---- */

/* Adds one regular file; a relative name is made absolute (lexically), so
 * two spellings of one file are one text (the same name and size, however
 * large). -1 when the number of texts grew (0 for a missing file, a folder, a
 * FIFO, a text already chosen, or a name whose extension is longer than
 * three letters, ".html" excepted: AddAllFiles takes those its masks name). */
CORPUSAPI_API int16_t AddAFileToProcess(const char16_t* file_name);
/* Adds the files matching the mask of path_and_mask (a folder, "/" and a mask such as "*.txt";
 * several masks separated by ";"; a file the masks match is taken whatever
 * the length of its extension) in that folder and, when with_subfolders
 * is non-zero, below it, leaving out the folders listed in excluded_folders
 * (separated by ";"; a name, or a whole path). */
CORPUSAPI_API void AddAllFiles(const char16_t* path_and_mask, const char16_t* excluded_folders,
                               int16_t with_subfolders);
CORPUSAPI_API int32_t GetFilesToProcessCount(void);
/* The full name of text index (from 0); "" for an index out of range, NULL
 * when the current tool has no texts chosen. */
CORPUSAPI_API const char16_t* GetAFileToProcess(int32_t index);
/* The names the last AddAllFiles found matching its masks but left out,
 * since they are no regular file (a FIFO, a device, a socket, a symbolic
 * link that leads nowhere): their count, and the full name of one (from 0;
 * "" out of range), written into the same field as GetAFileToProcess. */
CORPUSAPI_API int32_t GetFilesLeftOutCount(void);
CORPUSAPI_API const char16_t* GetAFileLeftOut(int32_t index);

/* ---- Word lists ---- */

/* One word list over the chosen texts (per_text 0), or, with per_text
 * non-zero, one ".lst" file per text written into folder (created when
 * missing; unreadable texts are skipped; names made unique). The count is
 * then the number of rows, or the number of lists written, and
 * GetSavedWordlistFilename names the last list written. Texts without a
 * word give a list of no rows. The stop and lemma lists named for the
 * current tool in the settings block apply. 0 when no text is chosen
 * (the previous word list stays), no text could be read, a list named
 * cannot be read or the run failed (the word list is freed); -1 leaves no
 * failure message. */
CORPUSAPI_API int16_t ComputeWordList(int16_t per_text, void* unused, const char16_t* folder);
CORPUSAPI_API int32_t GetWordlistCount(void);
/* Fills *rec with row `row` (from 0) in alphabetical order, or, with
 * by_frequency non-zero, in order of frequency (highest first); a row out of
 * range zeroes the record. */
CORPUSAPI_API void GetWordListDetails(TAPIWordlistEntryRec* rec, int32_t row, uint8_t by_frequency);
/* Saves the word list: format 4 as a word-list file (".lst" added to a name
 * without extension); 0 UTF-16 text (".txt"), 1 XML (".xml"), 2 workbook
 * (".xlsx"), 3 RTF (".rtf"), the extension
 * replacing the name's. Missing
 * folders are created. On success GetSavedWordlistFilename names the file
 * written; on failure it is unchanged. */
CORPUSAPI_API int16_t SaveWordList(const char16_t* file_name, uint8_t format, void* rtf_control);
CORPUSAPI_API const char16_t* GetSavedWordlistFilename(void);

/* ---- Key words ---- */

/* The key words of the word-list file study_file (".lst") against the
 * word-list file reference_file, with the keyword settings of the settings
 * block and the stop and lemma lists named for the keywords tool (2); the
 * current tool stays as it was. 0 when either file is missing or
 * unreadable, when both name the same file (in any letter case; the count
 * is then unchanged), when a list named cannot be read, or when no key
 * words could be computed (the key words are freed, except for the same
 * file). The two unused arguments are ignored. */
CORPUSAPI_API int16_t ComputeKeyWords(void* unused1, void* unused2, const char16_t* study_file,
                                      const char16_t* reference_file);
CORPUSAPI_API int32_t GetKeyWordlistCount(void);
/* Fills *rec with key word `row` (from 0), in order of keyness (highest
 * first; negative key words last); a row out of range zeroes the record. */
CORPUSAPI_API void GetKeyWordDetails(TAPIKeyWordEntryRec* rec, int32_t row);
/* Saves the key words as SaveWordList saves the word list: format 4 as a
 * keyword file (".kws" added to a name without extension), 0-3 as text, XML,
 * workbook or RTF. On success GetSavedKeyWordlistFilename names the file
 * written; on failure it is unchanged. */
CORPUSAPI_API int16_t SaveKeyWordList(const char16_t* file_name, uint8_t format, void* rtf_control);
CORPUSAPI_API const char16_t* GetSavedKeyWordlistFilename(void);
/* The reference file of the last successful ComputeKeyWords ("" before). */
CORPUSAPI_API const char16_t* GetReferenceCorpusFilename(void);

/* ---- Word-list indexes ---- */

/* Builds an index of the chosen texts under index_file and frees the word
 * list. The index is built beside it under a name of its own and takes the
 * place of the old index files of that name only when it is whole (they are
 * replaced, no backup is kept); a build that fails or is stopped leaves the
 * old index as it was. */
CORPUSAPI_API int16_t ComputeWordListIndex(const char16_t* index_file);
/* Clusters of cluster_size words (1-102) from an index, sorted
 * alphabetically and saved as a word-list file out_file (".lst" added when
 * it has no extension; GetSavedWordlistFilename names it). The word-list
 * index settings of the shared block at the call decide the rest (index and
 * cluster minimum frequencies, stop-at mode, ...); the shared cluster sizes
 * become cluster_size. The rows stay readable with GetWordListDetails (up
 * to the first zeroed row: GetWordlistCount keeps the word list's count).
 * 0 with a failure message when no cluster reaches the limits. */
CORPUSAPI_API int16_t ComputeWordListClusters(int32_t cluster_size, const char16_t* index_file,
                                              const char16_t* out_file);
/* The moving-window analysis of an index (window size and planned runs from
 * the moving-window settings), saved beside it as "<index>_moving_window.txt"
 * and ".plotdata"; GetSavedWordlistIndexMovingWindowFilename names the text
 * file. A run's last window is the one its last token completes or partly
 * fills: no empty window follows it. 0 when nothing was saved (one planned
 * run saves nothing). */
CORPUSAPI_API int16_t ComputeAndSaveIndexMovingWindow(const char16_t* index_file);
CORPUSAPI_API const char16_t* GetSavedWordlistIndexFilename(void);
CORPUSAPI_API const char16_t* GetSavedWordlistIndexMovingWindowFilename(void);

/* ---- Search words (kind 0 search words, 1 tag-context words, 2 exclusion
 * words, 3 context words) ---- */

/* Makes the list of that kind when it is missing (-1; nothing for a kind
 * above 3). ComputeVedivarance and ComputeVedivaranceHits make all four. */
CORPUSAPI_API int16_t SetupSearchWords(uint8_t kind);
/* Adds the search words of `word` to the list of that kind (items separated
 * by "/" are separate search words; "*" and "?" are wildcards, a leading
 * "=" makes an item case-sensitive).
 * 0 when nothing was added, the list is missing or the kind is above 3. */
CORPUSAPI_API int16_t AddASearchWord(const char16_t* word, uint8_t kind);
/* Adds the non-empty lines of a text file (at most n; n <= 0: all) to the
 * search words (kind 0). 0 when that list is missing, the file is not a
 * readable regular file or no line was added. */
CORPUSAPI_API int16_t LoadSearchWordsFromFile(const char16_t* file_name, int32_t n);
/* Empties the list of that kind when it exists; always -1. */
CORPUSAPI_API int16_t ClearSearchWords(uint8_t kind);

/* ---- Vedivarances ---- */

/* Makes tool 1 (vedivarances) the current tool for good, then finds the
 * search words (kind 0) in its chosen texts, with the context, exclusion
 * and tag-context words of kinds 3, 2 and 1, the vedivarance settings of
 * the settings block and the stop and lemma lists named for tool 1; the
 * lines are sorted by those settings. 0 when tool 1 has no texts, no search
 * word was given, a list named cannot be read or a text could not be read
 * (the vedivarance is freed). -1 leaves no failure message, but for a
 * warning: when the settings ask for the report of the texts after a run
 * and it cannot be written, the message (starting "ComputeVedivarance:
 * warning:") names it and the reason. The two unused arguments are
 * ignored. */
CORPUSAPI_API int16_t ComputeVedivarance(void* unused1, void* unused2);
/* Counts the hits of the search words in the current tool's chosen texts
 * and writes a summary to summary_file (UTF-16 LE with a byte-order mark):
 * for each search word "(number) word", a tab, its hits and, after a tab,
 * up to min(10, lines_per_word) of its own lines. With by_search_word
 * non-zero each search word is searched alone, one block per text that gave
 * lines (a text giving max_hits lines or more ends that word); else all are
 * searched at once and one block per word sums every text. The summary
 * replaces the chosen texts' notes. Returns the hits counted; with none (or
 * no texts) nothing is written and 0 is returned. No vedivarance is kept. */
CORPUSAPI_API int32_t ComputeVedivaranceHits(const char16_t* summary_file, int32_t max_hits, int32_t lines_per_word,
                                             int16_t by_search_word);
/* The lines of the last ComputeVedivarance (or the value SetVedivaranceCount gave). */
CORPUSAPI_API int32_t GetVedivaranceCount(void);
CORPUSAPI_API void SetVedivaranceCount(int32_t count);
/* The collocate rows of the last ComputeVedivarance. */
CORPUSAPI_API int32_t GetCollocateCount(void);
/* Fills *rec with collocate row `row` (from 0) in the list's order: the first
 * seven association scores, the most frequent position count, the totals,
 * the search word's number, the counts by position from the leftmost
 * (freqs_used of them, at most 51 kept) and the word (at most 99 units). A
 * row out of range or no collocates zeroes the record. */
CORPUSAPI_API void GetCollocateDetails(TAPICollocateEntryRec* rec, int32_t row);
/* Fills *rec with line `row` (from 0) in the vedivarance's order: the hit
 * (midpoint: its first character in conc_line; hit_characters its length),
 * its text's number in the file list (from 1), its word number, byte
 * position and percentage in the text, the search word's number (from 0),
 * the tag-context distance (left_tag_distance), the words at positions 5
 * left to 5 right (sort_positions 0-10, starts relative to the midpoint;
 * entry 11 is 0) and conc_line, the line's text (at most 10,000 units). A row
 * out of range or no vedivarance zeroes the record. */
CORPUSAPI_API void VedivaranceLine(TAPIHitlinerEntryRec* rec, int32_t row);
/* Saves the vedivarance as SaveWordList saves the word list: format 4 as a
 * vedivarance file (".cnc" added to a name without extension) with its lines,
 * texts, settings, notes, tags, search words and derived lists, 0-3 its
 * lines as text, XML, workbook or RTF. On success GetSavedVedivaranceFilename
 * names the file written; on failure it is unchanged. */
CORPUSAPI_API int16_t SaveVedivarance(const char16_t* file_name, uint8_t format, void* rtf_control);
CORPUSAPI_API const char16_t* GetSavedVedivaranceFilename(void);

/* ---- Collocates ---- */

/* Reads the word-list file; for each of its words that meets the
 * whole-word-list collocate settings (word length, frequency and texts), makes
 * a vedivarance of that word over the texts the word list was made from,
 * computes its collocates and their association with the word list, and saves
 * those that pass the collocate settings and the association thresholds as
 * "<word>.txt" (UTF-16 LE with a byte-order mark, tab-separated) in
 * save_folder, which is made when missing. A word that cannot stand as a file
 * name is made safe ("/", "\", controls and a leading "." become "_"; at most
 * 255 bytes of UTF-8), and names are made unique within the run ("x.txt",
 * "x_2.txt"). The progress-show procedure is called after each file saved
 * (files saved so far, words in the word list, a message). result[0] := the
 * files saved, result[1] := the words in the word list; both 0 when the file
 * is missing or unreadable. Both holders stay afterwards. */
CORPUSAPI_API void ComputeAndSaveCollocatesForWholeWordList(int32_t* result, const char16_t* save_folder,
                                                           const char16_t* word_list_file);

#ifdef __cplusplus
} /* extern "C" */
#endif

#undef CORPUSAPI_STATIC_ASSERT

#endif /* CORPUSAPI_H */
