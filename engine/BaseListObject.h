// TQSBaseListObject: the base of every row (entry) of a result list. An entry
// knows its list and holder, carries the engine's marks (deleted, matched,
// not for saving), its private data (the category of the set column: text,
// colour and tag number) and its join list: the entries joined under it as
// lemma variants.
//
// Join ownership: an entry joined at run time stays a row of its list
// (marked deleted and joined elsewhere) until Zap removes the row, which
// hands the entry to its head; entries read from a stream as joined
// entries (AddPrivateJoinInstance) belong to their head from the start. A
// head releases the joined entries it owns; destroying either side unlinks it
// from the other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BaseStream.h"
#include "engine/JoinedWordLine.h"

namespace qs {

class TQSBaseDataClass;
class TQSBaseHolder;

// The private data of an entry (stored form: Int32 colour, Int32 tag number,
// then the category text as a string, StreamForms.h).
struct TQSEntryPrivate {
  std::u16string category;
  uint32_t colour = 0;
  int32_t tag_number = 0;
};

class TQSBaseListObject {
 public:
  TQSBaseListObject(TQSBaseDataClass* list, TQSBaseHolder* holder);
  virtual ~TQSBaseListObject();
  TQSBaseListObject(const TQSBaseListObject&) = delete;
  TQSBaseListObject& operator=(const TQSBaseListObject&) = delete;

  TQSBaseDataClass* Parent() const { return list_; }
  TQSBaseHolder* Holder() const { return holder_; }
  void SetParentAs(TQSBaseDataClass* list) { list_ = list; }
  // Moves the entry to another holder (a merge hands rows to the receiving
  // list's holder); its words stay as they are.
  void SetHolderAs(TQSBaseHolder* holder) { holder_ = holder; }

  // ---- virtual operations (defaults of the base) ----
  virtual void ZeroTheDataRec() {}
  // Converts the entry's 8-bit words of code page cp to UTF-16.
  virtual void ConvertEntryToUnicode(uint16_t cp) {}
  // Default: the main words (with affixes) are equal under the holder's locale.
  virtual bool IsDuplicateOf(const TQSBaseListObject& other) const;
  virtual int32_t FrequencyNum() const { return MainWordFrequency(); }
  // Default: the list's NumericalData(column, row).value.
  virtual float GetAValueAsSingle(int32_t row, int32_t column) const;
  virtual float GetDispersion() const { return 0; }
  virtual std::u16string MainWordOnly() const;
  virtual std::u16string MainWordPrefix() const { return {}; }
  virtual std::u16string MainWordSuffix() const { return {}; }
  // Default: the main word in the list's main word column, the category in
  // a set column, "" elsewhere.
  virtual std::u16string GetAWordAsString(int32_t row, int32_t column) const;
  // Default: prefix + word + suffix in the main word column.
  virtual std::u16string GetAWordPlusAffixesAsString(int32_t row, int32_t column) const;
  virtual void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {}
  virtual std::u16string GetAPrefixAsString(int32_t row, int32_t column) const { return {}; }
  virtual void SetAPrefixAsString(int32_t row, int32_t column, const std::u16string& v) {}
  virtual std::u16string GetASuffixAsString(int32_t row, int32_t column) const { return {}; }
  virtual void SetASuffixAsString(int32_t row, int32_t column, const std::u16string& v) {}
  // The entry's own record (no marks, no private data, no joins).
  virtual bool ReadFromStream(TQSStream& s) { return true; }
  virtual bool SaveToStream(TQSStream& s) const { return true; }
  // The main word in the holder's encoding (nullptr: none).
  virtual const void* MainWordAsPointer() const { return nullptr; }
  virtual int32_t MainNTexts() const { return 0; }
  virtual int32_t MainWordFrequency() const { return 0; }
  // Characters of prefix, word and suffix together.
  virtual int32_t MainWordLength() const;
  // The line this entry gives when it is joined under another: default
  // prefix + word + suffix, its main word frequency and the entry itself.
  virtual TJoinedWordLine JoinedWordDatum() const;
  // The main word column of the entry's list (-1 without a list).
  int32_t ThisListsMainWordColumn() const;

  // ---- engine marks ----
  bool deleted = false;
  bool matched = false;
  bool not_for_saving = false;
  // The entry's place in its list's table of sort keys during a sort (-1
  // outside one; a list that sorts so sets it for every row). Not stored.
  int32_t sort_slot = -1;

  // ---- private data ----
  bool PrivateObjExists() const { return private_ptr() != nullptr; }
  TQSEntryPrivate& EnsurePrivateObjExists();
  const TQSEntryPrivate* Private() const { return private_ptr(); }
  bool SavePrivateToStream(TQSStream& s) const;
  bool ReadPrivateFromStream(TQSStream& s);
  std::u16string GetCategory() const { return private_ptr() ? private_ptr()->category : std::u16string(); }
  void SetCategoryString(const std::u16string& text) { EnsurePrivateObjExists().category = text; }

  // ---- joins ----
  // The entries joined under this one, in join order.
  const std::vector<TQSBaseListObject*>& JoinedEntries() const { return joins_ptr() ? joins_ptr()->joined : kNoJoined; }
  bool HasJoined() const { return joins_ptr() && !joins_ptr()->joined.empty(); }
  // The head this entry is joined under (nullptr: none).
  TQSBaseListObject* JoinedTo() const { return joins_ptr() ? joins_ptr()->to : nullptr; }
  // Links `variant` (a row of the list, not owned) under this entry.
  void LinkJoined(TQSBaseListObject* variant);
  // Unlinks `variant` from this entry; when this entry owned it, ownership
  // is handed back (otherwise nullptr: the variant stays a row of its list).
  std::unique_ptr<TQSBaseListObject> UnlinkJoined(TQSBaseListObject* variant);
  // Takes ownership of a joined entry that is linked under this one.
  void AdoptJoined(std::unique_ptr<TQSBaseListObject> variant);
  // Adds an entry read from a stream as joined under this one (owned).
  void AddPrivateJoinInstance(std::unique_ptr<TQSBaseListObject> variant);
  // The joined entries this entry owns (those that are not rows of a list).
  const std::vector<std::unique_ptr<TQSBaseListObject>>& OwnedJoinedEntries() const {
    return joins_ptr() ? joins_ptr()->owned : kNoOwnedJoined;
  }
  // Sum of MainWordFrequency of the joined entries (64-bit).
  int64_t TotalJoinedFrequency() const;

 protected:
  // A derived entry's own seldom data, of the one type T its class keeps
  // there, held with the base's behind the same pointer: null until set.
  template <class T>
  const T* SeldomOwn() const {
    return seldom_ ? static_cast<const T*>(seldom_->own.get()) : nullptr;
  }
  // Made (value-initialised) at the first call.
  template <class T>
  T& MutableSeldomOwn() {
    Seldom& s = MutableSeldom();
    if (!s.own) s.own = std::unique_ptr<void, void (*)(void*)>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(s.own.get());
  }
  void ClearSeldomOwn() {
    if (seldom_) seldom_->own.reset();
  }

 private:
  // Drops every link to `variant` without freeing it (it is being destroyed
  // or moved under another head).
  void ForgetJoined(TQSBaseListObject* variant);
  // An entry's joins, made when it is first linked to another entry (few
  // entries ever are: a row of a list stays small without them).
  struct Joins {
    std::vector<TQSBaseListObject*> joined;
    std::vector<std::unique_ptr<TQSBaseListObject>> owned;
    TQSBaseListObject* to = nullptr;
  };
  Joins& EnsureJoins();
  static const std::vector<TQSBaseListObject*> kNoJoined;
  static const std::vector<std::unique_ptr<TQSBaseListObject>> kNoOwnedJoined;

  // What few entries hold, behind one pointer: their private data and
  // their joins (a list of a million rows keeps 8 bytes a row for both).
  struct Seldom {
    std::unique_ptr<TQSEntryPrivate> private_obj;
    std::unique_ptr<Joins> joins;
    std::unique_ptr<void, void (*)(void*)> own{nullptr, nullptr};  // SeldomOwn
  };
  TQSEntryPrivate* private_ptr() const { return seldom_ ? seldom_->private_obj.get() : nullptr; }
  Joins* joins_ptr() const { return seldom_ ? seldom_->joins.get() : nullptr; }
  Seldom& MutableSeldom() {
    if (!seldom_) seldom_ = std::make_unique<Seldom>();
    return *seldom_;
  }

  TQSBaseDataClass* list_;
  TQSBaseHolder* holder_;
  std::unique_ptr<Seldom> seldom_;
};

}  // namespace qs
