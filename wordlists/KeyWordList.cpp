// The key-word list's rows, columns, grid cells, totals and stream; see
// KeyWordList.h.
#include "wordlists/KeyWordList.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/WordListCells.h"
#include "wordlists/WordListStatsAccess.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {

// Byte of the word-list index settings that asks for the running words used
// in the list (recomputed) instead of the running words of the texts.
constexpr size_t kIndexSettingsRecomputeTokensByte = 3037;

using wlcells::NoNumber;
using wlcells::Plain;
using wlcells::Share;

}  // namespace

// The base is given lt_keywords whatever ListType says. A null entry class falls back to
// TKeyWordEntry; rows of an unrelated class would count as missing, because KeyWordRow casts
// dynamically.
TKeyWordList::TKeyWordList(TQSBaseHolder* APatrao, TEntryClass TheEntriesClass, int32_t signature,
                           TTextoriumList ListType)
    : TQSBaseLemmaMatchCapableList(APatrao, TheEntriesClass ? TheEntriesClass : &MakeEntryOf<TKeyWordEntry>,
                                   signature, lt_keywords, kKeyWordGridKind),
      fKWStats(std::make_unique<TQSStatsList>(APatrao)) {
  SetSortSettingsToDefault(true);
}

TKeyWordList::~TKeyWordList() { fKWStats.reset(); }

// ---- rows ---------------------------------------------------------------------------------

TKeyWordEntry* TKeyWordList::KeyWordRow(int32_t row) const { return dynamic_cast<TKeyWordEntry*>(Get(row)); }

TKeyword_entry_rec TKeyWordList::KeywordData(int32_t ARow) const {
  const TKeyWordEntry* e = KeyWordRow(ARow);
  return e ? e->data : TKeyword_entry_rec{};
}

std::u16string TKeyWordList::KeyWordAsString(int32_t ARow) const {
  const TQSBaseListObject* e = Get(ARow);
  return e ? e->MainWordOnly() : std::u16string();
}

std::vector<std::u16string> TKeyWordList::KWSAsStringList() const {
  std::vector<std::u16string> out;
  out.reserve(static_cast<size_t>(Count()));
  for (int32_t r = 0; r < Count(); ++r) out.push_back(KeyWordAsString(r));
  return out;
}

// With MaxWanted at 500 this turns true once the 500th row is in; with 0 it is true even for an
// empty list.
bool TKeyWordList::LimitReached() const { return Count() >= KWSettings.MaxWanted; }

// A holder that offers the word-list link supplies its own statistics, even if that result is
// null; fKWStats serves only when there is no link.
TQSStatsList* TKeyWordList::StatsForTexts() const {
  if (TWordListHolderLink* link = WordListHolderLinkOf(Holder())) return link->StatsListOfHolder();
  return fKWStats.get();
}

bool TKeyWordList::BasedOnOneTextFile() const { return StatsTextCount(StatsForTexts()) == 1; }

// Fills one side of KWSettings, texts and running words; any order other than kw_reference counts
// as the study side. NumericalData measures against these totals, so the share columns show no
// number until they are above zero.
void TKeyWordList::GetRunningWordsIntoSettings(TQSBaseHolder* from, Tkw_fnames_order order) {
  const int32_t side = order == kw_reference ? 1 : 0;
  TWordListHolderLink* link = WordListHolderLinkOf(from);
  TQSStatsList* stats = link ? link->StatsListOfHolder() : nullptr;
  int32_t& texts = side == 0 ? KWSettings.study_texts : KWSettings.reference_texts;
  int32_t& running = side == 0 ? KWSettings.study_running_words : KWSettings.reference_running_words;
  texts = StatsTextCount(stats);
  settings::TWordlist_index_settings_rec index_settings{};
  GetWordlistIndexSettings(&index_settings);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&index_settings);
  if (bytes[kIndexSettingsRecomputeTokensByte] != 0) {
    // Recomputing has to come before the sum is read, or running could hold a figure from before
    // the latest changes to the list.
    if (TQSWordList* wl = link ? link->WordListOfHolder(lt_wordlist) : nullptr) wl->RecomputeTokens();
    running = StatsOverallSumUsedInList(stats);
  } else {
    running = StatsOverallTokens(stats);
  }
}

// ---- columns ------------------------------------------------------------------------------

TNumberDisplayAndSinglesRec TKeyWordList::NumericalData(int32_t ACol, int32_t ARow) {
  if (ACol == 0) return TQSBaseLemmaMatchCapableList::NumericalData(ACol, ARow);
  const TKeyWordEntry* e = KeyWordRow(ARow);
  if (!e) return NoNumber();
  ftemp_KW_Rec = e->data;
  const TKeyword_entry_rec& d = ftemp_KW_Rec;
  // Decides what columns 3 and 6 are shares of: with text dispersion a word in 3 of 12 texts is
  // measured as 3 against 12, otherwise its 50 occurrences against, say, 10,000 running words. A
  // total of zero gives no number, as there is nothing to divide by.
  const bool by_texts = KWSettings.text_dispersion_keyness != 0;
  switch (ACol) {
    case 2: return Plain(static_cast<float>(d.frequency));
    case 3: {
      const int32_t total = by_texts ? KWSettings.study_texts : KWSettings.study_running_words;
      if (total <= 0) return NoNumber();
      return by_texts ? Share(d.texts, total, wltexts::kTextFiles) : Share(d.frequency, total, wltexts::kTokens);
    }
    case 4: return Plain(static_cast<float>(NFilesCorrected(d.texts, BasedOnOneTextFile())));
    case 5: return Plain(static_cast<float>(d.reference_frequency));
    case 6: {
      const int32_t total = by_texts ? KWSettings.reference_texts : KWSettings.reference_running_words;
      if (total < 1) return NoNumber();
      return by_texts ? Share(d.reference_texts, total, wltexts::kTextFiles)
                      : Share(d.reference_frequency, total, wltexts::kTokens);
    }
    case 7: return has_BIC_Scores ? Plain(d.BIC, nd_decimals) : NoNumber();
    case 8: return Plain(d.keyness, nd_decimals);
    case 9: return has_LOGR_scores ? Plain(d.log_ratio, nd_decimals) : NoNumber();
    case 10: return Plain(static_cast<float>(KeynessPValue(d.keyness)), nd_decimals);
    case 11: {
      // Summed in 64 bits, as the two frequencies together can pass the 32-bit range. With a
      // joined total of 7 and a frequency of 10 the result is 17, or 7 when
      // GetLemmaHeadWordFreqOnly is true.
      int64_t f = GetTotalJoinedFreq(ARow);
      if (!GetLemmaHeadWordFreqOnly()) f += d.frequency;
      return Plain(static_cast<float>(f));
    }
    case 12: return NoNumber();
    default:
      // Columns past 12 hold parsed values, numbered by their distance from
      // kKeyWordStandardColumns. Column 1, the word, ends below with no number.
      if (ACol > 12) return GetParsedValue(ACol - kKeyWordStandardColumns, ARow);
      return NoNumber();
  }
}

TNumberAndNegative TKeyWordList::NumericalDataAndNegative(int32_t ACol, int32_t ARow) {
  TNumberAndNegative r;
  r.numbers = NumericalData(ACol, ARow);
  const TKeyWordEntry* e = KeyWordRow(ARow);
  r.negative = e && e->data.negative != 0;
  return r;
}

void TKeyWordList::CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell, std::u16string& heading) {
  if (kind == 3 || kind == 6)
    heading = HeadingWithNumberType(heading, GetDisplayWordsPerMillion());
  else
    heading = cell.text;
}

TGrid_data_rec TKeyWordList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  // The base turns the grid position into data_row and true_col. What follows relies on those, not
  // on the column and row passed in, and cells outside the data go back as the base made them.
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.data_row < 0) return c;
  const int32_t r = c.data_row;
  const TKeyWordEntry* e = KeyWordRow(r);
  if (!e) return c;
  const int32_t col = c.true_col;
  if (c.is_numeric) {
    const TNumberAndNegative nn = NumericalDataAndNegative(col, r);
    c.numbers = nn.numbers;
    // The BIC score of a negative key word is shown as negative.
    if (col == 7 && c.numbers.value != kNoNumber)
      c.numbers.value = FloatCorrectedIfBelowZero(nn.negative, c.numbers.value);
    const TStoredListInfoHolder& info = StoredListInfo();
    // The study texts a word occurs in are known, as in the word list,
    // unless other forms were joined under it without their texts checked.
    if (col == 4 && e->HasJoined() && !info.TextsChecked()) c.numbers = NoNumber();
    // The lemma total is shown only when both the texts and the lemmas have been checked.
    if (col == 11 && !(info.TextsChecked() && info.LemmasChecked())) c.numbers = NoNumber();
    // Comes last so that it works on the final number, after the sign and the blanking above.
    wlcells::ColourPercentage(c);
  }
  if (col == 1) {
    const auto* th = dynamic_cast<const TTextoriumholder*>(Holder());
    FormatDrawGridDataRecPrefixEtcForTagTreatment(c, r, th ? th->TextSettings_TagDisplay() : 0);
  } else if (col == 11 && e->HasJoined()) {
    c.text = wlcells::JoinedFormsText(*e, false);
  } else if (IsASetColumnColumn(col)) {
    c.text = e->GetCategory();
  }
  c.cell_filled = true;
  return c;
}

TWordFreqAndSourceNum TKeyWordList::GetNextCloudDatum() {
  TWordFreqAndSourceNum d;
  if (cloud_cursor >= 0 && cloud_cursor < Count()) {
    if (const TKeyWordEntry* e = KeyWordRow(cloud_cursor)) {
      d.word = e->MainWordOnly();
      // Halves round to the even neighbour in the default rounding mode, so 24.5 gives 24 and 25.5
      // gives 26. The clamp must precede the cast, because converting a value outside the int32_t
      // range is undefined.
      const double k = std::nearbyint(static_cast<double>(e->data.keyness));
      d.freq = static_cast<int32_t>(std::clamp(k, -2147483648.0, 2147483647.0));
      d.source_num = cloud_cursor + 1;
    }
  }
  // The cursor moves on even for a missing row, so one gap cannot stall a walk through the list,
  // and it runs on past the end until cloud_cursor is set back.
  ++cloud_cursor;
  return d;
}

void TKeyWordList::Remove(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Put(index, nullptr);
  TQSBaseLemmaMatchCapableList::Remove(index);
}

// ---- lemmas -------------------------------------------------------------------------------

std::vector<std::u16string> TKeyWordList::LemmaListFromThisList() {
  std::vector<std::u16string> lines = TQSBaseLemmaMatchCapableList::LemmaListFromThisList();
  for (std::u16string& line : wlcells::LemmaLines(*this)) lines.push_back(std::move(line));
  return lines;
}

void TKeyWordList::AddJoinedWordDataToStringlist(int32_t ARow, std::vector<TJoinedWordLine>& aList) const {
  wlcells::AddJoinedLines(*this, ARow, aList);
}

// ---- merging ------------------------------------------------------------------------------

bool TKeyWordList::MergeWith(TQSBaseLemmaMatchCapableList& Another) {
  // Rows of another kind of entry never join these.
  if (!dynamic_cast<TKeyWordList*>(&Another)) return false;
  return TQSBaseLemmaMatchCapableList::MergeWith(Another);
}

// ---- stream -------------------------------------------------------------------------------

void TKeyWordList::RecomputeScoreFlags() {
  // The flags start false and one non-zero score in a row is enough to set them, which makes
  // columns 7 and 9 show numbers for the whole list, zeros included.
  has_LOGR_scores = false;
  has_BIC_Scores = false;
  bool all_without_texts = true;
  for (int32_t r = 0; r < Count(); ++r) {
    const TKeyWordEntry* e = KeyWordRow(r);
    if (!e) continue;
    if (e->data.log_ratio != 0) has_LOGR_scores = true;
    if (e->data.BIC != 0) has_BIC_Scores = true;
    if (e->data.texts != 0) all_without_texts = false;
  }
  // An empty list, or one where no row has texts, is marked as lacking data fields.
  StoredListInfo().SetSomeDataFieldsMissing(all_without_texts);
}

bool TKeyWordList::SaveToStream(TQSStream& s) {
  try {
    if (GetVersionNumber() < kKeyWordListStreamVersion) SetVersionNumber(kKeyWordListStreamVersion);
    // The order is a zero byte, the list, then the statistics, and ReadFromStream must take them
    // in the same order. The first failed write ends the chain.
    return s.WriteByte(0) && TQSBaseLemmaMatchCapableList::SaveToStream(s) && fKWStats &&
           fKWStats->SaveToStream(s);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the key-word list: " + rt::CaughtExceptionText());
    return false;
  }
}

bool TKeyWordList::ReadFromStream(TQSStream& s) {
  bool ok = false;
  try {
    uint8_t reserved = 0;
    ok = s.ReadByte(reserved) && TQSBaseLemmaMatchCapableList::ReadFromStream(s);
    if (ok) SetTextFormat(Holder() ? Holder()->Unicode() : true);
    ok = ok && fKWStats && fKWStats->ReadFromStream(s);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the key-word list: " + rt::CaughtExceptionText());
    ok = false;
  }
  if (!ok) {
    // A failure part way can leave rows without their statistics, so both lists are emptied, the
    // score flags dropped and the list marked unmodified.
    ClearButNotGridHeadings();
    if (fKWStats) fKWStats->ClearButNotGridHeadings();
    has_LOGR_scores = has_BIC_Scores = false;
    SetModified(0);
    return false;
  }
  RecomputeScoreFlags();
  return true;
}

}  // namespace qs
