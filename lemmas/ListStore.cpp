// Creation of the 72 lists (CreateAllLists); they are freed with the store
// when the library is unloaded (FreeAllLists).
#include "lemmas/ListStore.h"

namespace qs::lemmas {

TListStore::TListStore() {
  for (int i = 0; i < kToolCount; ++i) {
    LemmaLists[i] = std::make_unique<TLemmaList>(0);
    LemmaLists[i]->ShowProc = {&TShowClass::ShowALemma, &ShowCollector};
    RelationLists[i] = std::make_unique<TMatchList>(0);
    RelationLists[i]->ShowProc = {&TShowClass::ShowARelation, &ShowCollector};
    StopLists[i] = std::make_unique<TStopList>(0);
    StopLists[i]->ShowProc = {&TShowClass::ShowAMatch, &ShowCollector};
    MatchLists[i] = std::make_unique<TMatchList>(0);
    MatchLists[i]->ShowProc = {&TShowClass::ShowAMatch, &ShowCollector};
  }
}

TReadFileTree* TListStore::List(uint8_t index, uint8_t kind) {
  if (index >= kToolCount) return nullptr;
  switch (kind) {
    case kLemmaKind: return LemmaLists[index].get();
    case kMatchKind: return MatchLists[index].get();
    case kStopKind: return StopLists[index].get();
    case kRelationKind: return RelationLists[index].get();
    default: return nullptr;
  }
}

TListStore& Store() {
  static TListStore store;
  return store;
}

}  // namespace qs::lemmas
