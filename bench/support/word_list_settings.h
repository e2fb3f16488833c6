// The text and word-list settings the benchmarks count with: English in code
// page 1252, numbers kept as words, every text, words up to 1,000 characters
// and a list as long as the corpus needs.
#pragma once

#include <climits>

#include "indexes/IndexHandler.h"
#include "platform/process_state.h"
#include "settings/SettingsBlock.h"
#include "setstore7.h"

namespace bench {

inline void ApplyEnglishWordListSettings() {
  qs::settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  ts.numbers_included = 1;
  ts.MaxTexts = INT32_MAX;
  SetTextSettings(&ts);
  qs::settings::TWordlist_settings_rec wl{};
  wl.value0 = 1000;
  wl.value2 = 1;
  wl.value16 = 100000000;
  wl.option21 = 1;
  wl.option22 = 1;
  wl.option23 = 49;
  SetWordlistSettings(&wl);
}

// The word-list tool building indexes that take every type.
inline void ApplyEveryTypeIndexSettings() {
  qs::rt::SetCurrentTool(0);
  qs::InstallIndexHandlerFactory();
  qs::settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;
  SetWordlistIndexSettings(&is);
}

}  // namespace bench
