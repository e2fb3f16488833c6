// TLemmaList: a lemma list maps variant word forms to their headwords. A line
// "HEAD -> a, b" gives the pairs (HEAD, a) and (HEAD, b); a following item
// without "->" belongs to the last headword read. The tree is keyed by the
// variant alone (the first headword read for a variant keeps it); the
// headword list keeps every headword with its variants in reading order.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lemmas/ReadFileTree.h"

namespace qs::lemmas {

// The headwords of a lemma list (UTF-16, without duplicates), each with its
// variant entries in reading order. Without case sensitivity two headwords
// that upper-case alike are one. Sorted order (for Sorted) uses the locale.
class THeadwordList {
 public:
  struct Headword {
    std::u16string text;
    std::u16string key;  // upper-cased form when not case-sensitive
    std::vector<const TLemmaEntryRec*> variants;
  };

  void SetCaseSensitivity(TCaseSensitivity cs, uint32_t lcid);
  Headword& FindOrAdd(std::u16string_view text);
  const Headword* Find(std::u16string_view text) const;
  size_t Count() const { return items_.size(); }
  // The i-th headword in sorted order.
  const Headword& Sorted(size_t i);
  void Clear();

 private:
  std::u16string KeyOf(std::u16string_view text) const;

  TCaseSensitivity case_sensitivity_ = 0;
  uint32_t lcid_ = 0x0409;
  std::deque<Headword> items_;  // stable addresses
  std::unordered_map<std::u16string_view, size_t> index_;  // key -> item
  std::vector<size_t> sorted_;
  bool sorted_valid_ = true;
};

class TLemmaList : public TReadFileTree {
 public:
  explicit TLemmaList(TCaseSensitivity aCase_sensitivity);

  void Clear() override;
  void SetUsingUnicode(bool value) override { using_unicode = value; }

  // The stored entry whose variant is x (in the list's encoding), or
  // {x, nullptr} when x is not a variant.
  TLemmaEntryRec FoundVariant(const void* x);
  // The headword's variants joined by separated_with, in the shared buffer
  // copyW (at most 255 characters).
  const char16_t* LemmaVariantsOf(const char16_t* headword, const char16_t* separated_with);

  bool FormatIsOKA(std::string_view item) override;
  bool FormatIsOKW(std::u16string_view item) override;
  void Seed_Tree() override;
  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;

  std::string last_replaceA;
  std::u16string last_replaceW;
  THeadwordList headwords;
  int32_t lemma_pair_entries = 0;
  struct {
    THandleLemmaProc proc = nullptr;
    void* context = nullptr;
  } ShowProc;

 private:
  // Stores the pair; variant is zero-terminated at its end.
  bool AddPair(std::u16string_view headword, const void* variant, size_t variant_length);
  THeadwordList::Headword& HeadwordFor(std::u16string_view headword);

  // The headword record of the last pair (consecutive items of one line).
  THeadwordList::Headword* last_head_ = nullptr;
};

}  // namespace qs::lemmas
