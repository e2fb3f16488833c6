// The store of the list library: for each of the 18 tool indexes one lemma,
// match, stop and relation list, created on first use and kept until the
// library is unloaded, plus the one display collector.
#pragma once

#include <array>
#include <memory>

#include "lemmas/LemmaList.h"
#include "lemmas/MatchList.h"
#include "lemmas/ShowCollector.h"

namespace qs::lemmas {

class TListStore {
 public:
  TListStore();  // CreateAllLists

  std::array<std::unique_ptr<TLemmaList>, kToolCount> LemmaLists;
  std::array<std::unique_ptr<TMatchList>, kToolCount> MatchLists;
  std::array<std::unique_ptr<TStopList>, kToolCount> StopLists;
  std::array<std::unique_ptr<TMatchList>, kToolCount> RelationLists;
  TShowClass ShowCollector;

  // The list of a tool and kind; nullptr for an index above 17 or a kind
  // above 3.
  TReadFileTree* List(uint8_t index, uint8_t kind);
};

TListStore& Store();

}  // namespace qs::lemmas
