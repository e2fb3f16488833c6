// The display of a vedivarance line: its number columns, the line as
// shown with its colour spans and tags, and the grid cell.
#include "vedivarance/VedivaranceList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/MathsRoutines.h"
#include "engine/ParallelLoop.h"
#include "platform/locale.h"
#include "vedivarance/LineShownText.h"
#include "reader/TagSwapLists.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "search/SearchItems.h"
#include "platform/process_state.h"
#include "engine/ExportText.h"
#include "platform/char_kinds.h"
#include "platform/file_iterator.h"
#include "reader/TagDisplay.h"
#include "reader/TagHandler.h"
#include "vedivarance/LineText.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

#include "results/Textoriumholder.h"

namespace qs {

// ---- row data ----

TNumberDisplayAndSinglesRec TVedivaranceList::TextUnitPositionRecord(const TSearchStatsRec& extras,
                                                                     int32_t unit) const {
  // Units run from 1 to 4; any other gives kNoNumber. Position and total both leave out the unit
  // being counted, so position 5 of 11 becomes 4 of 10, while values of 0 or 1 stay as they are.
  TNumberDisplayAndSinglesRec r;
  if (unit < 1 || unit > 4) {
    r.value = kNoNumber;
    return r;
  }
  const int32_t p = extras.position[unit], n = extras.out_of[unit];
  r.total = n > 1 ? n - 1 : n;
  r.count = static_cast<float>(p > 1 ? p - 1 : p);
  r.value = r.count;
  r.number_label = kQSTokens;
  r.number_type = nd_plain;
  // The count keeps the plain figure, while value turns into a share of the total when percentages
  // are on. A value of 0 is not converted and stays a plain number.
  if (r.value > 0 && percentage_display) {
    r.number_type = nd_percent;
    r.value = AsPercentOrPPMOfTotal(r.value, r.total, GetDisplayWordsPerMillion());
  }
  return r;
}

// Starts from the base class's record and overwrites only the columns known here, so a row without
// an entry, or a column the switch does not name, keeps what the base class gave.
TNumberDisplayAndSinglesRec TVedivaranceList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  const TVedivaranceEntry* e = VedivaranceEntry(row);
  if (!e) return r;
  const THitlinerEntryRecBase& b = e->data().base;
  // Columns 5 to 12 all read the entry's extras. When the entry has none they return kNoNumber, so
  // that the cell does not show a misleading zero.
  if (column >= 5 && column <= 12 && b.ExtraHitlinerEntryDatNum == 0) {
    r.value = kNoNumber;
    return r;
  }
  switch (column) {
    case 0: r.value = static_cast<float>(row) + 1.0f; break;
    case 4: r.value = static_cast<float>(b.word_num); break;
    // Columns 5 to 12 come in pairs, one pair for each unit from 1 to 4. The odd column gives the
    // unit's number and the even one the position in it: column 7 reads number[2], and column 8
    // gives (8 - 4) / 2, also unit 2.
    case 5: case 7: case 9: case 11: r.value = static_cast<float>(b.extras.number[(column - 3) / 2]); break;
    case 6: case 8: case 10: case 12: return TextUnitPositionRecord(b.extras, (column - 4) / 2);
    case 15:
      r.value = b.percent_of_file;
      r.number_type = nd_percent;
      break;
    default:
      // Columns past 15 hold parsed values, which are counted from the end of the standard
      // headings, so the number of those headings is taken off first.
      if (column > 15) return GetParsedValue(column - OfficialStandardNOfHeaders(static_cast<TTextoriumList>(ListType())), row);
      break;
  }
  return r;
}

// ---- the line as shown ----

std::u16string TVedivaranceList::BuildDisplayedLine(int32_t row) {
  // Both lists are emptied before any early return, so a row with no line cannot be drawn with the
  // spans of the row shown before it.
  SortAndTagPosList.Clear();
  WordsAndTagsDisplayer.Clear();
  const TVedivaranceEntry* e = VedivaranceEntry(row);
  if (!e || !e->data().conc_line) return {};
  if (e->data().kept_from >= 0) WholeLinesAheadFor(row);
  const THitlinerEntryRec& rec = e->data();
  const bool unicode = Holder() ? Holder()->Unicode() : true;
  std::u16string s = e->LineAsString();
  // The stored brackets are replaced before anything is measured or searched, since the later
  // steps look for tags by "<" and ">".
  ReplaceStoredTagBrackets(s);
  // A size not above the hit's offset is unknown: the line is kept whole.
  if (rec.base.byte_size_of_file > int64_t{rec.base.byte_position}) {
    // The bytes left in the file after the hit limit how much text may follow it. With a size of
    // 1000 and a hit at byte 900, 100 bytes remain, which is 100 characters, or 50 when the text
    // is stored as UTF-16.
    int64_t to_end = rec.base.byte_size_of_file - rec.base.byte_position;
    // Two bytes a character only for a text stored as UTF-16: an 8-bit or
    // UTF-8 text is held as UTF-16 in memory, and halving its bytes would
    // cut characters the file has.
    bool two_bytes = unicode;
    // When a file list is there, the file's own kind decides, whatever the holder's Unicode
    // setting says. The holder's setting counts only without a list.
    if (file_list) {
      const THitlinerFilenameEntryRecPlus f =
          file_list->GetAnEntryRec(FileIndexOfNumber(rec.base.filename_num_original), true);
      two_bytes = (f.other_data.KindOfFile[0] & (fc_UTF16 | fc_UTF16Reversed)) != 0;
    }
    if (two_bytes) to_end /= 2;
    CutAtFileEnd(s, rec.base.midpoint, to_end);
  }
  int32_t shift = 0;
  if (conc_settings && conc_settings->Blanking) {
    const TSortInfoRec hit = SortInfoAtPosition(rec, kSpanCentre);
    // The sum is made in 64 bits and held to the line's length, because the cut at the file's end
    // may have left the line shorter than the record expects.
    const int32_t start =
        static_cast<int32_t>(std::min<int64_t>(int64_t{rec.base.midpoint} + hit.start_position, s.size()));
    shift = BlankHitToFattest(s, start, hit.coll_length, FattestHit());
  }
  // Spans are built on the line while its tags are still whole, because the record's positions
  // refer to that text. ApplyTagsToShownText then shortens the text and moves spans and midpoint
  // together, so the two calls must stay in this order.
  BuildColourSpans(*e, shift, static_cast<int32_t>(s.size()), &s);
  int32_t midpoint = rec.base.midpoint;
  ApplyTagsToShownText(s, midpoint);
  shown_midpoint_ = midpoint;
  const uint8_t options = conc_settings ? conc_settings->DisplayOptions : 0;
  if (options & 0x08) {
    // Characters of shown tags stop the look for a capital.
    std::vector<bool> shown_tag(s.size(), false);
    for (const TSortAndTagMergedHolder& held : SortAndTagPosList.Items()) {
      const TSortAndTagMergedRec& r = held.data;
      // Spans count from 1 and the flags from 0, hence the - 1. Hidden tags are passed over
      // because their characters have already been taken out of the line.
      for (int64_t i = int64_t{r.start} - 1; r.tag_length > 0 && !r.hidden && i < int64_t{r.start} - 1 + r.tag_length; ++i)
        if (i >= 0 && i < static_cast<int64_t>(s.size())) shown_tag[static_cast<size_t>(i)] = true;
    }
    // The sentence end of the holder's text settings: its own string unless
    // the standard ends are asked for.
    std::u16string sentence_end;
    // The standard ends hold unless the holder has text settings with a marker of its own. An
    // empty marker, the word "auto" or a set auto_process all lead back to the standard ends.
    bool standard_ends = true;
    if (const auto* texts = dynamic_cast<const TTextoriumholder*>(Holder())) {
      const settings::TStandardTextMarkerRec& end = texts->TextSettings().standard_markers[1];
      for (char16_t c : end.text) {
        if (c == 0) break;
        sentence_end.push_back(c);
      }
      standard_ends = end.auto_process != 0 || sentence_end.empty() || sentence_end == u"auto";
    }
    const bool both = CutToWholeSentences(s, midpoint, sentence_end, standard_ends, shown_tag);
    // The result is kept in the entry itself, so drawing a line changes the row's data even though
    // the entry was fetched as const.
    const_cast<TVedivaranceEntry*>(e)->MutableData().found_both_ends_of_sentence = both;
  }
  if (options & 0x10) EllipsisOutsideTagPair(s, midpoint, tag_string_only_on, tag_string_only_off);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n')) s.pop_back();
  // Trailing white space is reduced to exactly one space. A line with nothing left therefore comes
  // back as a single space, while a row without a line comes back empty.
  s.push_back(u' ');
  return s;
}

// Adds one span for each tag run that starts in the shown text and lies near enough to the hit.
// Hidden tags are added too, marked as such, because ApplyTagsToShownText needs their spans to cut
// them from the text.
void TVedivaranceList::AddTagSpans(const THitlinerEntryRec& rec, int32_t shown_length, int32_t shift) {
  const auto& runs = rec.tag_positions_in_line.Items();
  const int32_t start49 = rec.base.midpoint + SortInfoAtPosition(rec, kSpanCentre - 1).start_position;
  const int32_t start50 = rec.base.midpoint + SortInfoAtPosition(rec, kSpanCentre).start_position;
  // The runs that start within the shown text, and the search word's own tag.
  size_t counted = 0;
  int32_t own = -1;
  // The loop stops at the first run past the shown text, so it relies on the runs being in order
  // of position. If several runs fit between the word before the hit and the hit, the last one is
  // taken as its own.
  for (; counted < runs.size() && runs[counted].tag_position < shown_length; ++counted) {
    const TTagPositionRec& t = runs[counted];
    if (t.tagnumber_1Based == 1024 && t.tag_position > start49 && t.tag_position + t.used_length < start50)
      own = static_cast<int32_t>(counted);
  }
  const int32_t limit = conc_settings ? conc_settings->tag_display_distance : 0;
  const uint8_t kinds = conc_settings ? conc_settings->HideOptions : 0;
  const uint8_t display = conc_settings ? conc_settings->DisplayOptions : 0;
  for (size_t i = 0; i < counted; ++i) {
    const TTagPositionRec& t = runs[i];
    if (t.used_length <= 0 || t.tag_position < 0) continue;
    // The distance is measured in characters from the midpoint, on either side. A limit of 0 means
    // that tags are kept at any distance.
    if (limit > 0 && std::abs(int32_t{t.tag_position} - rec.base.midpoint) > limit) continue;
    TSortAndTagMergedRec r;
    r.kind = kSpanTagOnly;
    // Turns the 0-based position into a span start counted from 1. Blanking may have changed the
    // length of the hit, so tags from the hit onwards move by the shift and those before it stay.
    r.start = t.tag_position + 1 + (t.tag_position >= start50 ? shift : 0);
    r.is_tag = true;
    // The index refers to the record's full list of runs, so it still points to the right run when
    // earlier ones were skipped.
    r.tag_index = static_cast<int32_t>(i);
    r.tag_number = t.tagnumber_1Based;
    r.is_search_word_tag = static_cast<int32_t>(i) == own;
    r.hidden = TagKindHidden(t.tagnumber_1Based, kinds, display);
    r.tag_length = t.used_length;
    SortAndTagPosList.Add(r);
  }
}

// Edits the text in place, hiding tags or putting their shorter display text, and rewrites each
// span to match. It needs the spans sorted by position, as BuildColourSpans leaves them, since
// each start is corrected by what was removed before it.
void TVedivaranceList::ApplyTagsToShownText(std::u16string& s, int32_t& midpoint) {
  const auto* holder = saved_tags ? dynamic_cast<const TTextoriumholder*>(Holder()) : nullptr;
  const uint16_t* kinds = rt::CharKindTableW();
  auto alnum = [kinds](char16_t c) { return (kinds[c] & (rt::C1_ALPHA | rt::C1_DIGIT)) != 0; };
  int32_t removed = 0;
  for (int32_t k = 0; k < SortAndTagPosList.Count(); ++k) {
    TSortAndTagMergedRec r = SortAndTagPosList.GetADataRec(k);
    r.start -= removed;
    if (r.tag_length > 0 && r.start >= 1 && r.start <= static_cast<int32_t>(s.size())) {
      const size_t at = static_cast<size_t>(r.start - 1);
      const size_t len = std::min(static_cast<size_t>(r.tag_length), s.size() - at);
      if (r.hidden) {
        s.erase(at, len);
        // The midpoint moves back only by the erased characters that stood before it. Erasing 4
        // characters at 10 with a midpoint of 12 takes off 2 and leaves it at 10, the place where
        // the tag began.
        if (static_cast<int64_t>(at) < midpoint) midpoint -= static_cast<int32_t>(std::min<int64_t>(len, midpoint - at));
        removed += static_cast<int32_t>(len);
        r.tag_length = 0;
      } else if (r.tag_number > 0 && holder && static_cast<size_t>(r.tag_number) <= saved_tags->size()) {
        const TStoredTagRec& saved = (*saved_tags)[static_cast<size_t>(r.tag_number - 1)].tag;
        const TTagDisplay shown =
            TagDisplayTextPointer(TagRecToDisplayRec(saved), r.tag_number, true, holder->ReplaceTagsWithDescriptions);
        // The display text is used only when it is shorter than the tag, so the line never grows
        // here and removed only rises. A 7-character tag shown as 3 characters adds 4 to removed.
        if (!shown.text.empty() && shown.text.size() < len) {
          s.replace(at, len, shown.text);
          removed += static_cast<int32_t>(len - shown.text.size());
          if (static_cast<int64_t>(at) < midpoint) midpoint -= static_cast<int32_t>(len - shown.text.size());
          r.tag_length = static_cast<int32_t>(shown.text.size());
        }
      }
      // The word after the tag part: its run of letters and digits.
      size_t p = at + static_cast<size_t>(r.tag_length);
      while (p + 1 < s.size() && !alnum(s[p])) ++p;
      size_t q = p;
      while (q + 1 < s.size() && alnum(s[q])) ++q;
      r.length = static_cast<int32_t>(q - p);
      // The text at this place may now differ from what the span was built on, for example when
      // another tag follows a hidden one. A tag standing here is measured again up to its ">".
      if (at < s.size() && s[at] == u'<') {
        const size_t close = s.find(u'>', at);
        if (close != std::u16string::npos) r.tag_length = static_cast<int32_t>(close - at + 1);
      }
    }
    // Written back even for spans without a tag part, because their start has moved too.
    SortAndTagPosList.SetADataRec(k, r);
  }
}

// Refills SortAndTagPosList for one entry with word spans, context words and, unless shown_length
// is negative, tags. A null shown leaves out the look for tags inside the search word.
void TVedivaranceList::BuildColourSpans(const TVedivaranceEntry& e, int32_t shift, int32_t shown_length,
                                        const std::u16string* shown) {
  SortAndTagPosList.Clear();
  const THitlinerEntryRec& rec = e.data();
  // The span position of each word sort level in use; 101 for the others.
  std::array<int32_t, kSortLevels> level_span{101, 101, 101};
  for (int32_t level = 0; level < std::min(SortLevelsInUse(), kSortLevels); ++level) {
    // Only keys from 0 to 10 stand for a word position. A level with another key keeps 101 and so
    // colours no word.
    const int32_t k = SortKey(level);
    if (k >= 0 && k <= 10) level_span[static_cast<size_t>(level)] = SortSpanFromSort(k);
  }
  const THighlightNumAndPos& highlight = e.HighlightNumAndPos();
  auto span_of = [&](int32_t position, const TSortInfoRec& w, int32_t kind) {
    TSortAndTagMergedRec r;
    r.kind = kind;
    // The record's start is relative to the midpoint, and spans count from 1: with a midpoint of
    // 100, a word at -6 starts at 95. Only words right of the centre take the shift.
    r.start = rec.base.midpoint + w.start_position + 1 + (position > kSpanCentre ? shift : 0);
    r.length = w.coll_length;
    r.span_position = static_cast<uint8_t>(position);
    r.barrier = w.barrier;
    r.word_tag_number = w.Tag_number_1Based;
    return r;
  };
  const int32_t from = OutermostSortPosition(rec, true), to = OutermostSortPosition(rec, false);
  for (int32_t p = from; p <= to; ++p) {
    const TSortInfoRec w = SortInfoAtPosition(rec, p);
    if (w.coll_length <= 0) continue;
    int32_t kind = -1;
    // With highlighting on, marked positions come first, and the hit gets its own colour only if
    // the row has a marked position. Otherwise the hit may still be coloured as a sort level.
    if (HighlightRec.active) {
      if (highlight.Highlight_span_pos_set.test(static_cast<size_t>(p))) kind = kSpanHighlightedCollocate;
      else if (p == kSpanCentre && highlight.Highlight_span_pos_set.any()) kind = kSpanSearchWord;
    } else if (p == kSpanCentre) {
      kind = kSpanSearchWord;
    }
    if (kind < 0)
      for (int32_t level = 0; level < kSortLevels && kind < 0; ++level)
        if (level_span[static_cast<size_t>(level)] == p) kind = kSpanSortLevel0 + level;
    if (kind < 0) continue;
    TSortAndTagMergedRec r = span_of(p, w, kind);
    if (p == kSpanCentre && !HighlightRec.active && shown) SearchWordTagPart(rec, *shown, r);
    SortAndTagPosList.Add(r);
  }
  for (const TSortInfoRec& w : rec.other_context_words().Items()) {
    if (w.coll_length <= 0) continue;
    // Context words carry no span position; those right of the hit move with it.
    TSortAndTagMergedRec r = span_of(w.start_position > 0 ? kSpanCentre + 1 : kSpanCentre - 1, w, kSpanContextWord);
    r.span_position = kNoSpanPosition;
    SortAndTagPosList.Add(r);
  }
  if (shown_length >= 0) AddTagSpans(rec, shown_length, shift);
  // Sorting comes before the overlaps are handled, and words, context words and tags must all be
  // in the list by then. ApplyTagsToShownText depends on this order.
  SortAndTagPosList.SortStringPosition();
  SortAndTagPosList.HandleAnyOverlaps();
}

// ---- the grid cell ----

TGrid_data_rec TVedivaranceList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  // Headings, cells outside the data and cells the base class has already filled are returned
  // untouched.
  if (!c.cell_in_data || c.cell_filled) return c;
  const int32_t r = c.data_row;
  const THitlinerEntryRec* rec = HitlinerData(r, releia_arquivo);
  const TVedivaranceEntry* e = VedivaranceEntry(r);
  if (!rec || !e) return c;
  const int32_t col = c.true_col & 0xFF;
  const bool text_column = col == 1 || col == 2 || col == 3 || col == 13 || col == 14 || IsASetColumnColumn(c.true_col);
  if (!text_column) {
    c.is_numeric = true;
    c.cell_kind = gdk_number;
    c.numbers = NumericalData(c.true_col, r);
    CheckForDontShowConstAndDecimals(c);
    const bool percent = c.numbers.number_type == nd_percent;
    // The colour is looked up by a whole percentage, so the value is rounded to the nearest
    // integer and held at 0 or above before the cast to unsigned.
    if (percent && c.colour_percentages && c.numbers.value != kNoNumber)
      c.cell_colour = static_cast<uint32_t>(
          GetAPercentageColour(static_cast<uint32_t>(std::max(0.0, std::nearbyint(double{c.numbers.value})))));
    if (percent && c.numbers.value != kNoNumber) c.text = FormattedWithDecimals(c.numbers.value, c.decimals);
    c.cell_filled = true;
    return c;
  }
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  switch (col) {
    case 1: {
      c.kind = 6;
      // This call also refills SortAndTagPosList for the row, which the search for the hit's span
      // below reads. It must therefore come first.
      const std::u16string line = BuildDisplayedLine(r);
      c.hit_length = rec->base.hit_characters;
      c.second_text = line;
      // The hit as shown: its span once tags were applied, else its place in the record.
      const TSortInfoRec sw = SortInfoAtPosition(*rec, kSpanCentre);
      int32_t sw_start = rec->base.midpoint + sw.start_position;
      int32_t sw_length = sw.coll_length;
      for (const TSortAndTagMergedHolder& held : SortAndTagPosList.Items())
        if (const TSortAndTagMergedRec& span = held.data; span.kind == kSpanSearchWord && span.length > 0) {
          // The tag part is stepped over, so the line is centred on the word and not on the tag in
          // front of it.
          sw_start = span.start - 1 + span.tag_length;
          sw_length = span.length;
          break;
        }
      const int32_t width = (text_export || status_bar_display)
                                ? ConcCharactersToExport(status_bar_display, static_cast<int32_t>(line.size()))
                                : (conc_settings ? conc_settings->CharactersToSaveOnDisk : static_cast<int32_t>(line.size()));
      const int32_t centre = sw_start + sw_length / 2;
      // The offset is where the cell's text begins in the full line. A 6-character hit at 200 with
      // a width of 100 has its centre at 203, giving an offset of 153 and a hit position of 47.
      // ConcHitStartFromSpans uses the same offset later.
      last_centre_offset_ = width > 0 ? centre - width / 2 : 0;
      c.text = width > 0 ? CentreOnSearchWord(line, width, sw_start, sw_length) : line;
      c.hit_position = sw_start - last_centre_offset_;  // 0-based in the cell text
      // Markers go in last, because they are placed by hit_position and lengthen the text without
      // changing that field.
      if (marker_shown) InsertMarkers(*rec, c);
      break;
    }
    case 2: c.text = e->GetCategory(); break;
    case 3:
      if (rec->tag_context()) {
        c.text = GetSomeWordAsString(r, 3);
        c.tag_number = rec->base.tag_number_1_based;
      }
      break;
    case 13:
      c.text = (conc_settings && conc_settings->Blanking) ? std::u16string() : e->GetAWordAsString(r, 13);
      break;
    case 14:
      c.cell_kind = gdk_date;
      c.date = rec->base.textfile_date;
      break;
    default:
      if (IsASetColumnColumn(c.true_col)) c.text = e->GetCategory();
      break;
  }
  c.cell_filled = true;
  return c;
}

// Splits the search word's span into a leading tag and the word after it: "<b>cat" gives a tag
// part of 3 and a length of 3. Spans that are empty or start outside the shown text are left
// alone.
void TVedivaranceList::SearchWordTagPart(const THitlinerEntryRec& rec, const std::u16string& shown,
                                         TSortAndTagMergedRec& r) const {
  if (r.start < 1 || r.length <= 0 || static_cast<size_t>(r.start - 1) >= shown.size()) return;
  const std::u16string_view word =
      std::u16string_view(shown).substr(static_cast<size_t>(r.start - 1), static_cast<size_t>(r.length));
  // A word that opens with a tag: the tag is its tag part, the rest its length.
  if (word.front() == u'<') {
    const size_t close = word.find(u'>');
    if (close != std::u16string_view::npos) {
      r.tag_length = static_cast<int32_t>(close + 1);
      r.length = static_cast<int32_t>(word.size() - close - 1);
    }
  }
  // A tag inside a search word that holds none ends the coloured part.
  const TSearch_word_format_rec* item = search_items ? search_items->GetPtr(rec.base.sw_number) : nullptr;
  // A search item that itself holds paired tags keeps its full length, since the tag belongs to
  // what was searched for.
  if (item && item->contains_paired_tags) return;
  // (d, 1-based, is where the "<" stands: d - 1 characters come before it.)
  const size_t d = word.find(u'<', 1) + 1;
  if (d > 0) r.length = static_cast<int32_t>(d) - 1;
}

// Puts the context word's marker into the cell text first and the hit's marker second. Either is
// skipped when it is empty or its place falls outside the text.
void TVedivaranceList::InsertMarkers(const THitlinerEntryRec& rec, TGrid_data_rec& c) {
  char16_t buffer[32] = {};
  GetConc_Context_W_TXT_Marker(buffer, 32);
  const std::u16string context_marker(buffer);
  GetConc_SW_TXT_Marker(buffer, 32);
  const std::u16string sw_marker(buffer);
  const int64_t cell_midpoint = c.hit_position;
  const int64_t sw_start = int64_t{rec.base.midpoint} + SortInfoAtPosition(rec, kSpanCentre).start_position;
  int64_t sw_at = cell_midpoint;
  for (const TSortInfoRec& w : rec.other_context_words().Items()) {
    if (int64_t{rec.base.midpoint} + w.start_position == sw_start) continue;
    const int64_t at = cell_midpoint + w.start_position;
    if (!context_marker.empty() && at >= 0 && at <= static_cast<int64_t>(c.text.size())) {
      c.text.insert(static_cast<size_t>(at), context_marker);
      // A marker put in before the hit pushes the hit to the right. With the hit at 47 and a
      // context word at -10, a 2-character marker goes in at 37 and the hit's marker then belongs
      // at 49.
      if (w.start_position < 0) sw_at += static_cast<int64_t>(context_marker.size());
    }
    // Only the first context word that does not start at the hit itself gets a marker.
    break;
  }
  if (!sw_marker.empty() && sw_at >= 0 && sw_at <= static_cast<int64_t>(c.text.size()))
    c.text.insert(static_cast<size_t>(sw_at), sw_marker);
}

// Finds where the hit starts in the cell text, from the spans and offset left by the last line
// drawn, so that cell must be the latest one. It returns false and leaves start unchanged when no
// span fits.
bool TVedivaranceList::ConcHitStartFromSpans(const TGrid_data_rec& cell, int64_t& start) {
  for (const TSortAndTagMergedHolder& held : SortAndTagPosList.Items()) {
    const TSortAndTagMergedRec& r = held.data;
    if (r.kind != kSpanSearchWord || (r.is_tag && r.length == 0)) continue;
    // Spans count from 1 in the shown line; the cell's text may start further in.
    start = int64_t{r.start} - 1 + r.tag_length - last_centre_offset_;
    return true;
  }
  return false;
}

// Draws the line cell of each row and stores its centre section in the predefined set column.
// Drawing replaces the shared spans and the centre offset, so afterwards they belong to the last
// line drawn.
void TVedivaranceList::CopySearchWordHitsToSetColumn() {
  // Without headings a grid column is its true column.
  int32_t grid_col = GridHeadings().GridColumnOf(1);
  if (grid_col < 0) grid_col = 1;
  const int32_t set_column = PredefinedSetColumnNumber();
  for (int32_t row = 0; row < Count(); ++row) {
    // Gives way once every 256 rows, so that a long list does not hold up the rest of the program.
    if ((row & 0xFF) == 0) rt::MaybeYield();
    // DrawgridDataRec takes the row by reference, so it gets a copy and the loop's own counter
    // cannot be changed.
    int32_t r = row;
    const TGrid_data_rec cell = DrawgridDataRec(grid_col, r, BaseGridKind());
    // Kind 6 is set only when DrawgridDataRec fills the line column, so rows that gave no such
    // cell are passed over.
    if (cell.kind != 6) continue;
    SetACategoryString(cell.data_row, set_column, ConcLinein3Sections(cell).centre);
  }
}

}  // namespace qs
