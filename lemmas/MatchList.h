// TMatchList and TStopList: lists of strings (match, relation and stop lists).
// Every non-empty item of the file is one entry; an item already present is
// dropped but still counts as an accepted line.
#pragma once

#include "lemmas/ReadFileTree.h"

namespace qs::lemmas {

class TMatchList : public TReadFileTree {
 public:
  explicit TMatchList(TCaseSensitivity aCase_sensitivity, int name_entry = 1)
      : TReadFileTree(aCase_sensitivity, name_entry) {}

  // The stored string equal to word (in the list's encoding), or nullptr.
  const void* FoundWord(const void* word);

  bool FormatIsOKA(std::string_view item) override;
  bool FormatIsOKW(std::u16string_view item) override;
  void Seed_Tree() override;
  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;

  // The callback of the current traversal.
  struct {
    THandleMatchProc proc = nullptr;
    void* context = nullptr;
  } ShowProc;

 private:
  void AddEntry(const void* text_copy);
};

class TStopList : public TMatchList {
 public:
  explicit TStopList(TCaseSensitivity aCase_sensitivity) : TMatchList(aCase_sensitivity, 2) {}
};

}  // namespace qs::lemmas
