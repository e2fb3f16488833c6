/*
 * Keeps the two-way links between a head entry and the variants joined under it, and supplies the
 * base's default word, comparison and private-data behaviour. A link is stored twice, in the
 * head's joined vector and in the variant's back pointer, so linking and unlinking change both
 * sides. Ownership is separate: the owned vector holds variants handed over through AdoptJoined or
 * moved in from a head that owned them. Joins and private data are allocated on first need, so an
 * entry may have neither.
 */
#include "engine/BaseListObject.h"

#include <algorithm>

#include "engine/BaseHolder.h"
#include "engine/StreamForms.h"

namespace qs {

TQSBaseListObject::TQSBaseListObject(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : list_(list), holder_(holder) {}

// Returned by reference for an entry without joins, so that asking about joins does not allocate
// them.
const std::vector<TQSBaseListObject*> TQSBaseListObject::kNoJoined;
const std::vector<std::unique_ptr<TQSBaseListObject>> TQSBaseListObject::kNoOwnedJoined;

TQSBaseListObject::~TQSBaseListObject() {
  if (!joins_ptr()) return;
  if (joins_ptr()->to) joins_ptr()->to->ForgetJoined(this);
  // Variants that are still rows of a list outlive this entry, so their back pointers must not
  // keep pointing at it.
  for (TQSBaseListObject* j : joins_ptr()->joined) j->joins_ptr()->to = nullptr;
  joins_ptr()->joined.clear();
  joins_ptr()->owned.clear();  // their destructors find nothing left to unlink
}

TQSBaseListObject::Joins& TQSBaseListObject::EnsureJoins() {
  if (!joins_ptr()) MutableSeldom().joins = std::make_unique<Joins>();
  return *joins_ptr();
}

bool TQSBaseListObject::IsDuplicateOf(const TQSBaseListObject& other) const {
  if (!holder_) return MainWordOnly() == other.MainWordOnly();
  return holder_->CompareStrings(MainWordPrefix() + MainWordOnly() + MainWordSuffix(),
                                 other.MainWordPrefix() + other.MainWordOnly() +
                                     other.MainWordSuffix()) == 0;
}

std::u16string TQSBaseListObject::MainWordOnly() const {
  const void* w = MainWordAsPointer();
  if (!w) return {};
  return holder_ ? holder_->WordAsString(w)
                 : TQSBaseHolder::DataPointerToString(w, 1252, true);
}

int32_t TQSBaseListObject::MainWordLength() const {
  // Counts UTF-16 units, so a surrogate pair adds two.
  size_t n = MainWordPrefix().size() + MainWordOnly().size() + MainWordSuffix().size();
  return static_cast<int32_t>(std::min<size_t>(n, 0x7FFFFFFF));
}

TJoinedWordLine TQSBaseListObject::JoinedWordDatum() const {
  return {MainWordPrefix() + MainWordOnly() + MainWordSuffix(), MainWordFrequency(), this};
}

TQSEntryPrivate& TQSBaseListObject::EnsurePrivateObjExists() {
  if (!private_ptr()) MutableSeldom().private_obj = std::make_unique<TQSEntryPrivate>();
  return *private_ptr();
}

// An entry without private data still writes a full record (colour 0, tag 0, empty category),
// which keeps the stream layout the same for both cases. The field order must match
// ReadPrivateFromStream.
bool TQSBaseListObject::SavePrivateToStream(TQSStream& s) const {
  TQSEntryPrivate empty;
  const TQSEntryPrivate& p = private_ptr() ? *private_ptr() : empty;
  return s.WriteValue(p.colour) && s.WriteInt32(p.tag_number) && WriteAString(s, p.category);
}

bool TQSBaseListObject::ReadPrivateFromStream(TQSStream& s) {
  // Filled locally first: a failed read neither changes existing private data nor creates any.
  TQSEntryPrivate p;
  if (!s.ReadValue(p.colour) || !s.ReadInt32(p.tag_number) || !ReadAString(s, p.category))
    return false;
  EnsurePrivateObjExists() = std::move(p);
  return true;
}

void TQSBaseListObject::LinkJoined(TQSBaseListObject* variant) {
  if (!variant || variant == this || variant->JoinedTo() == this) return;
  std::unique_ptr<TQSBaseListObject> owned;
  // A head that owned the variant hands it back here, and the local pointer keeps it alive until
  // this entry's owned vector takes it. Dropping the result would delete the variant being linked.
  if (TQSBaseListObject* head = variant->JoinedTo()) owned = head->UnlinkJoined(variant);
  Joins& joins = EnsureJoins();
  Joins& theirs = variant->EnsureJoins();
  joins.joined.push_back(variant);
  theirs.to = this;
  if (owned) joins.owned.push_back(std::move(owned));
}

void TQSBaseListObject::ForgetJoined(TQSBaseListObject* variant) {
  if (joins_ptr()) {
    auto& joined = joins_ptr()->joined;
    auto it = std::find(joined.begin(), joined.end(), variant);
    if (it != joined.end()) joined.erase(it);
    auto& owned = joins_ptr()->owned;
    auto ot = std::find_if(owned.begin(), owned.end(), [&](const auto& p) { return p.get() == variant; });
    if (ot != owned.end()) {
      (void)ot->release();  // the variant is being destroyed by its caller
      owned.erase(ot);
    }
  }
  if (variant->joins_ptr()) variant->joins_ptr()->to = nullptr;
}

// A null result means either that the variant was not linked here or that it was linked but not
// owned. A non-null result must be kept, as discarding it destroys the variant.
std::unique_ptr<TQSBaseListObject> TQSBaseListObject::UnlinkJoined(TQSBaseListObject* variant) {
  if (!joins_ptr()) return nullptr;
  auto& joined = joins_ptr()->joined;
  auto it = std::find(joined.begin(), joined.end(), variant);
  if (it == joined.end()) return nullptr;
  joined.erase(it);
  variant->joins_ptr()->to = nullptr;  // it was linked here, so it has its joins
  auto& owned = joins_ptr()->owned;
  auto ot = std::find_if(owned.begin(), owned.end(), [&](const auto& p) { return p.get() == variant; });
  if (ot == owned.end()) return nullptr;
  std::unique_ptr<TQSBaseListObject> back = std::move(*ot);
  owned.erase(ot);
  return back;
}

void TQSBaseListObject::AdoptJoined(std::unique_ptr<TQSBaseListObject> variant) {
  if (!variant) return;
  // A variant already linked here only changes owner; linking it again would list it twice and
  // count its frequency twice.
  if (variant->JoinedTo() != this) LinkJoined(variant.get());
  variant->SetParentAs(list_);
  EnsureJoins().owned.push_back(std::move(variant));
}

void TQSBaseListObject::AddPrivateJoinInstance(std::unique_ptr<TQSBaseListObject> variant) {
  AdoptJoined(std::move(variant));
}

int64_t TQSBaseListObject::TotalJoinedFrequency() const {
  int64_t t = 0;
  // Goes one level deep and leaves out this entry's own frequency.
  for (const TQSBaseListObject* j : JoinedEntries()) t += j->MainWordFrequency();
  return t;
}

}  // namespace qs
