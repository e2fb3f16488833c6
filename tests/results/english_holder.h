// A result holder for the reader's tests and the benchmarks: English text
// settings (0x0409) in code page 1252, or the settings given.
#pragma once

#include "results/Textoriumholder.h"
#include "setstore7.h"

namespace qs::test {

inline settings::TTextsett_rec32 EnglishTextSettings() {
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  return ts;
}

class EnglishHolder : public TTextoriumholder {
 public:
  explicit EnglishHolder(const settings::TTextsett_rec32& ts = EnglishTextSettings())
      : TTextoriumholder(nullptr, nullptr, nullptr, ts, false, false, nullptr, nullptr) {}
};

}  // namespace qs::test
