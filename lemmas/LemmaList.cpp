// Lemma lists: pairs of headword and variant, and the headword list.
#include "lemmas/LemmaList.h"

#include <algorithm>
#include <numeric>

#include "platform/copy_buffers.h"
#include "platform/locale.h"

namespace qs::lemmas {

// ---------------------------------------------------------------- headwords

std::u16string THeadwordList::KeyOf(std::u16string_view text) const {
  // The look-up key is the text itself in a case-sensitive list, otherwise its upper-case form in
  // the list's locale: "go" and "Go" both become "GO".
  if (case_sensitivity_ != 0) return std::u16string(text);
  return rt::UpperCased(lcid_, text);
}

void THeadwordList::SetCaseSensitivity(TCaseSensitivity cs, uint32_t lcid) {
  bool sensitive = cs != 0;
  // AddPair calls this for every pair, so an unchanged setting must cost nothing. Only zero
  // against non-zero matters for the sensitivity.
  if (sensitive == (case_sensitivity_ != 0) && lcid == lcid_) return;
  case_sensitivity_ = cs;
  lcid_ = lcid;
  // The index is emptied before the keys are rewritten, since its entries were built from the old
  // ones.
  index_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    Headword& h = items_[i];
    h.key = KeyOf(h.text);
    // An empty key means "same as text", which saves a second copy: "GO" stores no key, "go"
    // stores "GO". Whoever reads a key must apply this rule.
    if (h.key == h.text) h.key.clear();
    index_.emplace(h.key.empty() ? std::u16string_view(h.text) : std::u16string_view(h.key), i);
  }
  sorted_valid_ = false;
}

// The first spelling wins: in a case-insensitive list "Go" followed by "go" gives one headword
// whose text stays "Go". Lemma entries keep pointers into the returned element, so items_ must not
// move its elements as it grows.
THeadwordList::Headword& THeadwordList::FindOrAdd(std::u16string_view text) {
  std::u16string key = KeyOf(text);
  auto it = index_.find(key);
  if (it != index_.end()) return items_[it->second];
  Headword& h = items_.emplace_back();
  h.text.assign(text);
  if (key != h.text) h.key = std::move(key);
  // key may have been moved away by now, so the view is taken from the stored headword.
  index_.emplace(h.key.empty() ? std::u16string_view(h.text) : std::u16string_view(h.key), items_.size() - 1);
  sorted_valid_ = false;
  return h;
}

const THeadwordList::Headword* THeadwordList::Find(std::u16string_view text) const {
  auto it = index_.find(KeyOf(text));
  return it == index_.end() ? nullptr : &items_[it->second];
}

// Sorts on the first call after a change and reuses that order afterwards. i must be below
// Count().
const THeadwordList::Headword& THeadwordList::Sorted(size_t i) {
  if (!sorted_valid_) {
    sorted_.resize(items_.size());
    // Positions are sorted, not the headwords, because entries point into those. With "go" then
    // "be" stored, sorted_ becomes 1, 0 and Sorted(0) is "be".
    std::iota(sorted_.begin(), sorted_.end(), size_t{0});
    auto key = [this](size_t k) -> std::u16string_view {
      const Headword& h = items_[k];
      return h.key.empty() ? std::u16string_view(h.text) : std::u16string_view(h.key);
    };
    std::sort(sorted_.begin(), sorted_.end(),
              [&](size_t a, size_t b) { return rt::CompareWithLocale(lcid_, key(a), key(b)) < 0; });
    sorted_valid_ = true;
  }
  return items_[sorted_[i]];
}

void THeadwordList::Clear() {
  index_.clear();
  items_.clear();
  sorted_.clear();
  // An empty order is already right for an empty list.
  sorted_valid_ = true;
}

// ---------------------------------------------------------------- lemma list

TLemmaList::TLemmaList(TCaseSensitivity aCase_sensitivity) : TReadFileTree(aCase_sensitivity, 0) {
  headwords.SetCaseSensitivity(aCase_sensitivity, fLCID);
}

void TLemmaList::Clear() {
  // Points into headwords, so it must be reset before they go. The tree is likewise cleared first,
  // as its entries point at headword texts.
  last_head_ = nullptr;
  TReadFileTree::Clear();
  headwords.Clear();
  lemma_pair_entries = 0;
  // A headword never carries over into the next file.
  last_replaceA.clear();
  last_replaceW.clear();
}

THeadwordList::Headword& TLemmaList::HeadwordFor(std::u16string_view headword) {
  // Remembers the last headword, so a run of pairs under the same one skips the index. The
  // comparison is exact; another spelling merely takes the normal look-up.
  if (last_head_ == nullptr || last_head_->text != headword) last_head_ = &headwords.FindOrAdd(headword);
  return *last_head_;
}

bool TLemmaList::AddPair(std::u16string_view headword, const void* variant, size_t variant_length) {
  This_list_has_data = true;
  // The list's sensitivity or locale may have changed since the last pair, and the headword keys
  // must follow before the look-up.
  headwords.SetCaseSensitivity(case_sensitivity, fLCID);
  THeadwordList::Headword& h = HeadwordFor(headword);
  // FindText gets no length, so variant must be terminated right after its last character. The
  // headword already exists at this point: after "see -> saw", the pair "cut -> saw" leaves "saw"
  // with "see" and "cut" with no variants.
  if (FindText(variant) != nullptr) return true;  // the first headword keeps a variant
  const void* copy =
      using_unicode
          ? static_cast<const void*>(NewStringW({static_cast<const char16_t*>(variant), variant_length}))
          : static_cast<const void*>(NewStringA({static_cast<const char*>(variant), variant_length}));
  auto* entry = static_cast<TLemmaEntryRec*>(NewEntry(sizeof(TLemmaEntryRec)));
  entry->variant = copy;
  // Borrowed from the headword list, not copied, so the entry is good only while that headword
  // exists.
  entry->headword = h.text.c_str();
  InsertAfterFind(entry);
  h.variants.push_back(entry);
  ++lemma_pair_entries;
  return true;
}

bool TLemmaList::FormatIsOKA(std::string_view item) {
  std::string_view head, variant;
  size_t arrow = item.find("->");
  // An item without an arrow is one more variant of the last headword: "go -> went" followed by
  // "gone" gives "go" both variants.
  if (arrow == std::string_view::npos) {
    head = last_replaceA;
    variant = item;
  } else {
    // Stored before the checks below, so "go ->" is refused yet still makes "go" the headword for
    // the items after it.
    last_replaceA.assign(rt::TrimmedBlanks(item.substr(0, arrow)));
    head = last_replaceA;
    variant = rt::TrimmedBlanks(item.substr(arrow + 2));  // ends where the item ends
  }
  if (head.empty() || variant.empty() || head == variant) return false;
  std::u16string head_w = rt::CodePageToUtf16(0, head);
  return AddPair(head_w, variant.data(), variant.size());
}

bool TLemmaList::FormatIsOKW(std::u16string_view item) {
  std::u16string_view head, variant;
  size_t arrow = item.find(u"->");
  if (arrow == std::u16string_view::npos) {
    head = last_replaceW;
    variant = item;
  } else {
    last_replaceW.assign(rt::TrimmedBlanks(item.substr(0, arrow)));
    head = last_replaceW;
    // Skips the two arrow characters: in "go -> went" the arrow is at 3, so the variant is trimmed
    // from position 5 on.
    variant = rt::TrimmedBlanks(item.substr(arrow + 2));
  }
  // The comparison is exact, so "Go -> go" is accepted even in a case-insensitive list.
  if (head.empty() || variant.empty() || head == variant) return false;
  return AddPair(head, variant.data(), variant.size());
}

void TLemmaList::Seed_Tree() {
  for (int i = 0; i < kSeedKeyCount; ++i) {
    auto* entry = static_cast<TLemmaEntryRec*>(NewEntry(sizeof(TLemmaEntryRec)));
    entry->variant = using_unicode ? static_cast<const void*>(NewStringW(SeedKeysW[i]))
                                   : static_cast<const void*>(NewStringA(SeedKeysA[i]));
    // The null headword marks a seed as no real pair: ChangeWord then leaves the word alone and
    // Do_In_Order skips it.
    entry->headword = nullptr;
    current.this_ = entry;
    Add_One(current);
  }
  current.this_ = nullptr;
  lemma_pair_entries = 0;
}

// Returns a copy of the entry, or x with a null headword on a miss. Callers must test headword,
// since variant is filled either way.
TLemmaEntryRec TLemmaList::FoundVariant(const void* x) {
  if (x != nullptr) {
    anything_ptr node = FindText(x);
    if (node != nullptr && node->this_ != nullptr) return *static_cast<const TLemmaEntryRec*>(node->this_);
  }
  return TLemmaEntryRec{x, nullptr};
}

const char16_t* TLemmaList::LemmaVariantsOf(const char16_t* headword, const char16_t* separated_with) {
  char16_t* out = rt::copyW();
  // Zeroing first makes both early returns below give an empty string.
  std::fill_n(out, rt::kCopyBufferLength, u'\0');
  if (headword == nullptr) return out;
  const THeadwordList::Headword* h = headwords.Find(headword);
  if (h == nullptr) return out;
  // One place is kept for the terminator. Text that does not fit is cut, possibly in mid-word, and
  // the loop stops once the buffer is full.
  const size_t cap = rt::kCopyBufferLength - 1;
  size_t len = 0;
  auto append = [&](std::u16string_view s) {
    size_t n = std::min(s.size(), cap - len);
    std::copy_n(s.data(), n, out + len);
    len += n;
  };
  std::u16string_view sep = separated_with != nullptr ? std::u16string_view(separated_with) : std::u16string_view();
  bool first = true;
  for (const TLemmaEntryRec* e : h->variants) {
    // The separator goes only between variants: "went" and "gone" with ", " give "went, gone". A
    // null separator runs them together.
    if (!first) append(sep);
    first = false;
    if (using_unicode)
      append(static_cast<const char16_t*>(e->variant));
    else
      append(rt::CodePageToUtf16(0, static_cast<const char*>(e->variant)));
    if (len >= cap) break;
  }
  out[len] = 0;
  return out;
}

void TLemmaList::Do_In_Order(anything_ptr& item) {
  if (ShowProc.proc == nullptr || item == nullptr || item->this_ == nullptr) return;
  const auto* entry = static_cast<const TLemmaEntryRec*>(item->this_);
  if (entry->variant == nullptr || entry->headword == nullptr || IsASeed(entry)) return;
  // The callback receives the list's own entry, not a copy, and flags in the -1 and 0 form of the
  // exports.
  ShowProc.proc(ShowProc.context, entry, case_sensitivity, using_unicode ? -1 : 0,
                HasAngleBracketedPart(entry->variant, using_unicode) ? -1 : 0, going, counter);
}

void TLemmaList::Do_Deleting(anything_ptr& item) {
  // Only detaches the entry. Its memory came from NewEntry and its headword belongs to headwords,
  // so it must not be deleted here.
  if (item != nullptr) item->this_ = nullptr;
}

}  // namespace qs::lemmas
