// One word-list row; see WordListEntry.h.
#include "wordlists/WordListEntry.h"

#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "engine/BaseDataClass.h"
#include "engine/BaseHolder.h"
#include "engine/StreamForms.h"
#include "platform/failure.h"
#include "platform/large_memory.h"
#include "wordlists/WordListCells.h"

namespace qs {

namespace {
// The modified bit a row edit sets on its list.
constexpr uint16_t kEditedBit = 1;

using wlcells::IntText;
}  // namespace

bool ParseInt32Text(const std::u16string& text, int32_t& value) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == u' ') ++i;
  while (n > i && text[n - 1] == u' ') --n;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i >= n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
    if (v > 0x80000000LL) return false;
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFF || v < -0x80000000LL) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// ---- the row pool ----------------------------------------------------------
//
// Rows are carved from slabs; a freed row goes on a free list that the next
// new row takes first. Slabs grow from 64 KB to 2 MB as rows are asked for,
// so that a small list holds little and a large one gets huge pages (fewer
// page faults while its rows are first written). Slabs are never given back:
// the pool keeps the memory of the most rows alive at one time (96 bytes a
// row, about 24 MB after a list of 250,000 rows is freed) for the rows of
// later lists. Like the rest of the library, the pool is for one thread at
// a time.

namespace {

class TRowPool {
 public:
  static constexpr size_t kBlock =
      (sizeof(TWordlistEntry) + alignof(TWordlistEntry) - 1) / alignof(TWordlistEntry) * alignof(TWordlistEntry);
  static constexpr size_t kFirstSlabBytes = 64 * 1024;

  void* Take() {
    if (free_ != nullptr) {
      FreeBlock* b = free_;
      free_ = b->next;
      --free_count_;
      return b;
    }
    if (end_ - next_ < static_cast<ptrdiff_t>(kBlock)) NewSlab();
    void* p = next_;
    next_ += kBlock;
    return p;
  }

  // Slabs for `rows` rows beyond the room at hand, listed to be used
  // before any new slab; returns the slabs made.
  std::vector<TWordlistEntry::FreshRowMemory> Reserve(size_t rows) {
    std::vector<TWordlistEntry::FreshRowMemory> made;
    size_t room = free_count_ + static_cast<size_t>(end_ - next_) / kBlock;
    for (size_t k = ready_next_; k < ready_.size(); ++k) room += ready_[k].bytes / kBlock;
    while (room < rows) {
      const size_t bytes = slab_bytes_;
      slabs_.reserve(slabs_.size() + 1);
      ready_.reserve(ready_.size() + 1);
      made.reserve(made.size() + 1);
      auto* slab = static_cast<char*>(rt::AllocateLarge(bytes));
      slabs_.push_back(slab);
      ready_.push_back({slab, bytes});
      made.push_back({slab, bytes});
      if (slab_bytes_ < rt::kLargeRegionBytes) slab_bytes_ *= 2;
      room += bytes / kBlock;
    }
    return made;
  }

  void Give(void* p) {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free_;
    free_ = b;
    ++free_count_;
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };

  void NewSlab() {
    if (ready_next_ < ready_.size()) {
      const TWordlistEntry::FreshRowMemory r = ready_[ready_next_++];
      if (ready_next_ == ready_.size()) {
        ready_.clear();
        ready_next_ = 0;
      }
      next_ = r.at;
      end_ = r.at + r.bytes;
      return;
    }
    const size_t bytes = slab_bytes_;
    // The slab is listed before it is used, so that a failure to list it
    // cannot lose it.
    slabs_.reserve(slabs_.size() + 1);
    auto* slab = static_cast<char*>(rt::AllocateLarge(bytes));
    slabs_.push_back(slab);
    next_ = slab;
    end_ = slab + bytes;
    if (slab_bytes_ < rt::kLargeRegionBytes) slab_bytes_ *= 2;
  }

  FreeBlock* free_ = nullptr;
  size_t free_count_ = 0;  // blocks on the free list
  char* next_ = nullptr;  // the part of the newest slab not yet handed out
  char* end_ = nullptr;
  size_t slab_bytes_ = kFirstSlabBytes;  // the size of the next slab
  std::vector<char*> slabs_;             // every slab, held for the life of the process
  std::vector<TWordlistEntry::FreshRowMemory> ready_;  // slabs made ahead (Reserve), used first
  size_t ready_next_ = 0;                               // the first of ready_ not yet used
};

// Made on first use and never destroyed, so that rows freed late in the
// process's exit still have their pool.
TRowPool& RowPool() {
  static TRowPool* pool = new TRowPool;
  return *pool;
}

}  // namespace

void* TWordlistEntry::operator new(size_t size) {
  if (size != sizeof(TWordlistEntry)) return ::operator new(size);  // a derived row
  return RowPool().Take();
}

std::vector<TWordlistEntry::FreshRowMemory> TWordlistEntry::ReserveRows(size_t rows) {
  return RowPool().Reserve(rows);
}

void TWordlistEntry::operator delete(void* p, size_t size) noexcept {
  if (p == nullptr) return;
  if (size != sizeof(TWordlistEntry)) {
    ::operator delete(p);
    return;
  }
  RowPool().Give(p);
}

// ---- rows ---------------------------------------------------------------------

TWordlistEntry::TWordlistEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

TWordlistEntry::~TWordlistEntry() {
  DisposeWord(data.word);
  DisposeWord(data.prefix);
  DisposeWord(data.suffix);
}

void TWordlistEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  DisposeWord(data.word);
  DisposeWord(data.prefix);
  DisposeWord(data.suffix);
  data = TWordlist_entry_rec{};
}

void TWordlistEntry::ConvertEntryToUnicode(uint16_t cp) {
  for (void** field : {&data.word, &data.prefix, &data.suffix}) {
    if (!*field) continue;
    char16_t* w = TQSBaseHolder::BaseConvertedToUnicode(cp, static_cast<const char*>(*field));
    DisposeWord(*field);
    *field = w;
  }
}

std::u16string TWordlistEntry::AsText(const void* word) const {
  if (!word) return {};
  if (Holder()) return Holder()->WordAsString(word);
  return TQSBaseHolder::DataPointerToString(word, 1252, true);
}

std::u16string TWordlistEntry::MainWordOnly() const { return AsText(data.word); }
std::u16string TWordlistEntry::MainWordPrefix() const { return AsText(data.prefix); }
std::u16string TWordlistEntry::MainWordSuffix() const { return AsText(data.suffix); }

int32_t TWordlistEntry::MainWordLength() const {
  const TQSBaseHolder* h = Holder();
  if (!h) return TQSBaseListObject::MainWordLength();
  size_t n = h->WordLength(data.prefix) + h->WordLength(data.word) + h->WordLength(data.suffix);
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

void TWordlistEntry::MarkListEdited() const {
  if (Parent()) Parent()->MarkModified(kEditedBit);
}

void TWordlistEntry::Replace(void*& field, const std::u16string& text) {
  void* w = Holder() ? Holder()->NewWordFromString(text) : NewWordW(text);
  DisposeWord(field);
  field = w;
}

void TWordlistEntry::AdoptWord(void* word) {
  if (word == data.word) return;
  DisposeWord(data.word);
  data.word = word;
}

std::u16string TWordlistEntry::GetAWordAsString(int32_t row, int32_t column) const {
  switch (column) {
    case 1: return MainWordOnly();
    case 2: return IntText(data.freq);
    case 4: return IntText(data.n_texts);
    default: return TQSBaseListObject::GetAWordAsString(row, column);
  }
}

void TWordlistEntry::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  if (column == 1) {
    SetWord(value);
  } else if (column == 2) {
    int32_t v = 0;
    if (ParseInt32Text(value, v)) data.freq = v;
  } else if (Parent() && Parent()->IsASetColumnColumn(column)) {
    SetCategoryString(value);
  } else {
    TQSBaseListObject::SetAWordAsString(row, column, value);
  }
  MarkListEdited();
}

std::u16string TWordlistEntry::GetAPrefixAsString(int32_t row, int32_t column) const {
  return column == 1 ? MainWordPrefix() : std::u16string();
}

void TWordlistEntry::SetAPrefixAsString(int32_t row, int32_t column, const std::u16string& v) {
  if (column != 1) return;
  SetPrefix(v);
  MarkListEdited();
}

std::u16string TWordlistEntry::GetASuffixAsString(int32_t row, int32_t column) const {
  return column == 1 ? MainWordSuffix() : std::u16string();
}

void TWordlistEntry::SetASuffixAsString(int32_t row, int32_t column, const std::u16string& v) {
  if (column != 1) return;
  SetSuffix(v);
  MarkListEdited();
}

namespace {

// Words in the holder's encoding; a row without a holder has UTF-16 words
// (a holder's default).
bool WriteWordOf(const TQSBaseHolder* h, TQSStream& s, const void* word) {
  if (h) return h->WriteWord(s, word);
  return WriteUnknownLengthWordW(s, static_cast<const char16_t*>(word));
}

bool ReadWordOf(const TQSBaseHolder* h, TQSStream& s, void*& word) {
  if (h) return h->ReadWord(s, word);
  char16_t* w = nullptr;
  if (!ReadUnknownLengthWordNewW(s, w)) return false;
  word = w;
  return true;
}

// The row record of a short row, made in `out` (the stream form that the
// field-by-field writes give); 0 when it does not fit.
size_t AssembleRecord(const TWordlist_entry_rec& d, bool unicode, uint8_t* out, size_t room) {
  const void* words[3] = {d.word, d.prefix, d.suffix};
  const size_t unit = unicode ? 2 : 1;
  size_t at = 12;
  if (room < at) return 0;
  std::memcpy(out, &d.n_texts, 4);
  std::memcpy(out + 4, &d.freq, 4);
  std::memcpy(out + 8, &d.dispersion, 4);
  for (const void* w : words) {
    int32_t n = -1;  // a nil word
    size_t units = 0;
    if (w) {
      units = unicode ? WordLengthW(static_cast<const char16_t*>(w)) : WordLengthA(static_cast<const char*>(w));
      if (units > (room - at) / unit) return 0;
      n = static_cast<int32_t>(units);
    }
    if (room - at < 4 + units * unit) return 0;
    std::memcpy(out + at, &n, 4);
    if (units) std::memcpy(out + at + 4, w, units * unit);
    at += 4 + units * unit;
  }
  return at;
}

}  // namespace

bool TWordlistEntry::SaveToStream(TQSStream& s) const {
  try {
    const TQSBaseHolder* h = Holder();
    // Most rows are short: one write of the whole record.
    uint8_t record[256];
    if (const size_t n = AssembleRecord(data, h == nullptr || h->Unicode(), record, sizeof record))
      return s.WriteBuffer(record, n);
    return s.WriteInt32(data.n_texts) && s.WriteInt32(data.freq) && s.WriteValue(data.dispersion) &&
           WriteWordOf(h, s, data.word) && WriteWordOf(h, s, data.prefix) && WriteWordOf(h, s, data.suffix);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a word-list row: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TWordlistEntry::ReadFromStream(TQSStream& s) {
  try {
    ZeroTheDataRec();
    const int32_t version = Parent() ? Parent()->GetVersionNumber() : kWordRowDispersionFromVersion;
    const TQSBaseHolder* h = Holder();
    if (!s.ReadInt32(data.n_texts) || !s.ReadInt32(data.freq)) return false;
    if (version >= kWordRowDispersionFromVersion && !s.ReadValue(data.dispersion)) return false;
    if (!ReadWordOf(h, s, data.word)) return false;
    if (version >= kWordRowAffixesFromVersion) {
      if (!ReadWordOf(h, s, data.prefix) || !ReadWordOf(h, s, data.suffix)) return false;
    } else {
      data.prefix = h ? h->NewWordFromString(u"") : NewWordW(u"");
      data.suffix = h ? h->NewWordFromString(u"") : NewWordW(u"");
    }
    if (TQSBaseDataClass* list = Parent()) {
      if (data.dispersion != 0) list->StoredListInfo().SetHasDispersionData(list->ListType() == 0);
      list->WidenFreqRange(data.freq);
    }
    return true;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a word-list row: " + rt::CaughtExceptionText());
    return false;
  }
}

}  // namespace qs
