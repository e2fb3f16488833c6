/*
 * Turns the stored counts of collocate rows into what the grid, the sorts, the word cloud and the
 * saved file need. TCollocateEntry keeps one record of counts and scores; TCollocateList computes
 * a displayed number from it in CollocateColumnValue, which drawing and the cloud share. A sort
 * goes from a column through HeaderColumnToSortNeeded to a key, after which SetBase stores the
 * pivot that Compare reads. Reading depends on the version number, and the rows raise flags that
 * the list acts on once they are in. Lemma sums are rebuilt from the rows' own counts after
 * joining.
 */
#include "vedivarance/Collocates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/MathsRoutines.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "results/StandardHeadings.h"
#include "setstore7.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

namespace {

// Offsets into the holder's settings record, good only while its layout stays as it is. The first
// gives the statistic to which an old single score belongs, the second the flag behind
// LemmasJoined.
constexpr size_t kRelationshipStatisticByte = 1762;
constexpr size_t kLemmasJoinedByte = 1777;

uint8_t SettingsByte(const settings::TConcSettingsRec32& s, size_t offset) {
  return reinterpret_cast<const uint8_t*>(&s)[offset];
}

bool HolderUnicode(const TQSBaseHolder* h) { return h == nullptr || h->Unicode(); }

bool WriteWord(TQSStream& s, const std::u16string& w, const TQSBaseHolder* h) {
  if (HolderUnicode(h)) return WriteUnknownLengthWordW(s, w.c_str());
  std::string a;
  rt::Utf16ToCodePage(h->CodePage(), w, a);
  return WriteUnknownLengthWordA(s, a.c_str());
}

bool ReadWord(TQSStream& s, std::u16string& out, bool unicode, const TQSBaseHolder* h) {
  if (unicode) return ReadUnknownLengthWordW(s, out);
  std::string a;
  if (!ReadUnknownLengthWordA(s, a)) return false;
  out.clear();
  rt::CodePageToUtf16(h ? h->CodePage() : 1252, a, out);
  return true;
}

// Int32 n and n Int32 counts; n checked against the bytes left.
bool ReadCounts(TQSStream& s, Tarray_of_colloc_freqs& out) {
  // The count is checked against the bytes left before memory is taken, so a damaged count fails
  // instead of causing a huge allocation. The product is 64-bit: 1000000000 counts need 4000000000
  // bytes, beyond int32_t.
  int32_t n = 0;
  if (!s.ReadInt32(n) || n < 0 || !s.Holds(static_cast<int64_t>(n) * 4)) return false;
  out.assign(static_cast<size_t>(n), 0);
  return n == 0 || s.ReadBuffer(out.data(), static_cast<size_t>(n) * 4);
}

bool WriteCounts(TQSStream& s, const Tarray_of_colloc_freqs& a) {
  return s.WriteInt32(static_cast<int32_t>(a.size())) && s.WriteBuffer(a.data(), a.size() * 4);
}

// Lower case for the search-word column: Latin letters of the first 256 code points.
std::u16string LowerText(std::u16string t) {
  // The shift of 32 turns 0xC9 into 0xE9; 0xD7, the multiplication sign, is left out because it
  // would become the division sign 0xF7.
  for (char16_t& c : t)
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
  return t;
}

int32_t LargestOf(const Tarray_of_colloc_freqs& a) {
  int32_t m = 0;
  for (int32_t v : a) m = std::max(m, v);
  return m;
}

}  // namespace

// Returned by reference, so a caller can change the level for later reads of lists older than
// version 11. ReadOld takes sw_number from level 1 and n_texts from level 2; the default 3 reads
// both.
int32_t& OldCollocateLayoutLevel() {
  static int32_t level = 3;
  return level;
}

// ---- the row ----------------------------------------------------------------------------------

TCollocateEntry::TCollocateEntry(TQSBaseDataClass* list, TCollocateEntryRec32 d)
    : TQSBaseListObject(list, list ? list->Holder() : nullptr), data(std::move(d)) {}

TCollocateList* TCollocateEntry::List() const { return dynamic_cast<TCollocateList*>(Parent()); }

void TCollocateEntry::ClearLemmaData() {
  data.lemma_freqs.clear();
  data.lemma_total = data.lemma_total_left = data.lemma_total_right = 0;
  data.lemma_n_texts = data.lemma_most_frequent = 0;
}

// Goes back through the list, because the value depends on the display mode and the holder's
// totals. The row looked at is the one passed in, not necessarily this one.
float TCollocateEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  TCollocateList* l = List();
  return l ? l->NumericalData(column, row).value : 0.0f;
}

std::u16string TCollocateEntry::GetAWordAsString(int32_t row, int32_t column) const {
  if (column == kColWord) return data.wd;
  return TQSBaseListObject::GetAWordAsString(row, column);
}
void TCollocateEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if (column == kColWord) data.wd = value;
}
std::u16string TCollocateEntry::GetAPrefixAsString(int32_t, int32_t column) const {
  return column == kColWord ? data.prefix_or_tag : std::u16string();
}
void TCollocateEntry::SetAPrefixAsString(int32_t, int32_t column, const std::u16string& v) {
  if (column == kColWord) data.prefix_or_tag = v;
}
std::u16string TCollocateEntry::GetASuffixAsString(int32_t, int32_t column) const {
  return column == kColWord ? data.suffix : std::u16string();
}
void TCollocateEntry::SetASuffixAsString(int32_t, int32_t column, const std::u16string& v) {
  if (column == kColWord) data.suffix = v;
}

// The order must match the version 13 path of ReadFromStream field for field, as nothing in the
// stream names the fields.
bool TCollocateEntry::SaveToStream(TQSStream& s) const {
  const TCollocateEntryRec32& d = data;
  bool ok = s.WriteValue(d.old_relationship) && s.WriteInt32(d.most_frequent) && s.WriteInt32(d.total) &&
            s.WriteInt32(d.total_left) && s.WriteInt32(d.total_right) && s.WriteInt32(d.n_texts) &&
            s.WriteInt32(d.sw_number);
  ok = ok && s.WriteInt32(d.lemma_total) && s.WriteInt32(d.lemma_total_left) && s.WriteInt32(d.lemma_total_right) &&
       s.WriteInt32(d.lemma_n_texts) && s.WriteInt32(d.lemma_most_frequent);
  // A fixed block of 200 bytes: the lemma flag at byte 0, the eleven scores from byte 8 to 51, and
  // zeros elsewhere. The reader relies on the same offsets.
  uint8_t block[200] = {};
  block[0] = d.is_lemmatised;
  std::memcpy(block + 8, d.relationships.data(), sizeof(float) * kCollocateStatistics);
  ok = ok && s.WriteBuffer(block, sizeof block);
  ok = ok && WriteWord(s, d.wd, Holder()) && WriteWord(s, d.prefix_or_tag, Holder()) &&
       WriteWord(s, d.suffix, Holder());
  ok = ok && WriteAString(s, d.search_w) && WriteCounts(s, d.freqs) && WriteCounts(s, d.lemma_freqs);
  return ok;
}

// Fills a record of its own and moves it into data at the end, so a failed read stores nothing.
// Lemma counts, the eleven scores and search_w are not in this layout and keep their defaults.
bool TCollocateEntry::ReadOld(TQSStream& s, bool unicode, int32_t level) {
  TCollocateEntryRec32 d;
  if (!(s.ReadValue(d.old_relationship) && s.ReadInt32(d.most_frequent) && s.ReadInt32(d.total) &&
        s.ReadInt32(d.total_left) && s.ReadInt32(d.total_right)))
    return false;
  if (!ReadWord(s, d.wd, unicode, Holder()) || !ReadCounts(s, d.freqs)) return false;
  if (level > 0 && !s.ReadInt32(d.sw_number)) return false;
  if (level > 1 && !s.ReadInt32(d.n_texts)) return false;
  data = std::move(d);
  return true;
}

// Follows the version of the list being read: below 11 the layout of ReadOld, 11 the plain counts
// and words, 12 adds search_w, and 13 adds the lemma counts, the 200-byte block and the lemma
// position counts. Taking a field under the wrong version would shift everything after it in the
// stream. Once the row is in, it updates the list's score flags and frequency range.
bool TCollocateEntry::ReadFromStream(TQSStream& s) {
  TCollocateList* list = List();
  const int32_t v = Parent() ? Parent()->GetVersionNumber() : kCollocateListVersion;
  const bool unicode = HolderUnicode(Holder());
  ZeroTheDataRec();
  if (v < 11) {
    if (!ReadOld(s, unicode, OldCollocateLayoutLevel())) return false;
  } else {
    // Everything is read into a record of its own: a failed read adds no half row.
    TCollocateEntryRec32 d;
    if (!(s.ReadValue(d.old_relationship) && s.ReadInt32(d.most_frequent) && s.ReadInt32(d.total) &&
          s.ReadInt32(d.total_left) && s.ReadInt32(d.total_right) && s.ReadInt32(d.n_texts) &&
          s.ReadInt32(d.sw_number)))
      return false;
    if (v >= 13) {
      uint8_t block[200];
      if (!(s.ReadInt32(d.lemma_total) && s.ReadInt32(d.lemma_total_left) && s.ReadInt32(d.lemma_total_right) &&
            s.ReadInt32(d.lemma_n_texts) && s.ReadInt32(d.lemma_most_frequent) && s.ReadBuffer(block, sizeof block)))
        return false;
      d.is_lemmatised = block[0];
      std::memcpy(d.relationships.data(), block + 8, sizeof(float) * kCollocateStatistics);
      for (float& r : d.relationships)
        if (!std::isfinite(r)) r = 0;
    }
    if (!(ReadWord(s, d.wd, unicode, Holder()) && ReadWord(s, d.prefix_or_tag, unicode, Holder()) &&
          ReadWord(s, d.suffix, unicode, Holder())))
      return false;
    if (v >= 12) {
      if (!ReadAString(s, d.search_w)) return false;
    } else if (list && list->vholder && d.sw_number >= 0 && d.sw_number < list->vholder->SearchWords().Count()) {
      // Version 11 stored the number of the search word and not its text, so the text is looked up
      // in the holder; without a holder, or with a number out of range, it stays empty.
      d.search_w = list->vholder->SearchWords().GetSWR(d.sw_number).typed;
    }
    if (!ReadCounts(s, d.freqs)) return false;
    rt::MaybeYield();
    if (v >= 13 && !ReadCounts(s, d.lemma_freqs)) return false;
    data = std::move(d);
  }
  if (list) {
    TCollocateSettings& cs = list->CollocateSettings;
    // A score in the old single field marks the file as one of the older kind; the list's
    // ReadFromStream uses that mark to copy the score into its statistic column.
    if (data.old_relationship != 0 && std::isfinite(data.old_relationship)) {
      cs.saved_relations_computed_before21_04_16 = true;
      cs.saved_relationships_computed = true;
    }
    if (!cs.saved_relationships_computed)
      for (float r : data.relationships)
        if (r != 0) cs.saved_relationships_computed = true;
    list->WidenFreqRange(data.total);
  }
  return true;
}

// ---- the list ---------------------------------------------------------------------------------

TCollocateList::TCollocateList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
                               TTextoriumList ListType)
    : TQSBaseLemmaMatchCapableList(APatrao, TheEntriesClass, signature, ListType, kCollocateGridKind) {
  vholder = dynamic_cast<T_WholeHitlinerHolder*>(APatrao);
  cloud_column = kColTotal;
  SetSortSettingsToDefault(true);
}

int32_t TCollocateList::StandardHeadingCount() { return OfficialStandardNOfHeaders(lt_collocates); }

TCollocateEntryRec32 TCollocateList::CollocateData(int32_t row) const {
  const TCollocateEntry* e = Entry(row);
  return e ? e->data : TCollocateEntryRec32{};
}

bool TCollocateList::LemmasJoined() const { return vholder && SettingsByte(vholder->fSettings, kLemmasJoinedByte) != 0; }
// The flag lives in the holder's settings, not in the list, so without a vholder nothing is stored
// and LemmasJoined stays false.
void TCollocateList::SetLemmasJoined(bool v) {
  if (vholder) reinterpret_cast<uint8_t*>(&vholder->fSettings)[kLemmasJoinedByte] = v ? 1 : 0;
}

// Columns fall into three runs: the standard ones, then n position columns, then further ones
// handed to GetParsedValue with the n positions taken out. If there were 19 standard columns and
// 11 positions, column 22 would be position 3 and column 30 would be passed on as 19. Each call
// also resets current_most_frequent, so that mark belongs to the last cell asked for.
TNumberDisplayAndSinglesRec TCollocateList::CollocateColumnValue(int32_t column, int32_t row, bool lemma,
                                                                 const TCollocateEntryRec32& d) {
  TNumberDisplayAndSinglesRec r;
  r.value = 1.0f;
  CollocateSettings.current_most_frequent = false;
  const bool plain = !percentage_display;
  const int32_t std_count = StandardHeadingCount();
  const int32_t n = static_cast<int32_t>(d.freqs.size());
  if (column < 0) return r;
  if (column >= std_count + n) return GetParsedValue(column - n, row);
  if (column == 0) {
    r.value = static_cast<float>(row + 1);
  } else if (column == kColWord || column == kColSearchWord || column == kColSet) {
  } else if (column >= kColFirstStatistic && column <= kColLastStatistic) {
    r.number_type = 1;
    r.value = d.relationships[static_cast<size_t>(column - kColFirstStatistic)];
  } else if (column == kColTexts) {
    if (lemma) {
      r.value = static_cast<float>(d.lemma_n_texts);
    } else {
      const int32_t files = vholder ? vholder->TextFilesWithSearchWord().Count() : 0;
      r = IntegerAsPercent(plain, d.n_texts, files, u"text files");
    }
  } else if (column == kColTotal) {
    if (lemma) {
      r.value = static_cast<float>(d.lemma_total);
    } else {
      const int32_t lines = vholder ? vholder->VedivaranceList().Count() : 0;
      // True here asks for a plain count whatever percentage_display says, unlike the left, right
      // and position columns.
      r = IntegerAsPercent(true, d.total, lines, u"collocates");
    }
  } else if (column == kColLeft || column == kColRight) {
    if (lemma) {
      r.value = static_cast<float>(column == kColLeft ? d.lemma_total_left : d.lemma_total_right);
    } else {
      // The base is the row's own total, so 5 on the left out of 20 is a quarter.
      r = IntegerAsPercent(plain, column == kColLeft ? d.total_left : d.total_right, d.total, u"collocates");
    }
  } else {
    const int32_t index = column - std_count;
    if (index < 0) {
      r.value = kNoPositionValue;
    } else if (!lemma && index < n) {
      const int32_t f = d.freqs[static_cast<size_t>(index)];
      r = IntegerAsPercent(plain, f, d.total, u"collocates");
      CollocateSettings.current_most_frequent = f == d.most_frequent;
      if (r.value == 0.0f) r.value = kEmptyPositionValue;
    } else if (index < static_cast<int32_t>(d.lemma_freqs.size())) {
      const int32_t f = d.lemma_freqs[static_cast<size_t>(index)];
      r.value = static_cast<float>(f);
      CollocateSettings.current_most_frequent = f == d.lemma_most_frequent;
    }
  }
  return r;
}

TNumberDisplayAndSinglesRec TCollocateList::NumericalData(int32_t column, int32_t row) {
  const TCollocateEntry* e = Entry(row);
  if (!e) return TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  return CollocateColumnValue(column, row, false, e->data);
}

float TCollocateList::LemmaFrequencies(int32_t column, int32_t row) {
  const TCollocateEntry* e = Entry(row);
  return e ? CollocateColumnValue(column, row, true, e->data).value : 0.0f;
}

// The base class fills in the cell first and may settle it by itself. What follows uses
// cell.true_col and cell.data_row, not the grid position passed in.
TGrid_data_rec TCollocateList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec cell = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!cell.cell_in_data || cell.cell_filled) return cell;
  const TCollocateEntry* e = Entry(cell.data_row);
  if (!e) return cell;
  const TCollocateEntryRec32& d = e->data;
  if (cell.is_numeric) {
    if (cell.shows_joined_data)
      cell.numbers.value = LemmaFrequencies(cell.true_col, cell.data_row);
    else
      cell.numbers = NumericalData(cell.true_col, cell.data_row);
    CheckForDontShowConstAndDecimals(cell);
    // A percentage cell takes the colour of its rounded percentage.
    if (cell.is_numeric && cell.numbers.number_type == nd_percent) cell.colour_percentages = true;
    // The percentage is rounded and held at 0 or above before the conversion to unsigned: 41.6
    // becomes 42 and -3.2 becomes 0.
    if (cell.is_numeric && cell.colour_percentages && GetShouldColourPercentages())
      cell.cell_colour = static_cast<uint32_t>(
          GetAPercentageColour(static_cast<uint32_t>(std::max(0.0, std::nearbyint(double{cell.numbers.value})))));
    return cell;
  }
  cell.cell_kind = gdk_text;
  if (cell.true_col < 0) return cell;
  if (cell.true_col == kColWord) {
    FormatDrawGridDataRecPrefixEtcForTagTreatment(cell, cell.data_row,
                                                  vholder ? vholder->TextSettings_TagDisplay() : 0);
    if (d.is_lemmatised) cell.shows_joined_data = true;
  } else if (cell.true_col == kColSearchWord) {
    // A row with a search word of its own shows it, and kSwLemmaAtNode leaves the cell blank.
    // Other rows, lemmatised ones included, show all the search words, as in "(cat/dog)".
    if (d.sw_number >= 0 && !d.is_lemmatised) {
      cell.text = LowerText(d.search_w);
    } else if (d.sw_number == kSwLemmaAtNode) {
      cell.text.clear();
    } else {
      std::u16string all;
      if (vholder)
        for (int32_t i = 0; i < vholder->SearchWords().Count(); ++i) {
          if (i) all += u'/';
          all += LowerText(vholder->SearchWords().GetSWR(i).typed);
        }
      cell.text = u"(" + all + u")";
    }
  } else if (cell.true_col == kColSet || IsASetColumnColumn(cell.true_col)) {
    cell.text = GetACategoryString(cell.data_row, cell.true_col);
  }
  return cell;
}

// With a span starting at position 45, the third position column (index 2) is position 47. A
// standard column, a missing row or an index beyond the row's counts gives kNoSpanPosition, 102,
// just past the last real position.
int32_t TCollocateList::ColToSpan(int32_t column, int32_t row, bool use_main) const {
  const TCollocateEntry* e = Entry(row);
  const int32_t index = column - StandardHeadingCount();
  if (!e || !use_main || column <= kColRight || index < 0 || index >= static_cast<int32_t>(e->data.freqs.size()))
    return kNoSpanPosition;
  return CollocateSettings.setting_of_spans.left + index;
}

// Has to run before CopyOfBaseHeadings or ColToSpan can follow changed horizons, as both read
// setting_of_spans. Horizons of 5 and 5 give positions 45 to 55. The settings are worked on in a
// local copy.
bool TCollocateList::ComputeLeftAndRightSpan() {
  settings::TConcSettingsRec32 s{};
  if (vholder) s = vholder->fSettings;
  else GetConcSaveRec(&s);
  CollocateSettings.setting_of_spans = CollocSpan(s.CollocHorizons[0], s.CollocHorizons[1]);
  // The exclusion window the search uses: one routine sets it for the run and here.
  SetDefaultExclusionWindow(s);
  return true;
}

void TCollocateList::CompleteResort(uint32_t lcid, int32_t column) {
  // Written only when it changes: the lines' sort keys may be read on a worker meanwhile.
  if (Holder() && Holder()->LCID() != lcid) Holder()->SetLCID(lcid);
  DoASort(column, 0, Count() - 1);
}

// Turns a grid column into a sort key: 0, 1, 20 or 21 for the word, depending on word_sort_style,
// 2 for the search word, 3 to 13 for the statistics, 14 to 18 for the set and count columns, and
// 19 for a position column.
int32_t TCollocateList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  if (IsASetColumnColumn(column)) return kColSet;
  const int32_t c = column % 128;
  if (c == kColWord) {
    switch (word_sort_style) {
      case 1: return 20;
      case 2: return 21;
      case 3: return 1;
      default: return 0;
    }
  }
  if (c == kColSearchWord) return 2;
  if (c >= kColFirstStatistic && c <= kColLastStatistic) {
    if (vholder && vholder->work_done.Association_computed) return c;
    rt::Fail(u"The association scores have not been computed.");
    return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  }
  if (c >= kColSet && c <= kColRight) return c;
  // Key 19 does not say which position is meant, so the index is kept here for IntegerKey. It is a
  // single field, shared by all sort levels that use key 19.
  CollocateSettings.Current_CollocFreqnum = c - StandardHeadingCount();
  return 19;
}

// Once lemmas are joined, a head row sorts by its combined counts, while a row with no lemma total
// still sorts by its own. The outside flag tells a position the row has no count for from a real
// 0.
int64_t TCollocateList::IntegerKey(const TCollocateEntryRec32& d, int32_t key, bool& outside) const {
  const bool lemma = LemmasJoined() && d.lemma_total > 0;
  outside = false;
  switch (key) {
    case 15: return lemma ? d.lemma_n_texts : d.n_texts;
    case 16: return lemma ? d.lemma_total : d.total;
    case 17: return lemma ? d.lemma_total_left : d.total_left;
    case 18: return lemma ? d.lemma_total_right : d.total_right;
    case 19: {
      const int32_t i = CollocateSettings.Current_CollocFreqnum;
      const Tarray_of_colloc_freqs& a = lemma ? d.lemma_freqs : d.freqs;
      if (i < 0 || i >= static_cast<int32_t>(a.size())) {
        outside = true;
        return 0;
      }
      return a[static_cast<size_t>(i)];
    }
    default: return 0;
  }
}

// Compares a row with the pivot that SetBase stored for the level; keys 20 and 21 rely on a pivot
// handed to the base class through SetEngineBase. A position the row lacks counts as equal.
int TCollocateList::Compare(const TCollocateEntry& e, int32_t key, const Pivot& p) const {
  const TCollocateEntryRec32& d = e.data;
  switch (key) {
    case 0: {
      int r = BaseStringComparison(d.wd, p.text);
      if (r != 0 && typed_search && !MainSortAscends()) r = IntegerComparisonSwapped(r, 0);
      return r;
    }
    case 1: return IntegerComparison(FirstLetterIsCaps(d.wd), FirstLetterIsCaps(p.text));
    case 2: return BaseStringComparison(d.search_w, p.text);
    case 14: return CompareCategories(e.GetCategory(), p.text);
    case 20: return CompareWordsReverse(e);
    case 21: return CompareWordsByLength(e);
    default: break;
  }
  if (key >= 3 && key <= 13) return FloatComparison(d.relationships[static_cast<size_t>(key - 3)], p.number);
  bool outside = false;
  const int64_t v = IntegerKey(d, key, outside);
  if (outside) return 0;
  return IntegerComparison(v, p.integer);
}

void TCollocateList::Set1Sort(int32_t level, int32_t key) {
  TQSBaseLemmaMatchCapableList::Set1Sort(level, key);
  const int32_t k = key % 128;
  if (level < 0 || level >= kSortLevels || k > 21) return;
  if (k == 0 && level == 0) alphabetical_main_sort = true;
  // The comparison reads pivot_ when it is called, so a pivot set later still counts. It captures
  // this, so the list must outlive it and stay at the same address. Being set after the base's
  // Set1Sort, it is the one left in force.
  SetLevelComparison(level, [this, level, k](const TQSBaseListObject& entry) {
    const auto* e = dynamic_cast<const TCollocateEntry*>(&entry);
    return e ? Compare(*e, k, pivot_[static_cast<size_t>(level)]) : 0;
  });
}

// Must run before rows are compared at that level. It fills the pivot field that the level's key
// will read: text for words and categories, number for scores, integer for counts.
void TCollocateList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  const auto* e = dynamic_cast<const TCollocateEntry*>(&pivot);
  if (!e || level < 0 || level >= kSortLevels) return;
  Pivot& p = pivot_[static_cast<size_t>(level)];
  const int32_t k = SortKey(level) % 128;
  const TCollocateEntryRec32& d = e->data;
  switch (k) {
    case 0:
    case 1: p.text = d.wd; break;
    case 2: p.text = d.search_w; break;
    case 14: p.text = pivot.GetCategory(); break;
    case 20:
    case 21: SetEngineBase(pivot, level); break;
    default:
      if (k >= 3 && k <= 13) {
        p.number = d.relationships[static_cast<size_t>(k - 3)];
      } else {
        bool outside = false;
        const int64_t v = IntegerKey(d, k, outside);
        if (!outside) p.integer = v;
      }
  }
}

void TCollocateList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
  SetSortAscending(0, true);
}

void TCollocateList::EnsureAlphabeticalAscendingSort() {
  SetSortAlphabetical(0, true);
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
}

int32_t TCollocateList::Find_PosWord(const std::u16string& word, bool case_sensitive, bool at_start, bool at_end,
                                     bool is_number, int32_t from_row) {
  // The base's positional search compares each row's main word, which is wd.
  return Find_PosWordStr(word, case_sensitive, at_start, at_end, is_number, from_row);
}

void TCollocateList::Remove(int32_t row) {
  if (row < 0 || row >= Count()) return;
  TQSBaseLemmaMatchCapableList::Remove(row);
}

// Compares in upper case under the holder's locale, so "Went" matches "WENT". With variant went
// and headword go, the row for go is passed to Join first and the row for went second; a row is
// not paired with itself.
void TCollocateList::HandleACollocateLemma(const std::u16string& variant, const std::u16string& headword) {
  const uint32_t lcid = Holder() ? Holder()->LCID() : 0x0409;
  const std::u16string v = rt::UpperCased(lcid, variant);
  const std::u16string h = rt::UpperCased(lcid, headword);
  for (int32_t i = 0; i < Count(); ++i) {
    const TCollocateEntry* ei = Entry(i);
    if (!ei || rt::UpperCased(lcid, ei->data.wd) != v) continue;
    for (int32_t j = 0; j < Count(); ++j) {
      rt::MaybeYield();
      const TCollocateEntry* ej = Entry(j);
      if (j == i || !ej || rt::UpperCased(lcid, ej->data.wd) != h) continue;
      // Rows of one search word join; another's rows stay its own.
      if (ej->data.sw_number != ei->data.sw_number || ej->data.search_w != ei->data.search_w) continue;
      Join(j, i, false);
    }
  }
}

namespace {
// ctx has to be the TCollocateList that CheckLemmas passes, as the cast is unchecked. The variant
// is wide or narrow text according to in_unicode; the headword is passed on without conversion.
void CollocateLemmaTrampoline(void* ctx, const TLemmaEntryRec* t, TCaseSensitivity, int16_t in_unicode, int16_t,
                              int32_t, int32_t) {
  if (!t || !t->variant || !t->headword) return;
  auto* list = static_cast<TCollocateList*>(ctx);
  std::u16string variant;
  if (in_unicode) {
    variant = static_cast<const char16_t*>(t->variant);
  } else {
    rt::CodePageToUtf16(list->Holder() ? list->Holder()->CodePage() : 1252,
                        std::string_view(static_cast<const char*>(t->variant)), variant);
  }
  list->HandleACollocateLemma(variant, t->headword);
}
}  // namespace

// The order matters: the flag is cleared, the traversal makes the joins, and the last step adds up
// the joined rows and sets the flag again if there are some. Adding up earlier would miss the new
// joins.
void TCollocateList::CheckLemmas(bool) {
  SetLemmasJoined(false);
  TraverseLemmasDoing(rt::CurrentTool(), &CollocateLemmaTrampoline, this);
  DoPostJoinOrUnjoiningOperation();
}

// Clears all rows before adding anything up, so a row that has lost its joined rows keeps no old
// sums. A total starts from the head row's own count: 10 with joined rows of 4 and 1 gives 15.
void TCollocateList::DoPostJoinOrUnjoiningOperation() {
  for (int32_t i = 0; i < Count(); ++i) {
    rt::MaybeYield();
    if (TCollocateEntry* e = Entry(i)) e->ClearLemmaData();
  }
  for (int32_t i = 0; i < Count(); ++i) {
    TCollocateEntry* e = Entry(i);
    if (!e || !GetHasJoined(i)) continue;
    SetLemmasJoined(true);
    const std::vector<TQSBaseListObject*>* joined = GetJoinListAndDetails(i);
    if (!joined) continue;
    TCollocateEntryRec32& d = e->data;
    d.lemma_total = d.total;
    d.lemma_total_left = d.total_left;
    d.lemma_total_right = d.total_right;
    d.lemma_n_texts = d.n_texts;
    d.lemma_freqs = d.freqs;
    for (const TQSBaseListObject* o : *joined) {
      const auto* j = dynamic_cast<const TCollocateEntry*>(o);
      if (!j) continue;
      const TCollocateEntryRec32& jd = j->data;
      // Rows may differ in their number of positions; the shorter array is filled up with zeros,
      // which keeps the index below within bounds.
      if (jd.freqs.size() > d.lemma_freqs.size()) d.lemma_freqs.resize(jd.freqs.size(), 0);
      for (size_t k = 0; k < jd.freqs.size(); ++k) d.lemma_freqs[k] += jd.freqs[k];
      d.lemma_total += jd.total;
      d.lemma_total_left += jd.total_left;
      d.lemma_total_right += jd.total_right;
      // Texts are not added, since one text may hold both words: 4 and 3 texts give 4, the least
      // number it can be.
      d.lemma_n_texts = std::max(d.lemma_n_texts, jd.n_texts);
    }
    d.lemma_most_frequent = LargestOf(d.lemma_freqs);
  }
}

// Adds a line such as "go -> went,goes" for a row with joined rows, after what the base class
// lists.
std::vector<std::u16string> TCollocateList::LemmaListFromThisList() {
  std::vector<std::u16string> out = TQSBaseLemmaMatchCapableList::LemmaListFromThisList();
  for (int32_t i = 0; i < Count(); ++i) {
    const TCollocateEntry* e = Entry(i);
    const std::vector<TQSBaseListObject*>* joined = GetJoinListAndDetails(i);
    if (!e || !joined || joined->empty()) continue;
    std::u16string line = e->data.prefix_or_tag + e->data.wd + e->data.suffix + u" -> ";
    bool first = true;
    for (const TQSBaseListObject* o : *joined) {
      if (!first) line += u',';
      first = false;
      line += o->MainWordPrefix() + o->MainWordOnly() + o->MainWordSuffix();
    }
    out.push_back(std::move(line));
  }
  return out;
}

TWordFreqAndSourceNum TCollocateList::GetNextCloudDatum() {
  TWordFreqAndSourceNum r;
  if (cloud_cursor >= 0 && cloud_cursor < Count()) {
    const int32_t row = cloud_cursor;
    const TCollocateEntry* e = Entry(row);
    r.source_num = row + 1;
    if (e) {
      const TCollocateEntryRec32& d = e->data;
      r.word = d.wd;
      const int32_t c = cloud_column;
      // Scores are scaled before rounding to whole weights, times 100 for the first statistic and
      // times 40 for the others: 2.5 gives 250 or 100.
      if (c == 3) r.freq = static_cast<int32_t>(std::lround(d.relationships[0] * 100.0));
      else if (c >= 4 && c <= 13) r.freq = static_cast<int32_t>(std::lround(d.relationships[static_cast<size_t>(c - 3)] * 40.0));
      else if (c == kColTotal) r.freq = d.total;
      else if (c == kColLeft) r.freq = d.total_left;
      else if (c == kColRight) r.freq = d.total_right;
      // Any other column: the value of the cursor's own row.
      else r.freq = static_cast<int32_t>(std::lround(CollocateColumnValue(c, row, false, d).value));
    }
  } else {
    // With the increment below, the cursor ends at -98, still outside the list, so further calls
    // go on returning a datum without a row until the cursor is set again.
    cloud_cursor = -99;
  }
  ++cloud_cursor;
  return r;
}

// Appends one heading for each position of the current span, numbered on from the standard columns
// as CollocateColumnValue expects. A span of 48 to 51 gives L2, L1, Centre and R1.
TGridHeaderList TCollocateList::CopyOfBaseHeadings() const {
  TGridHeaderList h = StandardGridHeadings(lt_collocates);
  if (TGridHeading* set = h.Get(kColSet)) {
    set->heading_id = 1950;
    set->is_set_column = true;
  }
  const TSpanPositions sp = CollocateSettings.setting_of_spans;
  for (int32_t p = sp.left; p <= sp.right; ++p) {
    TGridHeading g;
    g.true_col = StandardHeadingCount() + (p - sp.left);
    g.text = p < kSpanCentre ? u"L" + rt::Utf8ToUtf16(std::to_string(kSpanCentre - p))
             : p > kSpanCentre ? u"R" + rt::Utf8ToUtf16(std::to_string(p - kSpanCentre))
                               : std::u16string(u"Centre");
    g.kind = 1;
    g.width = 5;
    h.Add(std::move(g));
  }
  return h;
}

bool TCollocateList::SaveToStream(TQSStream& s) {
  // The rows are written in the newest layout, so an older number left in place would make a later
  // read take the wrong fields.
  if (GetVersionNumber() < kCollocateListVersion) SetVersionNumber(kCollocateListVersion);
  return TQSBaseLemmaMatchCapableList::SaveToStream(s);
}

bool TCollocateList::ReadFromStream(TQSStream& s) {
  // Both flags are cleared before the base class reads the rows, because the rows raise them while
  // being read; clearing afterwards would lose what they found.
  CollocateSettings.saved_relationships_computed = false;
  CollocateSettings.saved_relations_computed_before21_04_16 = false;
  const bool ok = TQSBaseLemmaMatchCapableList::ReadFromStream(s);
  if (!ok) return false;
  if (CollocateSettings.saved_relations_computed_before21_04_16) {
    // Old files hold one score for a row, and the settings say which statistic it was; without a
    // vholder it goes to the first, 0.
    const int32_t stat = vholder ? SettingsByte(vholder->fSettings, kRelationshipStatisticByte) : 0;
    // A statistic outside the eleven is ignored.
    if (stat >= 0 && stat < kCollocateStatistics)
      for (int32_t i = 0; i < Count(); ++i)
        if (TCollocateEntry* e = Entry(i)) e->data.relationships[static_cast<size_t>(stat)] = e->data.old_relationship;
  }
  if (GetVersionNumber() <= kCollocateListVersion) EnsureMIHeadingsIncludeAllStats(GridHeadings());
  bool has_set = false;
  for (const TGridHeading& h : GridHeadings().Items())
    if (h.heading_id == 1950) has_set = true;
  CollocateSettings.current_has_set_column = has_set;
  // With no score in the rows, the statistic columns stay in the headings but are hidden;
  // EnsureMIHeadingsIncludeWith shows them again after a run that found something.
  if (!CollocateSettings.saved_relationships_computed)
    for (TGridHeading& h : GridHeadings().Items())
      if (h.true_col >= kColFirstStatistic && h.true_col <= kColLastStatistic) h.visible = false;
  return ok;
}

// Works on the headings in place and leaves columns already there untouched. Going upwards lets a
// missing column find its place: with 3 and 15 present, 4 is put before 15, then 5 between 4 and
// 15.
void EnsureMIHeadingsIncludeAllStats(TGridHeaderList& headings) {
  const TGridHeaderList standard = StandardGridHeadings(lt_collocates);
  auto& items = headings.Items();
  for (int32_t c = kColFirstStatistic; c <= kColLastStatistic; ++c) {
    if (headings.GridColumnOf(c) >= 0) continue;
    const TGridHeading* add = standard.Get(standard.GridColumnOf(c));
    if (!add) continue;
    // In column order: before the first heading of a later column.
    auto at = std::find_if(items.begin(), items.end(), [c](const TGridHeading& h) { return h.true_col > c; });
    items.insert(at, *add);
  }
}

TCollocateList& CollocateListOf(T_WholeHitlinerHolder& holder) {
  // The holder owns the list. One of another type is destroyed and replaced here, ending
  // references to it, and this check is what makes the static_cast below valid.
  if (!dynamic_cast<TCollocateList*>(holder.fCollocateList.get()))
    holder.fCollocateList = std::make_unique<TCollocateList>(&holder, &MakeEntryOf<TCollocateEntry>,
                                                             holder.VedivaranceList().Signature());
  return static_cast<TCollocateList&>(*holder.fCollocateList);
}

}  // namespace qs
