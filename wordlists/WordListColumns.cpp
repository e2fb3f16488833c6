// The word list's columns: the numbers of NumericalData and the grid cells
// of DrawgridDataRec. See WordList.h for the column numbers.
#include <string>

#include "engine/MathsRoutines.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListCells.h"
#include "wordlists/WordListStatsAccess.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {

using wlcells::IntText;
using wlcells::NoNumber;
using wlcells::Share;

}  // namespace

// Works out the number behind a column and row, and builds the grid cell that shows it.
// DrawgridDataRec starts from the base class's cell and, when show_lemma_totals is on, swaps the
// row's own numbers for those of the whole lemma, taking them from column 7 of NumericalData.
// Colouring comes after the swaps because it depends on the final number. Columns from
// kWordListStandardColumns on hold parsed values, or relative entropy if the heading says so.
TNumberDisplayAndSinglesRec TQSWordList::NumericalData(int32_t column, int32_t row) {
  if (column == 0) return TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  const TWordlistEntry* e = WordRow(row);
  if (!e) return NoNumber();
  const TWordlist_entry_rec& d = e->data;
  TNumberDisplayAndSinglesRec r;
  switch (column) {
    case 2:
      r.value = static_cast<float>(d.freq);
      return r;
    case 3: {
      const int32_t total = StatsOverallTokensListed(HolderStats());
      // Without a token total no share can be formed, so the plain frequency stands in.
      if (total <= 0) {
        r.value = static_cast<float>(d.freq);
        return r;
      }
      return Share(d.freq, total, wltexts::kTokens);
    }
    case 4:
      r.value = static_cast<float>(NFilesCorrected(d.n_texts, BasedOnOneTextFile()));
      return r;
    case 5: {
      r = Share(NFilesCorrected(d.n_texts, BasedOnOneTextFile()), StatsTextCount(HolderStats()),
                wltexts::kTextFiles);
      // Share may have chosen per thousand or per million, but this column stays a percentage: 5
      // of 20 texts gives 25, not 250.
      r.number_type = nd_percent;
      r.value = AsPercentOrPPMOfTotal(r.count, r.total, nd_percent);
      return r;
    }
    case 6:
      if ((ListType() != lt_wordlist && ListType() != lt_wordlist_index) || !StoredListInfo().HasDispersionData())
        return NoNumber();
      r.number_type = nd_decimals;
      r.value = d.dispersion;
      return r;
    case 7: {
      int64_t f = d.freq;
      if (!GetLemmaHeadWordFreqOnly()) {
        // A head of 10 with forms totalling 4 gives 14. A phrase frame's own frequency already
        // counts its clusters, so there the joined total is used alone.
        f = e->TotalJoinedFrequency();
        if (!wlcells::IsPhraseFrame(e->MainWordOnly())) f += d.freq;
      }
      r.value = static_cast<float>(f);
      return r;
    }
    default:
      if (column >= kWordListStandardColumns)
        return GetParsedValue(column - kWordListStandardColumns, row);
      return NoNumber();
  }
}

void TQSWordList::CheckedPPMFormatHeading(int32_t kind, const TGrid_data_rec& cell,
                                          std::u16string& heading) {
  if (kind == 3) heading = HeadingWithNumberType(heading, GetDisplayWordsPerMillion());
}

TGrid_data_rec TQSWordList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  // row is the caller's variable, so the caller gets the converted row back. Passing it in again
  // for the same cell would convert it twice.
  if (grid_kind == kGridFrequencyView) row = ConvertedForFrequency(row, grid_kind);
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.data_row < 0) return c;
  const int32_t r = c.data_row;
  const TWordlistEntry* e = WordRow(r);
  if (!e) return c;
  const int32_t col = c.true_col;
  c.shows_joined_data = show_lemma_totals;
  if (col == 7) {
    // The lemma forms with their frequencies; the number stays for sorting
    // and exports.
    c.text = wlcells::JoinedFormsText(*e, !GetLemmaOmitHeadWordInWordlist());
  }

  if (c.is_numeric) {
    if (c.shows_joined_data && ListBusy() != kBusyFrequencySort) {
      const bool joined = e->HasJoined();
      // A row's own text count does not cover its joined forms. Until the texts have been checked,
      // columns 4 and 5 stay blank for such rows; rows without joined forms keep their count.
      const bool texts_known = !joined || StoredListInfo().TextsChecked();
      if (col == 2) {
        c.numbers = NumericalData(7, r);
      } else if (col == 3) {
        const int32_t total = StatsOverallTokensListed(HolderStats());
        const float lemma = NumericalData(7, r).value;
        c.numbers = total > 0 ? Share(static_cast<int64_t>(lemma), total, wltexts::kTokens) : NumericalData(7, r);
      } else if ((col == 4 || col == 5) && !texts_known) {
        c.numbers = NoNumber();
      } else if (col == 6) {
        c.numbers = NoNumber();
      }
    }
    if (col >= kWordListStandardColumns) {
      const TGridHeading* h = GridHeadings().Get(column);
      if (h && h->kind == kRelativeEntropyHeadingKind) {
        // Starts from a fresh record so that nothing of the parsed value remains in the cell.
        c.numbers = TNumberDisplayAndSinglesRec{};
        c.numbers.number_type = nd_decimals;
        c.numbers.value = LemmasRelativeEntropy(*e);
      }
    }
    wlcells::ColourPercentage(c);
    c.cell_filled = true;
    return c;
  }

  if (col == 1) {
    const TTextoriumholder* h = TextHolder();
    FormatDrawGridDataRecPrefixEtcForTagTreatment(c, r, h ? h->TextSettings_TagDisplay() : 0);
  } else if (IsASetColumnColumn(col)) {
    c.text = e->GetCategory();
  }
  c.cell_filled = true;
  return c;
}

}  // namespace qs
