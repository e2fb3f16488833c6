// A word-list holder as the word lists see it in tests: English text
// settings, a statistics list, the word-list settings and the list it
// answers for.
#pragma once

#include <memory>

#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListHolderLink.h"

namespace qs::test {

inline settings::TTextsett_rec32 MakeTextSettings() {
  settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  ts.MaxTexts = 1000;
  return ts;
}

class TestHolder : public TTextoriumholder, public TWordListHolderLink {
 public:
  TestHolder()
      : TTextoriumholder(nullptr, nullptr, nullptr, MakeTextSettings(), false, false, nullptr, nullptr),
        stats(std::make_unique<TQSStatsList>(this)) {}
  TQSStatsList* StatsListOfHolder() override { return stats.get(); }
  TQSWordList* WordListOfHolder(TTextoriumList) override { return list; }
  const settings::TWordlist_settings_rec& WordlistSettingsOfHolder() const override { return ws; }
  bool HolderHasIndexHandler() const override { return false; }

  std::unique_ptr<TQSStatsList> stats;
  settings::TWordlist_settings_rec ws{};
  TQSWordList* list = nullptr;
};

}  // namespace qs::test
