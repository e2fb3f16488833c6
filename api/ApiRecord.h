// TAPI_rec: the one static result record of the script API. Counts are read
// from it; its name fields keep the first 260 units of each name, and the
// names the exports return are the whole ones kept beside it (WholeName).
// Layout (25,108 bytes, little-endian, UTF-16 fields of 261 units hold at
// most 260 characters and a 0):
//
//   0      4 bytes   tempwide: a reserved slot (0); the row queries' word
//                    lives outside the record
//   4      101 units temp
//   206    261 units temp_filename            (GetAFileToProcess)
//   728    261 units conc_filename
//   1250   261 units wordlist_index_moving_window_filename
//   1772   261 units wordlist_index_filename
//   2294   261 units wordlist_filename        (SaveWordList, ComputeWordList)
//   2816   261 units wordlist_saveAsTXT_Filename
//   3338   261 units reference_Corpus_filename
//   3860   261 units keywords_filename
//   4382   2 bytes   padding
//   4384   460 bytes colloc_entry
//   4844   20,248    conc_entry
//   25092  Int32     wordlist_count, keywordlist_count, collocate_count,
//                    vedivarance_count
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corpusapi.h"

namespace qs::api {

inline constexpr size_t kMaxPathUnits = 261;

struct TAPI_rec {
  uint32_t tempwide;
  char16_t temp[101];
  char16_t temp_filename[kMaxPathUnits];
  char16_t conc_filename[kMaxPathUnits];
  char16_t wordlist_index_moving_window_filename[kMaxPathUnits];
  char16_t wordlist_index_filename[kMaxPathUnits];
  char16_t wordlist_filename[kMaxPathUnits];
  char16_t wordlist_saveAsTXT_Filename[kMaxPathUnits];
  char16_t reference_Corpus_filename[kMaxPathUnits];
  char16_t keywords_filename[kMaxPathUnits];
  TAPICollocateEntryRec colloc_entry;
  TAPIHitlinerEntryRec conc_entry;
  int32_t wordlist_count;
  int32_t keywordlist_count;
  int32_t collocate_count;
  int32_t vedivarance_count;
};
static_assert(sizeof(TAPI_rec) == 25108);
static_assert(offsetof(TAPI_rec, temp) == 4);
static_assert(offsetof(TAPI_rec, temp_filename) == 206);
static_assert(offsetof(TAPI_rec, wordlist_filename) == 2294);
static_assert(offsetof(TAPI_rec, keywords_filename) == 3860);
static_assert(offsetof(TAPI_rec, colloc_entry) == 4384);
static_assert(offsetof(TAPI_rec, conc_entry) == 4844);
static_assert(offsetof(TAPI_rec, wordlist_count) == 25092);
static_assert(offsetof(TAPI_rec, vedivarance_count) == 25104);

TAPI_rec& ApiRec();
// The row queries' temporary for a row's word (the real "tempwide").
std::u16string& TempWide();
// Zeroes the record and releases the temporary word.
void ClearApiRec();

// Zeroes a name field, then copies at most 260 units of name into it; the
// whole name is kept beside the record for WholeName.
void SetNameField(char16_t (&field)[kMaxPathUnits], std::u16string_view name);
// The whole name last written into a name field of ApiRec() (a Linux path
// runs to 4,096 bytes, past the field's 260 units): what the name exports
// return. Valid until the field is written again.
const char16_t* WholeName(const char16_t (&field)[kMaxPathUnits]);

}  // namespace qs::api
