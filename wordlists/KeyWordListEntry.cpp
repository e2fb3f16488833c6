// One key-word row; see KeyWordListEntry.h.
#include "wordlists/KeyWordListEntry.h"

#include <cstring>
#include <exception>

#include "results/BaseLemmaMatchCapableList.h"
#include "engine/StreamForms.h"
#include "wordlists/WordListCells.h"
#include "wordlists/WordListEntry.h"
#include "platform/failure.h"

namespace qs {

namespace {
// Owns and serves one key-word row: a fixed 44-byte record beside three separately allocated
// words, which the row itself must release. Every release goes through DisposeWord, whether the
// row is destroyed, emptied, re-encoded or edited. Cell edits come in by column number and mark
// the parent list modified once a value has been stored. Reading empties the row first, then picks
// the stored layout from the list's version; writing knows only the newest layout. The holder
// supplies the text encoding, and a temporary holder stands in during streaming when the row has
// none.
constexpr uint16_t kEditedBit = 1;
constexpr int32_t kKeywordCategoryColumn = 12;

using wlcells::IntText;
}  // namespace

TKeyWordEntry::TKeyWordEntry(TQSBaseDataClass* list, TQSBaseHolder* holder)
    : TQSBaseListObject(list, holder) {}

// Takes over the three word pointers without copying them, so the caller must not release them or
// give them to a second row.
TKeyWordEntry::TKeyWordEntry(TQSBaseLemmaMatchCapableList* AParent, const TKeyword_entry_rec& d,
                             void* w, void* p, void* s, std::vector<std::u16string> n)
    : TQSBaseListObject(AParent, AParent ? AParent->Holder() : nullptr),
      data(d),
      notes(std::move(n)),
      word(w),
      prefix(p),
      suffix(s) {}

TKeyWordEntry::~TKeyWordEntry() {
  DisposeWord(word);
  DisposeWord(prefix);
  DisposeWord(suffix);
}

void TKeyWordEntry::ZeroTheDataRec() {
  TQSBaseListObject::ZeroTheDataRec();
  DisposeWord(word);
  DisposeWord(prefix);
  DisposeWord(suffix);
  // The pointers are cleared after release because the destructor, or another call of this method,
  // would otherwise release the same words again.
  word = prefix = suffix = nullptr;
  notes.clear();
  data = TKeyword_entry_rec{};
}

void TKeyWordEntry::ConvertEntryToUnicode(uint16_t cp) {
  for (void** field : {&word, &suffix, &prefix}) {
    // An absent word stays nullptr. For the others the converted copy is made before the old bytes
    // are released, since the conversion reads from them.
    if (!*field) continue;
    char16_t* w = TQSBaseHolder::BaseConvertedToUnicode(cp, static_cast<const char*>(*field));
    DisposeWord(*field);
    *field = w;
  }
}

std::u16string TKeyWordEntry::AsText(const void* w) const {
  if (!w) return {};
  if (Holder()) return Holder()->WordAsString(w);
  // With no holder to tell the encoding, the bytes are decoded as code page 1252.
  return TQSBaseHolder::DataPointerToString(w, 1252, true);
}

std::u16string TKeyWordEntry::MainWordOnly() const { return AsText(word); }
std::u16string TKeyWordEntry::MainWordPrefix() const { return AsText(prefix); }
std::u16string TKeyWordEntry::MainWordSuffix() const { return AsText(suffix); }

int32_t TKeyWordEntry::MainWordLength() const {
  const TQSBaseHolder* h = Holder();
  if (!h) return TQSBaseListObject::MainWordLength();
  // The three lengths are added as size_t and capped at the largest Int32, so an oversized sum
  // can't turn negative in the result.
  size_t n = h->WordLength(prefix) + h->WordLength(word) + h->WordLength(suffix);
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

void TKeyWordEntry::Replace(void*& field, const std::u16string& text) {
  // The new word is built before the old one is released, so an exception while building it leaves
  // the field with its old word.
  void* w = Holder() ? Holder()->NewWordFromString(text) : NewWordW(text);
  DisposeWord(field);
  field = w;
  if (Parent()) Parent()->MarkModified(kEditedBit);
}

std::u16string TKeyWordEntry::GetAWordAsString(int32_t row, int32_t column) const {
  switch (column) {
    case 1: return MainWordOnly();
    case 2: return IntText(data.frequency);
    case 4: return IntText(data.texts);
    case 5: return IntText(data.reference_frequency);
    case kKeywordCategoryColumn: return GetCategory();
    default: return TQSBaseListObject::GetAWordAsString(row, column);
  }
}

void TKeyWordEntry::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  if (column == 1) {
    Replace(word, value);
  } else if (column == 2) {
    int32_t v = 0;
    // Text that is no integer leaves both the frequency and the list's modified mark as they were.
    if (ParseInt32Text(value, v)) {
      data.frequency = v;
      if (Parent()) Parent()->MarkModified(kEditedBit);
    }
  } else if (column == kKeywordCategoryColumn) {
    SetCategoryString(value);
    if (Parent()) Parent()->MarkModified(kEditedBit);
  }
}

std::u16string TKeyWordEntry::GetAPrefixAsString(int32_t row, int32_t column) const {
  return column == 1 ? MainWordPrefix() : std::u16string();
}

void TKeyWordEntry::SetAPrefixAsString(int32_t row, int32_t column, const std::u16string& v) {
  if (column == 1) Replace(prefix, v);
}

std::u16string TKeyWordEntry::GetASuffixAsString(int32_t row, int32_t column) const {
  return column == 1 ? MainWordSuffix() : std::u16string();
}

void TKeyWordEntry::SetASuffixAsString(int32_t row, int32_t column, const std::u16string& v) {
  if (column == 1) Replace(suffix, v);
}

bool TKeyWordEntry::SaveToStream(TQSStream& s) const {
  try {
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    // The order must match the newest branch of ReadFromStream: record, notes, prefix, suffix,
    // word. The chain stops at the first failed write, so a false result can leave part of a row
    // in the stream.
    return s.WriteBuffer(&data, sizeof data) && WriteStringList(s, notes) && h.WriteWord(s, prefix) &&
           h.WriteWord(s, suffix) && h.WriteWord(s, word);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a key-word row: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TKeyWordEntry::ReadFromStream(TQSStream& s) {
  try {
    ZeroTheDataRec();
    TQSBaseDataClass* list = Parent();
    // A row without a list is read as version 23, the layout SaveToStream writes.
    const int32_t version = list ? list->GetVersionNumber() : kKeywordRowNotesAfterVersion + 1;
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    if (version <= kKeywordRowOldestVersion) {
      if (!s.ReadInt32(data.frequency) || !s.ReadInt32(data.reference_frequency) ||
          !s.ReadValue(data.keyness))
        return false;
      // The oldest layout stores no affixes, so both become empty words here, not nullptr.
      prefix = h.NewWordFromString(u"");
      suffix = h.NewWordFromString(u"");
    } else {
      if (!s.ReadBuffer(&data, sizeof data)) return false;
      if (version <= kKeywordRowNotesAfterVersion) {
        // Versions 11 to 22 hold 48 bytes per row: 44 go into the record and the last 4 must be
        // passed over to reach the prefix.
        if (!s.Skip(4)) return false;
        // In version 21 a keyness of -15.2 sets the flag to 1; version 22 keeps the flag it
        // stored.
        if (version < kKeywordRowSignFromVersion) data.negative = data.keyness < 0 ? 1 : 0;
      } else if (!ReadStringList(s, notes)) {
        return false;
      }
      if (!h.ReadWord(s, prefix) || !h.ReadWord(s, suffix)) return false;
      // One row with an affix is enough to switch the list's flag on; rows without affixes never
      // switch it off here.
      if (list && (h.WordLength(prefix) > 0 || h.WordLength(suffix) > 0))
        list->StoredListInfo().SetHasAffixes(true);
    }
    if (list) list->WidenFreqRange(data.frequency);
    // The word comes last in every version, so this read serves all the branches.
    return h.ReadWord(s, word);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a key-word row: " + rt::CaughtExceptionText());
    return false;
  }
}

}  // namespace qs
