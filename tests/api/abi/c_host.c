/* A C11 host of libCorpusapi: compiles the public header as C and takes
 * every declared function with dlsym. It checks the state after a load,
 * runs one word list with logging on, checks the unload's closing log lines
 * and their order, and checks that a second load starts from zero again.
 * Usage: c_host LIBDIR WORKDIR */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corpusapi.h"
#include "setstore7.h"

/* Drives the library through a full load, use and unload cycle, then loads it once more. Load
   fills the shared table api through Sym, and the checks call the library through that table, so
   its pointers are valid only between a Load and the matching dlclose. The settings calls in main
   go by name instead of through api. Failed checks and missing exports raise the same counter,
   which decides the exit code. */
static int failures = 0;
/* A failed check is reported and counted, but the run goes on. The do-while wrapper makes the
   macro one statement, so it can stand in an if without braces. */
#define CHECK(c)                                              \
  do {                                                        \
    if (!(c)) {                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                             \
    }                                                         \
  } while (0)

/* One pointer per declared function. */
static struct {
  /* dlsym returns a bare address, so nothing compares these signatures with the header. A changed
     export must be changed here by hand, and a new one also needs its TAKE line in Load. */
  int32_t (*GetLastFailureMessage)(char16_t*, int32_t);
  void (*ReadSettingsAndSetupWindowMessaging)(uint32_t, TYieldProc, void*);
  void (*SetCurrentTool)(uint8_t);
  void (*SetProcessMessages)(TYieldProc, void*);
  void (*SetProgressShowProc)(TShowProgressNOutOfandMessageProc, void*);
  void (*SetProgressBarPositionProc)(TProgressBarPositionProc, void*);
  void (*StopProcessing)(void);
  int16_t (*FreeUpWordlist)(void);
  int16_t (*FreeFilesToProcess)(void);
  int16_t (*AddAFileToProcess)(const char16_t*);
  void (*AddAllFiles)(const char16_t*, const char16_t*, int16_t);
  int32_t (*GetFilesToProcessCount)(void);
  const char16_t* (*GetAFileToProcess)(int32_t);
  int16_t (*ComputeWordList)(int16_t, void*, const char16_t*);
  int32_t (*GetWordlistCount)(void);
  void (*GetWordListDetails)(TAPIWordlistEntryRec*, int32_t, uint8_t);
  int16_t (*SaveWordList)(const char16_t*, uint8_t, void*);
  const char16_t* (*GetSavedWordlistFilename)(void);
  int16_t (*FreeUpKeywords)(void);
  int16_t (*ComputeKeyWords)(void*, void*, const char16_t*, const char16_t*);
  int32_t (*GetKeyWordlistCount)(void);
  void (*GetKeyWordDetails)(TAPIKeyWordEntryRec*, int32_t);
  int16_t (*SaveKeyWordList)(const char16_t*, uint8_t, void*);
  const char16_t* (*GetSavedKeyWordlistFilename)(void);
  const char16_t* (*GetReferenceCorpusFilename)(void);
  int16_t (*ComputeWordListIndex)(const char16_t*);
  int16_t (*ComputeWordListClusters)(int32_t, const char16_t*, const char16_t*);
  int16_t (*ComputeAndSaveIndexMovingWindow)(const char16_t*);
  const char16_t* (*GetSavedWordlistIndexFilename)(void);
  const char16_t* (*GetSavedWordlistIndexMovingWindowFilename)(void);
  int16_t (*FreeUpConc)(void);
  int16_t (*SetupSearchWords)(uint8_t);
  int16_t (*AddASearchWord)(const char16_t*, uint8_t);
  int16_t (*LoadSearchWordsFromFile)(const char16_t*, int32_t);
  int16_t (*ClearSearchWords)(uint8_t);
  int16_t (*ComputeVedivarance)(void*, void*);
  int32_t (*ComputeVedivaranceHits)(const char16_t*, int32_t, int32_t, int16_t);
  int32_t (*GetVedivaranceCount)(void);
  void (*SetVedivaranceCount)(int32_t);
  void (*VedivaranceLine)(TAPIHitlinerEntryRec*, int32_t);
} api;

/* Counts a missing name instead of stopping, so one run lists all the missing exports. */
static void* Sym(void* lib, const char* name) {
  void* p = dlsym(lib, name);
  if (!p) {
    fprintf(stderr, "missing export %s\n", name);
    ++failures;
  }
  return p;
}

/* The name serves as both member and string: TAKE(lib, StopProcessing) looks up "StopProcessing"
   and fills api.StopProcessing. The store goes through a void** because ISO C defines no
   conversion from an object pointer to a function pointer. */
#define TAKE(lib, name) *(void**)(&api.name) = Sym(lib, #name)

static void* Load(const char* libdir) {
  char path[4096];
  snprintf(path, sizeof path, "%s/libCorpusapi.so", libdir);
  /* RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
     library's names out of the global scope, so they are reached through the handle. */
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    exit(1);
  }
  TAKE(lib, GetLastFailureMessage);
  TAKE(lib, ReadSettingsAndSetupWindowMessaging);
  TAKE(lib, SetCurrentTool);
  TAKE(lib, SetProcessMessages);
  TAKE(lib, SetProgressShowProc);
  TAKE(lib, SetProgressBarPositionProc);
  TAKE(lib, StopProcessing);
  TAKE(lib, FreeUpWordlist);
  TAKE(lib, FreeFilesToProcess);
  TAKE(lib, AddAFileToProcess);
  TAKE(lib, AddAllFiles);
  TAKE(lib, GetFilesToProcessCount);
  TAKE(lib, GetAFileToProcess);
  TAKE(lib, ComputeWordList);
  TAKE(lib, GetWordlistCount);
  TAKE(lib, GetWordListDetails);
  TAKE(lib, SaveWordList);
  TAKE(lib, GetSavedWordlistFilename);
  TAKE(lib, FreeUpKeywords);
  TAKE(lib, ComputeKeyWords);
  TAKE(lib, GetKeyWordlistCount);
  TAKE(lib, GetKeyWordDetails);
  TAKE(lib, SaveKeyWordList);
  TAKE(lib, GetSavedKeyWordlistFilename);
  TAKE(lib, GetReferenceCorpusFilename);
  TAKE(lib, ComputeWordListIndex);
  TAKE(lib, ComputeWordListClusters);
  TAKE(lib, ComputeAndSaveIndexMovingWindow);
  TAKE(lib, GetSavedWordlistIndexFilename);
  TAKE(lib, GetSavedWordlistIndexMovingWindowFilename);
  TAKE(lib, FreeUpConc);
  TAKE(lib, SetupSearchWords);
  TAKE(lib, AddASearchWord);
  TAKE(lib, LoadSearchWordsFromFile);
  TAKE(lib, ClearSearchWords);
  TAKE(lib, ComputeVedivarance);
  TAKE(lib, ComputeVedivaranceHits);
  TAKE(lib, GetVedivaranceCount);
  TAKE(lib, SetVedivaranceCount);
  TAKE(lib, VedivaranceLine);
  /* Any count above zero ends the program here, before a null entry of api could be called. */
  if (failures) exit(1);
  return lib;
}

/* A null pointer does not pass: the name getters must return a real, empty text when there is no
   name yet. */
static int EmptyName(const char16_t* s) { return s != NULL && s[0] == 0; }

/* The state right after a load. */
static void CheckFreshState(void) {
  /* Runs after both loads with the same expectations, so a count, name or list left over from the
     first run would show up in the second. */
  TAPIWordlistEntryRec rec;
  TAPIKeyWordEntryRec kw;
  CHECK(api.GetWordlistCount() == 0);
  CHECK(api.GetVedivaranceCount() == 0);
  CHECK(api.GetFilesToProcessCount() == 0);
  CHECK(EmptyName(api.GetSavedWordlistFilename()));
  CHECK(EmptyName(api.GetSavedWordlistIndexFilename()));
  CHECK(EmptyName(api.GetSavedWordlistIndexMovingWindowFilename()));
  /* Unlike the name getters, an index without a file gives a null pointer. */
  CHECK(api.GetAFileToProcess(0) == NULL);
  /* Freeing an absent list must still return -1, the value main also expects from
     AddAFileToProcess and ComputeWordList. */
  CHECK(api.FreeUpWordlist() == -1);
  /* The 0xAA filler shows that the call itself writes the zeros, even though entry 0 does not
     exist. */
  memset(&rec, 0xAA, sizeof rec);
  api.GetWordListDetails(&rec, 0, 1);
  CHECK(rec.frequency == 0 && rec.number_of_texts == 0 && rec.word[0] == 0);
  CHECK(api.GetKeyWordlistCount() == 0);
  CHECK(EmptyName(api.GetSavedKeyWordlistFilename()));
  CHECK(EmptyName(api.GetReferenceCorpusFilename()));
  CHECK(api.FreeUpKeywords() == -1);
  memset(&kw, 0xAA, sizeof kw);
  api.GetKeyWordDetails(&kw, 0);
  CHECK(kw.frequency == 0 && kw.reference_frequency == 0 && kw.keyness == 0 && kw.word[0] == 0);
}

/* A UTF-16 copy of an ASCII path. */
static void Widen(const char* s, char16_t* out, size_t cap) {
  size_t i = 0;
  /* Keeps at most cap - 1 units, so cap must be at least 1. The cast through unsigned char stops
     sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. */
  for (; s[i] && i + 1 < cap; ++i) out[i] = (char16_t)(unsigned char)s[i];
  out[i] = 0;
}

/* The position of an ASCII text in a UTF-16LE file's bytes, or -1. */
static long FindInUtf16(const unsigned char* bytes, long n, const char* text) {
  long len = (long)strlen(text), i, j;
  /* Moves by whole units, so a match starts at an even byte offset. A 4-letter text needs 8 bytes,
     and a file shorter than that gives -1. */
  for (i = 0; i + 2 * len <= n; i += 2) {
    for (j = 0; j < len; ++j)
      if (bytes[i + 2 * j] != (unsigned char)text[j] || bytes[i + 2 * j + 1] != 0) break;
    /* j reaches len only when the inner loop met no mismatch. */
    if (j == len) return i;
  }
  return -1;
}

int main(int argc, char** argv) {
  char text_path[4096], log_path[4096];
  char16_t wide[4096];
  unsigned char* bytes;
  long n, p0, p1, p2, p3;
  FILE* f;
  void* lib;
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY-FOLDER EMPTY-WORK-FOLDER\n", argv[0]);
    return 2;
  }
  snprintf(text_path, sizeof text_path, "%s/a.txt", argv[2]);
  snprintf(log_path, sizeof log_path, "%s/api.log", argv[2]);
  f = fopen(text_path, "wb");
  if (!f) {
    fprintf(stderr, "%s cannot be written\n", text_path);
    return 2;
  }
  /* Five words but three distinct ones when case is ignored: the, cat and saw. The count of 3
     checked below rests on this. */
  fputs("The cat saw the CAT.", f);
  fclose(f);
  f = fopen(log_path, "wb"); /* logging needs an existing file */
  if (!f) return 2;
  fclose(f);

  lib = Load(argv[1]);
  CheckFreshState();
  if (GetShellWnd() == 0) SetAllDefaults();
  api.ReadSettingsAndSetupWindowMessaging(0, NULL, NULL);
  api.SetCurrentTool(0);
  Widen(log_path, wide, 4096);
  /* The log name is set before logging is switched on, and both come before the word list run. */
  SetTheLogFileName(wide);
  SetLogging(1);
  Widen(text_path, wide, 4096);
  CHECK(api.AddAFileToProcess(wide) == -1);
  CHECK(api.GetFilesToProcessCount() == 1);
  CHECK(api.ComputeWordList(0, NULL, NULL) == -1);
  CHECK(api.GetWordlistCount() == 3);
  /* This call is expected to fail with 0, which gives the next check a failure message to find;
     the two must stay in this order. */
  CHECK(api.ComputeWordListClusters(0, NULL, NULL) == 0);
  CHECK(api.GetLastFailureMessage(NULL, 0) > 0);
  dlclose(lib);
  /* RTLD_NOLOAD returns a handle only if the library is still resident. Were it so, the second
     Load would get the old image with its old state and prove nothing. */
  CHECK(dlopen("libCorpusapi.so", RTLD_NOW | RTLD_NOLOAD) == NULL);

  /* Read only after dlclose, because the lines searched for are written during the unload. */
  f = fopen(log_path, "rb");
  bytes = malloc(1 << 20);
  /* Takes at most 1,048,576 bytes; log lines beyond that would count as not found. */
  n = (long)fread(bytes, 1, 1 << 20, f);
  fclose(f);
  p1 = FindInUtf16(bytes, n, "quit quillo_minimal_progress, ");
  p2 = FindInUtf16(bytes, n, "quit chosenfilesBaseU, ");
  /* The line break in the text requires this line to end right after the name, while the other
     three go on after a comma. */
  p3 = FindInUtf16(bytes, n, "quit TEXTBUF\r\n");
  p0 = FindInUtf16(bytes, n, "quit multi_tool_base, ");
  /* Together the two checks demand the order p1, p0, p2, p3. A missing line gives -1 and fails as
     well, since p1 must be at least 0 and the others must be greater. */
  CHECK(p1 >= 0 && p2 > p1 && p3 > p2);
  CHECK(p0 > p1 && p0 < p2);
  free(bytes);

  /* Fills api again, as the earlier pointers ended with the first dlclose. */
  lib = Load(argv[1]);
  CheckFreshState();
  dlclose(lib);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  /* 1 stands for failed checks; 2 is returned earlier for wrong arguments or a work folder that
     cannot be written. */
  return failures ? 1 : 0;
}
