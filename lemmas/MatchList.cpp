// Items and traversal of match, stop and relation lists.
#include "lemmas/MatchList.h"

namespace qs::lemmas {

const void* TMatchList::FoundWord(const void* word) {
  if (word == nullptr) return nullptr;
  anything_ptr node = FindText(word);
  if (node == nullptr || node->this_ == nullptr) return nullptr;
  return static_cast<const TMatchEntryRec*>(node->this_)->word;
}

void TMatchList::AddEntry(const void* text_copy) {
  auto* entry = static_cast<TMatchEntryRec*>(NewEntry(sizeof(TMatchEntryRec)));
  entry->word = text_copy;
  InsertAfterFind(entry);
}

bool TMatchList::FormatIsOKA(std::string_view item) {
  This_list_has_data = true;
  // Search with the item itself first: a duplicate costs no copy.
  if (FindText(item.data()) == nullptr) AddEntry(NewStringA(item));
  return true;
}

bool TMatchList::FormatIsOKW(std::u16string_view item) {
  This_list_has_data = true;
  if (FindText(item.data()) == nullptr) AddEntry(NewStringW(item));
  return true;
}

void TMatchList::Seed_Tree() {
  for (int i = 0; i < kSeedKeyCount; ++i) {
    const void* text = using_unicode ? static_cast<const void*>(NewStringW(SeedKeysW[i]))
                                     : static_cast<const void*>(NewStringA(SeedKeysA[i]));
    auto* entry = static_cast<TMatchEntryRec*>(NewEntry(sizeof(TMatchEntryRec)));
    entry->word = text;
    current.this_ = entry;
    Add_One(current);
  }
  current.this_ = nullptr;
}

void TMatchList::Do_In_Order(anything_ptr& item) {
  if (ShowProc.proc == nullptr || item == nullptr || item->this_ == nullptr) return;
  const auto* entry = static_cast<const TMatchEntryRec*>(item->this_);
  if (entry->word == nullptr || IsASeed(entry)) return;
  ShowProc.proc(ShowProc.context, entry, case_sensitivity, using_unicode ? -1 : 0,
                HasAngleBracketedPart(entry->word, using_unicode) ? -1 : 0, going, counter);
}

void TMatchList::Do_Deleting(anything_ptr& item) {
  // Entries and strings live in the list's arena, released with it.
  if (item != nullptr) item->this_ = nullptr;
}

}  // namespace qs::lemmas
