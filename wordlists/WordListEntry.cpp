// One word-list row; see WordListEntry.h.
#include "wordlists/WordListEntry.h"

#include <exception>

#include "core/BaseDataClass.h"
#include "core/BaseHolder.h"
#include "core/StreamForms.h"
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

bool TWordlistEntry::SaveToStream(TQSStream& s) const {
  try {
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    return s.WriteInt32(data.n_texts) && s.WriteInt32(data.freq) && s.WriteValue(data.dispersion) &&
           h.WriteWord(s, data.word) && h.WriteWord(s, data.prefix) && h.WriteWord(s, data.suffix);
  } catch (const std::exception&) {
    return false;
  }
}

bool TWordlistEntry::ReadFromStream(TQSStream& s) {
  try {
    ZeroTheDataRec();
    const int32_t version = Parent() ? Parent()->GetVersionNumber() : kWordRowDispersionFromVersion;
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    if (!s.ReadInt32(data.n_texts) || !s.ReadInt32(data.freq)) return false;
    if (version >= kWordRowDispersionFromVersion && !s.ReadValue(data.dispersion)) return false;
    if (!h.ReadWord(s, data.word)) return false;
    if (version >= kWordRowAffixesFromVersion) {
      if (!h.ReadWord(s, data.prefix) || !h.ReadWord(s, data.suffix)) return false;
    } else {
      data.prefix = h.NewWordFromString(u"");
      data.suffix = h.NewWordFromString(u"");
    }
    if (TQSBaseDataClass* list = Parent()) {
      if (data.dispersion != 0) list->StoredListInfo().SetHasDispersionData(list->ListType() == 0);
      list->WidenFreqRange(data.freq);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qs
