// The views of the keyword database: the associates list of one word, the
// follow-up words of the word shown, their coverage of each text, text
// centrality and the plain-text export. See KWDatabase.h.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "engine/MathsRoutines.h"
#include "engine/SortKeyTable.h"
#include "engine/ExportText.h"
#include "indexes/MovingWindow.h"
#include "keywords/KWDatabase.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"
#include "results/StandardHeadings.h"
#include "results/Textoriumholder.h"
#include "results/WorkbookExport.h"
#include "setstore7.h"

namespace qs {

namespace {

// Widens byte by byte, which suits the digits and minus sign Int passes in.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string Int(int64_t v) { return Ascii(std::to_string(v)); }

std::u16string Fixed(double v, int decimals) { return FormattedWithDecimals(v, decimals); }

uint32_t LcidOf(const TQSBaseHolder* h) { return h ? h->LCID() : 0; }

// Adds item to text, with sep between items.
void AddWithSeparator(std::u16string& text, const std::u16string& item, const std::u16string& sep) {
  // The separator goes in only before a later item, so the text neither starts nor ends with one.
  if (!text.empty()) text += sep;
  text += item;
}

// Texts of the views.
constexpr char16_t kAssociatesOfS[] = u"associates of %s";
constexpr char16_t kRow[] = u"row";
constexpr char16_t kKWDB[] = u"KWDB";
constexpr char16_t kStrength[] = u"strength";
constexpr char16_t kFrequency[] = u"frequency";
constexpr char16_t kTexts[] = u"texts";
constexpr char16_t kTextX[] = u"text";
constexpr char16_t kKeyWordDatabase[] = u"Key word database";
constexpr char16_t kWords[] = u"words";
constexpr char16_t kWord[] = u"word";
constexpr char16_t kTextFile[] = u"text file";
constexpr char16_t kTokens[] = u"tokens";
// The mean must be above this value; a mean of exactly 10 is not listed.
constexpr float kCentralityListed = 10.0f;

}  // namespace

// ---- associates entries ------------------------------------------------------------------------

float TKWDBAssociateEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  auto* l = dynamic_cast<TKWDBAssociateList*>(Parent());
  // NumericalData takes the column first and the row second, the reverse of this method. An entry
  // whose parent is not an associates list gives 0.
  return l ? l->NumericalData(column, row).value : 0;
}

std::u16string TKWDBAssociateEntry::GetAWordAsString(int32_t row, int32_t column) const {
  // Only the returned text is upper-cased, by the holder's locale; the stored word keeps its case.
  if (column == 1) return rt::UpperCased(LcidOf(Holder()), MainWordOnly());
  if (column == 5) return GetCategory();
  return TQSBaseListObject::GetAWordAsString(row, column);
}

void TKWDBAssociateEntry::SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) {
  if (column == 1) {
    // An associate holds only a word number, so this changes the shared database word. The new
    // text shows in the database row and in each associate with the same number.
    if (TKWDBList* db = Database()) db->BaseWords.Set(data.parent_base_word_entry_number, value);
  } else if (column == 5) {
    SetCategoryString(value);
  }
}

// ---- associates list ---------------------------------------------------------------------------

TKWDBAssociate_rec TKWDBAssociateList::AssociateData(int32_t ARow) const {
  const TKWDBAssociateEntry* e = Row(ARow);
  return e ? e->data : TKWDBAssociate_rec{};
}

std::vector<int32_t> TKWDBAssociateList::RelevantFilenumbers(int32_t ARow) const {
  const TKWDBAssociateEntry* e = Row(ARow);
  return e ? e->data.linked_file_numbers : std::vector<int32_t>{};
}

std::u16string TKWDBAssociateList::GetParentPromptWD() const {
  // The word number comes from the copy that FillAListOfAssociatesOf_KKWDnumber stores. Before a
  // first fill it is -1 and the result is empty.
  return fpatraoList ? fpatraoList->BaseWord(Base_KWDB_entry_rec.base_word_entry_number) : std::u16string();
}

// Compares word numbers, not row numbers; the row returned holds only until the list is sorted or
// filled again.
int32_t TKWDBAssociateList::RowOfAssociate(int32_t word_number) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TKWDBAssociateEntry* e = Row(i);
    if (e && e->data.parent_base_word_entry_number == word_number) return i;
  }
  return -1;
}

float TKWDBAssociateList::StrengthOfAssociate(int32_t word_number) const {
  const int32_t r = RowOfAssociate(word_number);
  return r < 0 ? -1.0f : Row(r)->data.association_strength;
}

TGridHeaderList TKWDBAssociateList::CopyOfBaseHeadings() const { return StandardGridHeadings(lt_associates); }

TGrid_data_rec TKWDBAssociateList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  FinishKWDBNumericCell(c);
  return c;
}

TNumberDisplayAndSinglesRec TKWDBAssociateList::NumericalData(int32_t ACol, int32_t ARow) {
  TNumberDisplayAndSinglesRec r;
  r.value = kNoNumber;
  const TKWDBAssociateEntry* e = Row(ARow);
  if (!e) return r;
  switch (ACol) {
    case 0: r.value = static_cast<float>(ARow) + 1; break;
    case 1:
    case 5: r.value = 1; break;
    case 2: r.value = e->data.association_strength; break;
    case 3: r.value = static_cast<float>(e->data.n_text_files); break;
    case 4: {
      const uint8_t nd = GetDisplayWordsPerMillion();
      // The total is the number of texts of the word whose associates are shown, not of the whole
      // database: 3 shared texts out of its 12 are 25 percent.
      const int32_t total = Base_KWDB_entry_rec.n_files;
      r.number_type = nd;
      r.count = static_cast<float>(e->data.n_text_files);
      r.total = total;
      r.value = AsPercentOrPPMOfTotal(static_cast<float>(e->data.n_text_files), total, nd);
      r.number_label = kTexts;
      break;
    }
    default: {
      const int32_t standard = OfficialStandardNOfHeaders(lt_associates);
      // The parsed columns start after the standard headings, so the standard count is taken off
      // to number them from 0.
      if (ACol >= standard) return GetParsedValue(ACol - standard, ARow);
      break;
    }
  }
  return r;
}

void TKWDBAssociateList::CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) {
  // Column 4 is the share of texts, the one heading here that must name the display unit.
  if (kind == 4)
    heading = HeadingWithNumberType(heading, GetDisplayWordsPerMillion());
  else
    heading = cell.text;
}

const TSortKeyTable<TKWDBAssociateList>& TKWDBAssociateList::SortKeys() {
  using Keys = TSortKeyTable<TKWDBAssociateList>;
  using L = TKWDBAssociateList;
  using E = const TQSBaseListObject&;
  static constexpr auto as = [](E e) -> const TKWDBAssociate_rec& {
    return static_cast<const TKWDBAssociateEntry&>(e).data;
  };
  // Serves keys 2 and 3 alike, both of which order by the number of shared texts.
  static const auto texts = [](L& list, E e, size_t l) {
    const TKWDBAssociateEntry* b = list.base_[l].pivot;
    return b ? list.IntegerComparison(as(e).n_text_files, b->data.n_text_files) : 0;
  };
  static const Keys keys{
      {Keys::Key(0, [](L& list, E e, size_t l) { return KWDBWordComparison(list, e, list.base_[l].pivot); }),
      Keys::Key(1,
                [](L& list, E e, size_t l) {
                  const TKWDBAssociateEntry* b = list.base_[l].pivot;
                  return b ? list.FloatComparison(as(e).association_strength, b->data.association_strength) : 0;
                }),
      Keys::Key(2, texts),
      Keys::Key(3, texts),
      Keys::Key(4, [](L& list, E e, size_t) { return list.SortOnCategory(e); }),
      Keys::Key(
          5,
          [](L& list, E e, size_t l) {
            return list.BaseStringComparison(ReversedWord(e.MainWordOnly()), list.base_[l].reversed);
          },
          [](L& list, E p, size_t l) { list.base_[l].reversed = ReversedWord(p.MainWordOnly()); })},
      {.unknown = Keys::TUnknownKey::kCleared, .every_pivot = [](L& list, E p, size_t l, int32_t) {
         // A pivot of another type becomes null, and the comparisons that read it then return 0
         // instead of using it.
         list.base_[l].pivot = dynamic_cast<const TKWDBAssociateEntry*>(&p);
       }}};
  return keys;
}

void TKWDBAssociateList::Set1Sort(int32_t level, int32_t key) {
  SortKeys().SetLevel<TQSBaseLemmaMatchCapableList>(*this, level, key);
}

void TKWDBAssociateList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  SortKeys().NoteLevelPivot(*this, pivot, level);
}

int32_t TKWDBAssociateList::HeaderColumnToSortNeeded(int32_t level, int32_t column) {
  if (IsASetColumnColumn(column)) return 4;
  switch (column) {
    case 1: return word_sort_style == 1 ? 5 : 0;
    case 2: return 1;
    case 3:
    case 4: return 2;
    // Columns 3 and 4 use one key, since the share divides the shared texts by one total for the
    // whole list.
    default: return TQSBaseLemmaMatchCapableList::HeaderColumnToSortNeeded(level, column);
  }
}

int32_t TKWDBAssociateList::Find_Word(const std::u16string& w) {
  const TQSBaseHolder* h = Holder();
  // A plain scan, independent of the sort order; the first word equal under the holder's collation
  // wins.
  for (int32_t i = 0; i < Count(); ++i) {
    const TKWDBAssociateEntry* e = Row(i);
    if (!e) continue;
    const std::u16string x = e->MainWordOnly();
    if ((h ? h->CompareStrings(x, w, false) : x.compare(w)) == 0) return i;
  }
  return -1;
}

TWordFreqAndSourceNum TKWDBAssociateList::GetNextCloudDatum() {
  TWordFreqAndSourceNum d;
  const int32_t c = cloud_cursor++;
  if (const TKWDBAssociateEntry* e = Row(c)) {
    d.word = e->MainWordOnly();
    // The weight is the number of shared texts, whereas the database's own cloud uses the overall
    // token frequency.
    d.freq = e->data.n_text_files;
    d.source_num = c + 1;
  }
  return d;
}

TSelectedStatsFilenames TKWDBAssociateList::SelectedStatsFilenames(int32_t OfADataRow) const {
  TSelectedStatsFilenames r;
  const TQSStatsList* stats = fpatraoList ? fpatraoList->StatsFileList() : nullptr;
  if (!stats) return r;
  auto addRow = [&](const TKWDBAssociateEntry& e) {
    const auto& texts = e.data.linked_file_numbers;
    for (size_t i = 0; i < texts.size(); ++i) {
      const int32_t t = texts[i];
      if (t < 1 || t > stats->Count()) continue;
      const std::u16string name = stats->EntryFullFilename(t - 1);
      if (name.empty()) continue;
      // The first number is the position in the row's text list, counted before skipping. Texts 4,
      // 0, 9 give items 1 (4) and 3 (9). Numbering starts again with each row, and names may
      // repeat across rows.
      r.names.push_back(Int(static_cast<int64_t>(i) + 1) + u" (" + GroupedDigits(t) + u") " + name);
      r.added = true;
    }
  };
  if (OfADataRow < 0) {
    for (int32_t i = 0; i < Count(); ++i)
      if (const TKWDBAssociateEntry* e = Row(i)) addRow(*e);
  } else if (const TKWDBAssociateEntry* e = Row(OfADataRow)) {
    addRow(*e);
  }
  return r;
}

// ---- filling the associates list ---------------------------------------------------------------

int32_t TKWDBList::FillAListOfAssociatesOf_KKWDnumber(TKWDBAssociateList& aList, int32_t n) {
  const TKWDBEntry* row = Row(n);
  // Checked before the clearing, so a wrong row number leaves aList as it was.
  if (!row) return -1;
  // Empties the target before the row's associates are read, so aList must not be the row's own
  // associates list.
  aList.ClearButNotGridHeadings();
  aList.order_in_ParentList = n;
  // Kept as a copy for later use: its word number gives the prompt word and its text count is the
  // total for the percentage column.
  aList.Base_KWDB_entry_rec = row->data;
  if (row->associates) {
    for (int32_t i = 0; i < row->associates->Count(); ++i) {
      rt::MaybeYield();
      const TKWDBAssociateEntry* a = row->associates->Row(i);
      // Each entry is a new one with copied data and aList as its parent, so the row keeps its own
      // associates. The filter can make aList shorter than the row's associates.
      if (a && a->WorthyOfDisplay()) aList.Add(std::make_unique<TKWDBAssociateEntry>(&aList, a->data));
    }
  }
  return aList.Count();
}

int32_t TKWDBList::FillAListOfAssociatesOf_KKWDnumber(int32_t n) {
  return fShowingAssociatesList ? FillAListOfAssociatesOf_KKWDnumber(*fShowingAssociatesList, n) : -1;
}

// Row numbers are positions, so a result is no longer valid after a sort. The scan runs through
// all rows when the word has none.
int32_t TKWDBList::RowOfWordNumber(int32_t word_number) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TKWDBEntry* e = Row(i);
    if (e && e->data.base_word_entry_number == word_number) return i;
  }
  return -1;
}

// ---- follow-up words ---------------------------------------------------------------------------

std::u16string TKWDBList::GenerateAssocFollowupWords(TWord_string_numsList& wd_string_nums) {
  // The showing list must have been filled from this database first, and the database not
  // re-sorted since, because order_in_ParentList is a row position.
  TKWDBAssociateList* showing = fShowingAssociatesList.get();
  if (!showing || showing->Count() == 0) return {};
  struct BusyGuard {
    // Set for the whole computation; the destructor clears it on each way out, including the early
    // return below.
    BusyGuard() { GlobalBusyDontShowData() = true; }
    ~BusyGuard() { GlobalBusyDontShowData() = false; }
  } busy;
  const TKWDBEntry* shown = Row(showing->order_in_ParentList);
  if (!shown) return {};
  const float m = fSettings.min_association_strength;
  std::u16string result = BaseWord(shown->data.base_word_entry_number);
  struct Item {
    int32_t word;
    float strength;
  };
  // First order: the associates shown.
  std::vector<Item> a1;
  // Holds the same words as a1, for the quick look-ups in the second step.
  std::unordered_set<int32_t> inA1;
  for (int32_t i = 0; i < showing->Count(); ++i) {
    rt::MaybeYield();
    // A stop ends the gathering only; the records are still built from the words found so far.
    if (rt::StopState() != 0) break;
    const TKWDBAssociateEntry* e = showing->Row(i);
    // The strength is tested again here because the settings can be replaced after the list was
    // filled.
    if (e && e->data.association_strength >= m) {
      a1.push_back({e->data.parent_base_word_entry_number, e->data.association_strength});
      inA1.insert(e->data.parent_base_word_entry_number);
    }
  }
  // Second order: associates of a first-order word whose own associates
  // overlap the first order enough, and that are close enough to P.
  std::vector<Item> a2;
  std::unordered_set<int32_t> inA2;
  {
    // A separate list, since filling the showing list would overwrite the associates still being
    // read.
    TKWDBAssociateList scratch(Holder(), this);
    for (size_t k = 0; k < a1.size(); ++k) {
      if (rt::StopState() != 0) continue;
      ProgressThisPercent(static_cast<int32_t>(k * 100 / a1.size()));
      rt::MaybeYield();
      const int32_t r = RowOfWordNumber(a1[k].word);
      if (r < 0) continue;
      const int32_t n = FillAListOfAssociatesOf_KKWDnumber(scratch, r);
      // Also keeps the division below from a zero count.
      if (n <= 0) continue;
      int32_t o = 0;
      for (int32_t i = 0; i < n; ++i)
        if (const TKWDBAssociateEntry* b = scratch.Row(i); b && inA1.count(b->data.parent_base_word_entry_number)) ++o;
      // The overlap is the part of this word's associates that are first-order words too. With 4
      // of 10 it is 40 percent, and a minimum of 50 passes the word over.
      if (static_cast<float>(o) * 100.0f / static_cast<float>(n) < static_cast<float>(fSettings.min_clump_match_percent))
        continue;
      for (int32_t i = 0; i < n; ++i) {
        const TKWDBAssociateEntry* b = scratch.Row(i);
        if (!b || b->data.association_strength < m) continue;
        const int32_t w = b->data.parent_base_word_entry_number;
        // Each word enters once: a first-order word is never repeated, and a second-order word
        // keeps the strength from the first word that brought it in.
        if (inA1.count(w) || inA2.count(w)) continue;
        // The word must also be tied to the shown word with at least half the minimum strength.
        // The row test is needed besides, because the -1 returned for no associate would pass with
        // a minimum of -2 or less.
        if (showing->RowOfAssociate(w) < 0 || showing->StrengthOfAssociate(w) < m / 2) continue;
        // The strength kept is the one to the first-order word, not to the shown word.
        a2.push_back({w, b->data.association_strength});
        inA2.insert(w);
      }
    }
  }
  // Records are added to those already there, and the sort and the cut below then cover them all.
  // The caller must empty the list to get this word's records alone.
  std::vector<T5_longint_rec>& recs = wd_string_nums.items;
  const size_t total = a1.size() + a2.size();
  size_t done = 0;
  for (const std::vector<Item>* part : {&a1, &a2}) {
    for (const Item& it : *part) {
      // The strength is stored as thousandths: 3.1416 becomes 3142. The frequency, texts and row
      // are placeholders until the last loop.
      recs.push_back({static_cast<int32_t>(std::lround(static_cast<double>(it.strength) * 1000.0)), it.word, 0, 0, -1});
      ProgressThisPercent(static_cast<int32_t>(++done * 100 / std::max<size_t>(1, total)));
    }
  }
  // Largest scores first; equal scores keep their order.
  std::stable_sort(recs.begin(), recs.end(), [](const T5_longint_rec& x, const T5_longint_rec& y) { return x[0] > y[0]; });
  const int32_t K = fSettings.max_followups;
  // A negative maximum means no limit, and 0 removes every record.
  if (K >= 0 && recs.size() > static_cast<size_t>(K)) recs.resize(static_cast<size_t>(K));
  // Done after the cut, so the row search runs only for the records kept.
  for (T5_longint_rec& rec : recs) {
    rec[4] = RowOfWordNumber(rec[1]);
    if (const TKWDBEntry* e = Row(rec[4])) {
      rec[3] = e->data.n_files;
      rec[2] = e->data.overall_tokenfreq;
    } else {
      rec[2] = kNoFollowUpRow;
      rec[3] = 0;
    }
  }
  return result;
}

int32_t TWord_string_numsList::CopiedToStringlist(const std::u16string& PromptWd, std::vector<std::u16string>* aList,
                                                  const TKWDBBaseWords* BaseWords) const {
  if (!aList || !BaseWords) return 0;
  const std::u16string lead = u"\t//\t";
  aList->push_back(lead + TitleCase(FormatOne(kAssociatesOfS, rt::UpperCased(0, PromptWd))));
  const std::u16string kwdb = std::u16string(u" (") + kKWDB + u")";
  aList->push_back(lead + TitleCase(std::u16string(kRow) + kwdb) + u"\t" + TitleCase(kStrength) + u"\t" +
                   TitleCase(std::u16string(kFrequency) + kwdb) + u"\t" + TitleCase(std::u16string(kTexts) + kwdb));
  for (const T5_longint_rec& r : items) {
    // A record without a valid word number adds neither of its two lines.
    if (!BaseWords->Valid(r[1])) continue;
    aList->push_back(BaseWords->Get(r[1]) + u"=");
    // The row is written as stored, counted from 0 and -1 for none. The strength goes back from
    // thousandths, so 3142 reads 3.14.
    aList->push_back(u"\t\t//\t" + Int(r[4]) + u"\t" + Fixed(r[0] / 1000.0, 2) + u"\t" + Int(r[2]) + u"\t" + Int(r[3]));
  }
  // Counts the whole list, including lines it held before the call.
  return static_cast<int32_t>(aList->size());
}

void TKWDBList::ComputeFilenumbersOfAssocClump(const TWord_string_numsList& wd_string_nums,
                                               std::vector<T3LongintAndSingleRec>& file_info_1Based) {
  const int32_t T = fStatsFileList ? fStatsFileList->Count() : 0;
  // The vector may already hold records; the new ones start here and the earlier ones are not
  // touched.
  const size_t first = file_info_1Based.size();
  for (int32_t t = 1; t <= T; ++t) {
    rt::MaybeYield();
    ProgressThisPercent(t * 100 / T);
    if (rt::StopState() != 0) break;
    file_info_1Based.push_back({t, -999, 0, 0.0f});
  }
  // Smaller than the number of texts after a stop, so the steps below go by this count and not by
  // T.
  const size_t made = file_info_1Based.size() - first;
  for (const T5_longint_rec& rec : wd_string_nums.items) {
    rt::MaybeYield();
    // A follow-up word without a database row has no texts.
    const TKWDBEntry* e = Row(rec[4]);
    if (!e) continue;
    const auto& texts = e->data.KWDB_file_numbers_1Based;
    const auto& freqs = e->data.KW_freqs_0Based;
    for (size_t k = 0; k < texts.size(); ++k) {
      rt::MaybeYield();
      const int32_t t = texts[k];
      if (t < 1 || static_cast<size_t>(t) > made) continue;
      // Text 1 has the first new record, hence the minus one.
      T3LongintAndSingleRec& f = file_info_1Based[first + static_cast<size_t>(t) - 1];
      // The -999 must go before the first addition. Follow-up words key in 5 and 3 texts, both
      // found in this text, give 8.
      if (f.n < 0) f.n = 0;
      f.n += e->data.n_files;
      // Frequencies run parallel to the texts but can be fewer, as rows from streams before
      // version 12 carry none; a missing one counts as 0.
      f.tokens += k < freqs.size() ? freqs[k] : 0;
    }
  }
  for (size_t i = made; i > 0; --i) {
    rt::MaybeYield();
    ProgressThisPercent(static_cast<int32_t>(i * 100 / made));
    T3LongintAndSingleRec& f = file_info_1Based[first + i - 1];
    // i is the 1-based text number, so its statistics row is i - 1. The list exists here, since
    // without it no record is made.
    const int32_t X = fStatsFileList->EntryTokensUsed(static_cast<int32_t>(i) - 1);
    // 30 follow-up tokens in a text of 1,500 tokens give 2 percent.
    f.percent = IntegerAsPercent(false, f.tokens, X, kTokens).value;
  }
}

// ---- text centrality ---------------------------------------------------------------------------

void TKWDBList::GenerateTextCentralityScores(std::vector<TTextFileCentralityRec>& recs) {
  recs.clear();
  if (!fStatsFileList) return;
  // Earlier scores go first; otherwise a text that no longer has a qualifying word would keep its
  // old one.
  fStatsFileList->ClearCentralityScores();
  const int32_t T = fStatsFileList->Count();
  recs.resize(static_cast<size_t>(T));
  // Record i belongs to statistics row i, and TextCentralityScoresAsStringlist relies on this when
  // it picks the words.
  for (int32_t i = 0; i < T; ++i) recs[static_cast<size_t>(i)].file_number_0based = i;
  const int32_t k = fSettings.min_associate_texts;
  for (int32_t r = 0; r < Count(); ++r) {
    rt::MaybeYield();
    const TKWDBEntry* e = Row(r);
    // The word must be key in more texts than the minimum: with a minimum of 3 it needs 4.
    if (!e || e->data.n_files <= k) continue;
    for (int32_t t : e->data.KWDB_file_numbers_1Based) {
      if (t < 1 || t > T) continue;
      TTextFileCentralityRec& c = recs[static_cast<size_t>(t) - 1];
      c.KW_Numbers.push_back(e->data.base_word_entry_number);
      // The importance is the word's frequency over all its texts, not in this one. A text with
      // words of 12, 8 and 16 gets a mean of 12.
      c.KWDB_importance.push_back(static_cast<float>(e->data.overall_tokenfreq));
    }
  }
  for (TTextFileCentralityRec& c : recs) {
    rt::MaybeYield();
    // A text without qualifying words gets no mean and stays cleared in the statistics list.
    if (c.KWDB_importance.empty()) continue;
    const std::pair<float, float> ms = MeanAndSD(c.KWDB_importance);
    c.score = TCentralityPair{ms.first, ms.second};
    fStatsFileList->SetCentrality(c.file_number_0based, c.score);
  }
}

TStringListWithStringAndMeanAndSD_rec TKWDBList::TextCentralityScoresAsStringlist(
    const std::vector<TTextFileCentralityRec>& recs) const {
  TStringListWithStringAndMeanAndSD_rec out;
  if (!fStatsFileList) return out;
  for (int32_t i = 0; i < fStatsFileList->Count(); ++i) {
    // Read from the statistics list, so GenerateTextCentralityScores must have run before; recs
    // supplies only the words.
    const TCentralityPair c = fStatsFileList->GetCentrality(i);
    // Written as a negated test so that a mean that is not a number is left out too.
    if (!(c.mean > kCentralityListed)) continue;
    TStringWithMeanAndSD line{fStatsFileList->EntryFullFilename(i), c.mean, c.sd, {}};
    // With fewer records than texts, the later texts are still listed but without words.
    if (static_cast<size_t>(i) < recs.size())
      for (int32_t w : recs[static_cast<size_t>(i)].KW_Numbers) AddWithSeparator(line.words, BaseWord(w), u",");
    out.push_back(std::move(line));
  }
  // Texts with equal means keep the order of the statistics list.
  std::stable_sort(out.begin(), out.end(),
                   [](const TStringWithMeanAndSD& a, const TStringWithMeanAndSD& b) { return a.mean > b.mean; });
  return out;
}

// ---- plain-text export -------------------------------------------------------------------------

bool TKWDBList::ExportAsText(const std::u16string& fname) {
  GetSettingsFromTEXTBUF();
  ProgressThisPercent(0);
  // Sorts the database itself, not a copy, and the order stays after the export. Both word
  // sections below then follow the same alphabetical order.
  DoAlphabeticalAscendingSort();
  std::vector<std::u16string> lines;
  const std::u16string nWords = GroupedDigits(Count()) + u" " + kWords;
  lines.push_back(TitleCase(kTexts));
  const int32_t T = fStatsFileList ? fStatsFileList->Count() : 0;
  for (int32_t q = 0; q < T; ++q)
    lines.push_back(u"\t" + TitleCase(kTextX) + u" (" + Int(q + 1) + u") " + fStatsFileList->EntryFullFilename(q));
  lines.push_back(u"");
  lines.push_back(kKeyWordDatabase);
  lines.push_back(nWords);
  for (int32_t i = 0; i < Count(); ++i)
    lines.push_back(u"\t" + TitleCase(kWord) + u" " + Int(i + 1) + u": " + WordOfRow(i));
  lines.push_back(u"");
  lines.push_back(nWords + u": " + kTextFile + u" (" + kFrequency + u")");
  for (int32_t r = 0; r < Count(); ++r) {
    // Only a stop state above 1 ends the loop, and the file is still written with the rows
    // gathered so far.
    if (rt::StopState() > 1) break;
    rt::MaybeYield();
    ProgressThisPercent(r * 100 / Count());
    const TKWDBEntry* e = Row(r);
    if (!e) continue;
    const std::u16string w = BaseWord(e->data.base_word_entry_number);
    // The word is reported for rows 0, 256, 512 and so on, to keep messages few.
    if (r % 256 == 0) ProgressShortMessage(w);
    lines.push_back(w);
    std::u16string pairs;
    const auto& texts = e->data.KWDB_file_numbers_1Based;
    const auto& freqs = e->data.KW_freqs_0Based;
    for (size_t k = 0; k < texts.size(); ++k)
      AddWithSeparator(pairs, Int(texts[k]) + u" (" + Int(k < freqs.size() ? freqs[k] : 0) + u")", u"\t");
    lines.push_back(u"\t" + pairs);
  }
  // The byte-order mark for little-endian UTF-16; the bytes below must follow the same order.
  std::string bytes = "\xFF\xFE";
  for (const std::u16string& line : lines) {
    for (char16_t u : line) {
      // Low byte first, whatever the machine's own order: U+00B7 is written as B7 00.
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    // The length is given because the text contains zero bytes; without it the append would end
    // after the first one.
    bytes.append("\r\0\n\0", 4);
  }
  std::unique_ptr<rt::SafeFile> file = rt::SafeFile::Create(rt::Utf16ToUtf8(fname));
  // Each step runs only if the one before succeeded, so a failed write is not committed and the
  // result is false.
  return file && file->Write(bytes) && file->Commit();
}

}  // namespace qs
