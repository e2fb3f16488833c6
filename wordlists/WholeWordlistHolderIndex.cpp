// The word-list holder's index entry points: making and opening an index
// handler, the index word list from an index, saving an index, ranks, and
// the lemma consistency check against an index.
#include "results/StatsList.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistIndexHandler.h"

namespace qs {

// The factory is empty until one is assigned through this reference; StartAnIndexHandler tests for
// that.
TIndexHandlerFactory& DefaultIndexHandlerFactory() {
  static TIndexHandlerFactory factory;
  return factory;
}

bool T_WholeWordlistHolder::StartAnIndexHandler(const std::u16string& AFilename, TIndexFileOpeningMode AnIndexMode) {
  const TIndexHandlerFactory& make = DefaultIndexHandlerFactory();
  if (!make) return false;
  // Frees the open handler before the next is made. A caller that may want it back must move it
  // out first, as OpenAnIndexAndLoadWords does.
  fIndexHandler.reset();
  fIndexHandler = make(this, fStats.get(), AFilename, AnIndexMode);
  // True means only that a handler exists; callers still ask OK() and LoadedTheFiles().
  return fIndexHandler != nullptr;
}

std::pair<bool, bool> T_WholeWordlistHolder::OpenAnIndexAndLoadWords(const std::u16string& AFilename) {
  // Moved out so that StartAnIndexHandler does not free it and a failed opening can put it back.
  std::unique_ptr<TWordlistIndexHandler> previous = std::move(fIndexHandler);
  const bool previous_unicode = Unicode();
  const settings::TTextsett_rec32 previous_settings = TextSettings();
  if (!StartAnIndexHandler(AFilename, ifom_read) || !fIndexHandler->OK() || !fIndexHandler->LoadedTheFiles()) {
    // Nothing changes: the index that was open stays open.
    fIndexHandler = std::move(previous);
    SetUnicode(previous_unicode);
    SetTextSettings(previous_settings);
    return {false, false};
  }
  previous.reset();
  settings::TWordlist_index_settings_rec shared{};
  GetWordlistIndexSettings(&shared);
  // Headings are kept here because the type file may have none to replace them.
  fIndexWords->ClearButNotGridHeadings();
  fIndexWords->LoadedIndexData(fIndexHandler->TypeWalk(), shared.cluster_settings,
                               TextSettings().lang.win_codepage);
  SetListType(lt_wordlist_index);
  SetQSBaseListsLCIDToTextSettingsLCID();
  OpenedFilename = AFilename;
  for (const std::u16string& note : fIndexHandler->TypeFileNotes()) fNotes.push_back(note);
  TGridHeaderList headings = fIndexHandler->TypeFileHeadings();
  if (!headings.Empty()) fIndexWords->SetGridHeadings(std::move(headings));
  fIndexWords->DoAlphabeticalAscendingSort();
  // Comes after loading and sorting, so a freshly opened index does not count as modified in
  // GetModifiedLists.
  fIndexWords->SetModified(0);
  return {true, false};
}

// Inverts the frequency order: with FrequencyNums {2, 0, 1}, row 2 gets rank 0, row 0 rank 1 and
// row 1 rank 2, so RankOrders is {1, 2, 0}.
bool T_WholeWordlistHolder::ComputedRankOrdersOfWords() {
  fWLWords->EnsureFrequencyOrder();
  const std::vector<int32_t>& order = fWLWords->FrequencyNums();
  RankOrders.assign(static_cast<size_t>(std::max(0, fWLWords->Count())), 0);
  for (size_t i = 0; i < order.size(); ++i) {
    const int32_t row = order[i];
    // Row numbers outside the list are skipped; a row that the order does not mention keeps 0.
    if (row >= 0 && static_cast<size_t>(row) < RankOrders.size()) RankOrders[static_cast<size_t>(row)] = static_cast<int32_t>(i);
  }
  return true;
}

void T_WholeWordlistHolder::CheckLemmasForConsistency(const std::u16string& anIndexName) {
  if (fIndexHandler) return;
  // The word list keeps its own encoding and text settings.
  const bool unicode = Unicode();
  const settings::TTextsett_rec32 text_settings = TextSettings();
  const bool opened =
      StartAnIndexHandler(anIndexName, ifom_read) && fIndexHandler->OK() && fIndexHandler->LoadedTheFiles();
  // Put back whether or not the index opened, since opening can change both.
  SetUnicode(unicode);
  SetTextSettings(text_settings);
  if (!opened) {
    fIndexHandler.reset();
    return;
  }
  TWordlistIndexHandler* index = fIndexHandler.get();
  // The handler stays open afterwards, so another call returns at the first test until it is
  // released.
  fWLWords->CheckLemmasForConsistencyWith([index](const std::u16string& word) { return index->TextsOfWord(word); });
}

}  // namespace qs
