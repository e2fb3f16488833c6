// The relationships list (see RelationshipsList.h).
#include "indexes/RelationshipsList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/BaseHolder.h"
#include "engine/ExportText.h"
#include "engine/MathsRoutines.h"
#include "engine/Progress.h"
#include "engine/SortKeyTable.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"

namespace qs {

namespace {

// Holds pairs of words with their counts and statistics as rows, shows them by grid column, sorts
// them and moves them through streams. A row keeps two words in the encoding of the list's holder
// and hands number requests back to the list, which picks the field for the column. For sorting, a
// column becomes a key, Set1Sort installs that key's comparison at one of three levels, and
// SetBase supplies the pivot row the comparison reads, so the pivot must be set before rows are
// compared. Reading goes through the list first, which recognises the form of the stream's start,
// and then through the rows.
constexpr size_t kStoredRecBytes = 84;

// The sort key of each grid column 0-19.
constexpr int32_t kColumnSort[20] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 14};

// The statistic (0-10) shown in grid columns 8-18 and compared by sort keys.
int StatOfColumn(int32_t column) {
  // The result indexes the record's stats array, whose order is not the grid's, so the columns are
  // mapped case by case. NumericalData tests for -1 before it indexes, and takes that to mean a
  // column without a statistic.
  switch (column) {
    case 8: return rs_MI;
    case 9: return rs_Z;
    case 10: return rs_MI3;
    case 11: return rs_LogLikelihood;
    case 12: return rs_T_Score;
    case 13: return rs_Dice;
    case 14: return rs_Log_Ratio;
    case 15: return rs_ConditionalProbabilityA;
    case 16: return rs_ConditionalProbabilityB;
    case 17: return rs_DeltaPA;
    case 18: return rs_DeltaPB;
    default: return -1;
  }
}

// The same mapping, but from a sort key instead of a column. The two numberings differ: the MI
// score is column 8 but key 7. SortField relies on -1 for keys without a statistic.
int StatOfSort(int32_t key) {
  switch (key) {
    case RelatSort_by_MI_score: return rs_MI;
    case RelatSort_by_Z_score: return rs_Z;
    case RelatSort_by_MI3_score: return rs_MI3;
    case RelatSort_by_LogL_score: return rs_LogLikelihood;
    case RelatSort_by_T_score: return rs_T_Score;
    case RelatSort_by_Dice: return rs_Dice;
    case RelatSort_by_LogRatio: return rs_Log_Ratio;
    case RelatSort_by_CondProbA: return rs_ConditionalProbabilityA;
    case RelatSort_by_CondProbB: return rs_ConditionalProbabilityB;
    case RelatSort_by_DeltaPA: return rs_DeltaPA;
    case RelatSort_by_DEltaPB: return rs_DeltaPB;
    default: return -1;
  }
}

}  // namespace

// ---- entry ----

TRelationshipEntry::~TRelationshipEntry() {
  // The row owns both words, so they end with it.
  DisposeWord(word1);
  DisposeWord(word2);
}

// Both pointers go back to null after disposal. Without that the destructor, or a second call,
// would dispose of the same words again.
void TRelationshipEntry::ZeroTheDataRec() {
  data = {};
  DisposeWord(word1);
  DisposeWord(word2);
  word1 = word2 = nullptr;
}

// Any value of which other than 1 selects the second word, and a missing word gives an empty
// string. A row without a holder decodes through a default-constructed one.
std::u16string TRelationshipEntry::Word(int which) const {
  const void* w = which == 1 ? word1 : word2;
  if (!w) return {};
  TQSBaseHolder fallback;
  return (Holder() ? *Holder() : fallback).WordAsString(w);
}

// The value comes from the list, for the row number passed in and not for this object, and
// NumericalData takes the column first. A row whose parent is not a relationships list gives 0.
float TRelationshipEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  auto* list = dynamic_cast<TRelationshipsList*>(Parent());
  return list ? list->NumericalData(column, row).value : 0.0f;
}

std::u16string TRelationshipEntry::MainWordOnly() const { return Word(1); }

// Text lives in three columns: 1 and 3 for the words and 19 for the category. Others give an empty
// string, since their content is numeric and comes from NumericalData.
std::u16string TRelationshipEntry::GetAWordAsString(int32_t, int32_t column) const {
  if (column == 1) return Word(1);
  if (column == 3) return Word(2);
  if (column == 19) return GetCategory();
  return {};
}

void TRelationshipEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if (column == 19) {
    SetCategoryString(value);
    return;
  }
  if (column != 1 && column != 3) return;
  TQSBaseHolder fallback;
  // The new word is made before the old one is disposed of, so an exception here leaves the row
  // with its old word.
  void* w = (Holder() ? *Holder() : fallback).NewWordFromString(value);
  void*& slot = column == 1 ? word1 : word2;
  DisposeWord(slot);
  slot = w;
}

bool TRelationshipEntry::SaveToStream(TQSStream& s) const {
  try {
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    // The leading 84 bytes are five counts (20), eleven floats (44), two type numbers (8) and the
    // reserved bytes (12). The last two integers follow the words, so the 92-byte record cannot be
    // written in one piece. The chain stops at the first failed write.
    return s.WriteBuffer(&data, kStoredRecBytes) && h.WriteWord(s, word1) && h.WriteWord(s, word2) &&
           s.WriteBuffer(&data.extra84, 4) && s.WriteBuffer(&data.extra88, 4);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write a relationship row: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TRelationshipEntry::ReadFromStream(TQSStream& s) {
  try {
    // Disposes of words left from earlier use; the reads below would otherwise overwrite their
    // pointers.
    ZeroTheDataRec();
    const TQSBaseDataClass* list = Parent();
    // A row without a parent list is read as the current version.
    const int32_t version = list ? list->GetVersionNumber() : kRelationshipsListVersion;
    // Entries of older lists have layouts that are not known here.
    if (version < kRelationshipsListVersion) {
      rt::Fail(u"relationship lists older than version 16 cannot be read");
      return false;
    }
    TQSBaseHolder fallback;
    const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
    return s.ReadBuffer(&data, kStoredRecBytes) && h.ReadWord(s, word1) && h.ReadWord(s, word2) &&
           s.ReadBuffer(&data.extra84, 4) && s.ReadBuffer(&data.extra88, 4);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read a relationship row: " + rt::CaughtExceptionText());
    return false;
  }
}

// ---- list ----

TRelationshipsList::TRelationshipsList(TQSBaseHolder* holder, TIndexHandler* handler,
                                       const std::u16string& source_index,
                                       const settings::TRelation_settings32& settings, int32_t signature,
                                       TTextoriumList list_type)
    : TQSBaseLemmaMatchCapableList(holder, &MakeEntryOf<TRelationshipEntry>, signature, list_type,
                                   kRelationshipsGridKind),
      SourceIndexFilename(source_index),
      fSettings(settings),
      TheIndexHandler(handler) {
  // The rows ask the list for this number when they are read, so a new list starts at the layout
  // they can handle.
  SetVersionNumber(kRelationshipsListVersion);
  SetSortSettingsToDefault(true);
}

// Gives null when the entry is missing or of another type, and the callers here test for that.
TRelationshipEntry* TRelationshipsList::Row(int32_t row) const { return dynamic_cast<TRelationshipEntry*>(Get(row)); }

// Returns a copy, so changing it leaves the row as it was. A missing row gives a record of zeros.
TMutualInfo_recFeb2016 TRelationshipsList::MIData(int32_t row) const {
  const TRelationshipEntry* e = Row(row);
  return e ? e->data : TMutualInfo_recFeb2016{};
}

int32_t TRelationshipsList::AddPair(const TMutualInfo_recFeb2016& data, const std::u16string& w1,
                                    const std::u16string& w2) {
  // The unique pointer owns the row until Add takes it, so an exception while the words are made
  // frees the row and what it already holds.
  auto e = std::make_unique<TRelationshipEntry>(this, Holder());
  e->data = data;
  TQSBaseHolder fallback;
  const TQSBaseHolder& h = Holder() ? *Holder() : fallback;
  e->word1 = h.NewWordFromString(w1);
  e->word2 = h.NewWordFromString(w2);
  return Add(std::move(e));
}

// Columns 1 to 14 give the key one below their number, 15 to 18 give their own number, and 19
// gives 14, the category. Column 0 and numbers outside the grid's fixed columns give 0, word 1.
int32_t TRelationshipsList::TrueColumnToMISort(int32_t column) {
  if (column >= 0 && column < 20) return kColumnSort[column];
  return 0;
}

int32_t TRelationshipsList::HeaderColumnToSortNeeded(int32_t, int32_t column) {
  // Keeps the low seven bits, as Set1Sort does; the keys run from 0 to 18 and pass unchanged.
  return TrueColumnToMISort(column) & 0x7F;
}

namespace {

// Counts become floats so that counts and statistics share one comparison. An unknown key gives 0
// for both rows compared, which makes them equal.
float SortField(const TRelationshipEntry& e, int32_t key) {
  const TMutualInfo_recFeb2016& d = e.data;
  switch (key) {
    case RelatSort_by_freq1: return static_cast<float>(d.freq1);
    case RelatSort_by_freq2: return static_cast<float>(d.freq2);
    case RelatSort_by_n_files: return static_cast<float>(d.n_texts);
    case RelatSort_by_gap: return static_cast<float>(d.gap);
    case RelatSort_by_joint: return static_cast<float>(d.joint);
    default: {
      const int st = StatOfSort(key);
      return st >= 0 ? d.stats[st] : 0.0f;
    }
  }
}

}  // namespace

const TSortKeyTable<TRelationshipsList>& TRelationshipsList::SortKeys() {
  using Keys = TSortKeyTable<TRelationshipsList>;
  using L = TRelationshipsList;
  using E = const TQSBaseListObject&;
  using R = TRelationshipEntry;
  // Compares row o with the pivot of level l. The key chooses the word, so one function serves
  // both word keys. With a holder the order is the holder's, which CompleteResort can change
  // through the locale; without one it is plain code unit order.
  static constexpr auto words = [](L& list, E o, size_t l, int32_t key) {
    const bool second = key == RelatSort_by_word2;
    return CompareWithPivotRow(list.pivot_, o, l, [&list, second](const R& e, const R& p) {
      const void* a = second ? e.word2 : e.word1;
      const void* b = second ? p.word2 : p.word1;
      if (list.Holder()) return list.Holder()->CompareWords(a, b);
      return e.Word(second ? 2 : 1).compare(p.Word(second ? 2 : 1));
    });
  };
  // One function for the numeric keys: SortField picks the same field from the row and from the
  // pivot.
  static constexpr auto field = [](L& list, E o, size_t l, int32_t key) {
    return CompareWithPivotRow(list.pivot_, o, l, [key](const R& e, const R& p) {
      return FloatComparison(SortField(e, key), SortField(p, key));
    });
  };
  // Built at the first call and shared by all relationships lists, which is why the comparisons
  // receive the list as an argument and capture none.
  static const Keys keys{
      Keys::Key(RelatSort_by_word1, words),
      Keys::Key(RelatSort_by_freq1, field),
      Keys::Key(RelatSort_by_word2, words),
      Keys::Key(RelatSort_by_freq2, field),
      Keys::Key(RelatSort_by_n_files, field),
      Keys::Key(RelatSort_by_gap, field),
      Keys::Key(RelatSort_by_joint, field),
      Keys::Key(RelatSort_by_MI_score, field),
      Keys::Key(RelatSort_by_Z_score, field),
      Keys::Key(RelatSort_by_MI3_score, field),
      Keys::Key(RelatSort_by_LogL_score, field),
      Keys::Key(RelatSort_by_T_score, field),
      Keys::Key(RelatSort_by_Dice, field),
      Keys::Key(RelatSort_by_LogRatio, field),
      Keys::Key(RelatSort_by_category,
                [](L& list, E o, size_t l) {
                  // A level whose pivot is not set counts as equal, leaving the decision to the
                  // other levels.
                  const R* p = list.pivot_[l];
                  return p ? list.CompareCategories(o.GetCategory(), p->GetCategory()) : 0;
                }),
      Keys::Key(RelatSort_by_CondProbA, field),
      Keys::Key(RelatSort_by_CondProbB, field),
      Keys::Key(RelatSort_by_DeltaPA, field),
      Keys::Key(RelatSort_by_DEltaPB, field),
  };
  return keys;
}

// Levels run from 0 to 2. The key is cut to seven bits, so 0x87 becomes 7, the MI score. A bad
// level or a key missing from the table changes nothing, and the earlier sort stays in force.
void TRelationshipsList::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= 3) return;
  key &= 0x7F;
  if (!SortKeys().Has(key)) return;
  TQSBaseLemmaMatchCapableList::Set1Sort(level, key);
  // Kept here as well because Find_Word reads the main key to choose which word to search.
  key_[static_cast<size_t>(level)] = key;
  SortKeys().Install(*this, level, key);
}

// The pivot is borrowed, not copied, so the row must stay alive while comparisons use it. A row of
// another type stores null.
void TRelationshipsList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level >= 0 && level < 3) pivot_[static_cast<size_t>(level)] = dynamic_cast<const TRelationshipEntry*>(&pivot);
}

void TRelationshipsList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  SetThreeSorts(RelatSort_by_word1, RelatSort_by_MI_score, RelatSort_by_n_files);
}

// Sets keys and directions for the two lower levels, but leaves the direction of the main level as
// it was. With the defaults, MI score and number of texts both run downwards; a word key there
// would run upwards.
void TRelationshipsList::SetThreeSorts(int32_t main, int32_t second, int32_t third) {
  Set1Sort(0, main);
  Set1Sort(1, second);
  Set1Sort(2, third);
  // Numbers sort from the largest down under the main sort.
  SetSortAscending(1, second == RelatSort_by_word1 || second == RelatSort_by_word2);
  SetSortAscending(2, third == RelatSort_by_word1 || third == RelatSort_by_word2);
}

void TRelationshipsList::CompleteResort(uint32_t lcid, int32_t column) {
  // The locale has to be set before the sort, because the word comparison goes through the holder.
  if (Holder()) Holder()->SetLCID(lcid);
  if (Count() > kRowsForSortMessage) {
    // The language of the text settings: the holder's, else the shared ones.
    settings::TTextsett_rec32 shared{};
    const settings::TTextsett_rec32* ts = nullptr;
    if (const auto* h = dynamic_cast<const TTextoriumholder*>(Holder())) {
      ts = &h->TextSettings();
    } else {
      GetTextSettings(&shared);
      ts = &shared;
    }
    const auto& name = ts->lang.language_name;
    // The name is a fixed-size array. The search for its terminator ends at the array's end, so a
    // name that fills it completely is taken whole.
    const std::u16string language(name, std::find(std::begin(name), std::end(name), u'\0'));
    LibraryProgress().ProgressLongMessage(u"sort (" + language + u")");
  }
  // The bounds are inclusive row numbers; an empty list passes 0 and -1.
  DoASort(column, 0, Count() - 1);
  LibraryProgress().ClearBarsOnly();
}

// Searches row by row and returns the first exact match in the present order, or -1. It looks at
// word 2 when that is the main sort key and at word 1 otherwise, so the result depends on the last
// Set1Sort for level 0.
int32_t TRelationshipsList::Find_Word(const std::u16string& word) {
  const bool second = key_[0] == RelatSort_by_word2;
  for (int32_t i = 0; i < Count(); ++i) {
    const TRelationshipEntry* e = Row(i);
    if (e && e->Word(second ? 2 : 1) == word) return i;
  }
  return -1;
}

TNumberDisplayAndSinglesRec TRelationshipsList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r;
  const TRelationshipEntry* e = Row(row);
  if (!e) {
    // A missing row is marked as having no number, which keeps it distinct from a real zero.
    r.value = kNoNumber;
    return r;
  }
  const TMutualInfo_recFeb2016& d = e->data;
  switch (column) {
    // Row numbers are shown from 1, so row 0 displays 1.
    case 0: r.value = static_cast<float>(row + 1); break;
    case 2: r.value = static_cast<float>(d.freq1); break;
    case 4: r.value = static_cast<float>(d.freq2); break;
    case 5: r.value = static_cast<float>(d.n_texts); break;
    case 6: r.value = static_cast<float>(d.gap); break;
    case 7: r.value = static_cast<float>(d.joint); break;
    default: {
      const int st = StatOfColumn(column);
      if (st >= 0) {
        r.value = d.stats[st];
      } else if (column > 19) {
        // Columns past the fixed ones are numbered from 1 for the parsed values: column 20 asks
        // for value 1.
        return GetParsedValue(column - 19, row);
      } else {
        r.value = kNoNumber;
      }
    }
  }
  return r;
}

std::u16string TRelationshipsList::StatusText(int32_t row) const {
  const TRelationshipEntry* e = Row(row);
  if (!e) return {};
  const TMutualInfo_recFeb2016& d = e->data;
  auto n = [](int32_t v) { return rt::Utf8ToUtf16(std::to_string(v)); };
  // For counts 10 and 7, joint 4 and 3 texts the result reads: tea (10), cup, (7), joint = 4. (3
  // texts)
  return e->Word(1) + u" (" + n(d.freq1) + u"), " + e->Word(2) + u", (" + n(d.freq2) + u"), joint = " + n(d.joint) +
         u". (" + n(d.n_texts) + u" texts)";
}

bool TRelationshipsList::GetStatusbarDataAsString(int32_t column, int32_t row) {
  status_text = StatusText(row);
  return true;
}

std::vector<std::u16string> TRelationshipsList::SettingsLines() const {
  const auto& s = fSettings;
  // Whole numbers are shown without decimals, others with three.
  auto n = [](double v, bool whole) { return FormattedWithDecimals(v, whole ? 0 : 3); };
  auto yn = [](bool v) { return std::u16string(v ? u"true" : u"false"); };
  std::vector<std::u16string> out;
  out.push_back(u"numbers removed: " + yn(s.numbers_removed));
  out.push_back(u"minimum frequency: " + n(s.min_joint_freq, true));
  out.push_back(u"minimum texts: " + n(s.min_texts, true));
  out.push_back(u"maximum working percent: " + n(s.max_working_percentage, false));
  if (s.omit_same_type) out.push_back(u"omit if word 1 = word 2");
  out.push_back(s.left_and_right ? u"to left and right" : u"only to the right");
  out.push_back(u"numbers included: " + yn(!s.numbers_removed));
  if (s.both_ways) out.push_back(u"show pairs both ways");
  // The count comes from the list and not from its settings, and is shown for stop-list modes 1 to
  // 3.
  if (s.stop_list_mode >= 1 && s.stop_list_mode <= 3)
    out.push_back(u"stop-list tokens removed: " + n(stoplist_omissions, true));
  static const char16_t* const kStopAt[7] = {u"no limits", u"stop at punctuation", u"stop at sentence break",
                                             u"stop at paragraph break", u"stop at heading break",
                                             u"stop at section break", u"stop at end of text"};
  // A value of 7 or more has no text in the table and is shown as "no limits".
  out.push_back(std::u16string(u"stop at: ") + kStopAt[s.stop_at < 7 ? s.stop_at : 0]);
  for (uint8_t st = 0; st < kRelationshipStatsCount; ++st)
    out.push_back(u"minimum " + RelationshipAsString(st) + u" strength: " + n(s.min_statistic[st], false));
  return out;
}

bool TRelationshipsList::SaveToStream(TQSStream& s) {
  try {
    // Raised before anything is written, because rows are written in the current layout and the
    // version must agree with it.
    if (GetVersionNumber() < kRelationshipsListVersion) SetVersionNumber(kRelationshipsListVersion);
    const uint32_t magic = kRelationshipsStreamMagic;
    return s.WriteBuffer(&magic, 4) && WriteAString(s, SourceIndexFilename) &&
           TQSBaseLemmaMatchCapableList::SaveToStream(s);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the relationships list: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TRelationshipsList::ReadFromStream(TQSStream& s) {
  try {
    // Remembered because the first four bytes may already belong to the name, in which case
    // reading starts again from here.
    const int64_t start = s.Position();
    uint8_t b[4];
    if (!s.ReadBuffer(b, 4)) {
      rt::Fail(u"MutualInfoList.readfromstream: the stream ends early");
      return false;
    }
    std::u16string name;
    bool ok;
    if ((b[2] == ':' || b[2] == '\\') && b[3] == '\\') {
      std::string old;
      ok = s.Seek(start) && ReadShortAnsiString(s, old);
      // Each byte becomes one character of the same value. The step through unsigned char prevents
      // sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
      if (ok)
        for (char c : old) name += static_cast<char16_t>(static_cast<unsigned char>(c));
    } else if (b[2] == 0 && b[3] == 0) {
      ok = s.Seek(start) && ReadAString(s, name);
    } else {
      uint32_t magic = 0;
      // Copied in the machine's byte order, as the writer stores it. On a little-endian machine
      // bytes 2 and 3 are 0xCD and 0xAB, so neither older form can be mistaken for it.
      std::memcpy(&magic, b, 4);
      if (magic != kRelationshipsStreamMagic) {
        rt::Fail(u"MutualInfoList.readfromstream: not a relationships list");
        return false;
      }
      ok = ReadAString(s, name);
    }
    if (!ok) {
      rt::Fail(u"MutualInfoList.readfromstream: the source index name is damaged");
      return false;
    }
    // Assigned once the whole name has been read, so a damaged name leaves the old one in place.
    SourceIndexFilename = name;
    if (!TQSBaseLemmaMatchCapableList::ReadFromStream(s)) {
      // Rows read before the damage are dropped, so a failed read leaves no partial list.
      ClearButNotGridHeadings();
      rt::FailUnlessSaid(u"MutualInfoList.readfromstream: damaged rows");
      return false;
    }
    return true;
  } catch (const std::exception&) {
    ClearButNotGridHeadings();
    rt::Fail(u"MutualInfoList.readfromstream: damaged list");
    return false;
  }
}

}  // namespace qs
