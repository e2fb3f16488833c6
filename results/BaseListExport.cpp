// The cell exporters of the result-list base: the text of a cell in the
// text, XML and RTF exports and a vedivarance line cut into three sections.
#include <algorithm>
#include <string>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "results/BaseLemmaMatchCapableList.h"
#include "setstore7.h"
#include "texts/ChosenTextsDates.h"

namespace qs {
namespace {

// Only these four units count as blank, so a no-break space survives both trims.
bool IsBlankUnit(char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; }

void TrimStart(std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && IsBlankUnit(s[i])) ++i;
  s.erase(0, i);
}

void TrimEnd(std::u16string& s) {
  while (!s.empty() && IsBlankUnit(s.back())) s.pop_back();
}

}  // namespace

// A cell's 0 means "not set" here: a cell with 0 under a heading with 2 is shown with 2 decimals.
// A column without a heading gives 0.
uint8_t TQSBaseLemmaMatchCapableList::ExportDecimals(const TGrid_data_rec& cell) const {
  if (cell.decimals > 0) return cell.decimals;
  const TGridHeading* h = GridHeadings().Get(cell.grid_col);
  return h ? h->decimals : 0;
}

std::u16string TQSBaseLemmaMatchCapableList::DoExportaCellToTXT(const TGrid_data_rec& cell) {
  // Tested before cell_kind, so a cell of kind 6 takes the three-section path whatever its
  // cell_kind says.
  if (cell.kind == 6) return ExportedConcLineToTXT(cell);
  switch (cell.cell_kind) {
    case gdk_number: {
      if (!cell.is_numeric) return RelevantAffixesOfStringData(cell);
      const float v = cell.numbers.value;
      // Both values stand for no number and give an empty cell; they must be caught before
      // formatting or they would be exported as digits.
      if (v == kNoNumber || v == -999998.0f) return u"";
      if (cell.numbers.number_type == nd_plain) return RoundedIntegerText(v);
      return FormattedWithDecimals(v, ExportDecimals(cell));
    }
    case gdk_date:
      return cell.date == 0 ? std::u16string(u"??") : JulianToStringRemovingConst(cell.date, cell.date_format);
    default:
      return RelevantAffixesOfStringData(cell);
  }
}

std::string TQSBaseLemmaMatchCapableList::DoExportaCellToXML(const TGrid_data_rec& cell) {
  // Element names repeat on every row: the last few are kept by column.
  struct Name {
    std::u16string heading;
    int32_t column = -2;
    std::string tag;
  };
  // One cache per thread, so no lock is needed. Columns 64 apart share a slot (1 and 65, say); the
  // check on column and heading rebuilds the tag when the other one held it.
  thread_local Name names[64];
  Name& slot = names[static_cast<size_t>(cell.grid_col) & 63];
  if (slot.column != cell.grid_col || slot.heading != cell.heading_text) {
    std::u16string name = XmlNameOf(cell.heading_text);
    // The number keeps tags of columns with equal headings apart: a name "Word" in column 3
    // becomes "Word3". Column 0 keeps the bare name.
    if (cell.grid_col > 0) {
      const std::string n = std::to_string(cell.grid_col);
      name.append(n.begin(), n.end());
    }
    slot = {cell.heading_text, cell.grid_col, MarkupUtf8(name)};
  }
  const std::string& tag = slot.tag;
  std::string line;
  line.reserve(2 * tag.size() + 16);
  line.append("\t\t<").append(tag).append(">\"");
  line.append(XmlEscapedUtf8(DoExportaCellToTXT(cell)));
  line.append("\"</").append(tag).append(">\r\n");
  return line;
}

std::u16string TQSBaseLemmaMatchCapableList::ExportedConcLineToTXT(const TGrid_data_rec& cell) {
  const TThreeSectionsOFConcLine s = ConcLinein3Sections(cell);
  return s.left + s.centre + s.right;
}

int32_t TQSBaseLemmaMatchCapableList::ConcCharactersToExport(bool for_status_bar, int32_t source_length) const {
  const int32_t n = GetConcCharactersForTextOnly();
  // A setting of 0 means no limit for an export, but the status bar gets the 0 itself.
  if (n == 0 && !for_status_bar) return source_length;
  return n;
}

TThreeSectionsOFConcLine TQSBaseLemmaMatchCapableList::ConcLinein3Sections(const TGrid_data_rec& cell) {
  int64_t start = cell.hit_position;
  int64_t from_spans = 0;
  if (ConcHitStartFromSpans(cell, from_spans)) start = from_spans;
  TThreeSectionsOFConcLine s = LineInThreeSections(cell.text, start, cell.hit_length);
  // Below 2 there is no cut position to apply, and each side is limited by the character setting
  // instead.
  if (cell.cut_position < 2) {
    const auto keep = [this](const std::u16string& section) {
      // The setting covers both sides, so each gets half: 101 keeps 50 units a side. Passing twice
      // the section's size makes the "no limit" answer halve back to the whole section.
      const int64_t twice = 2 * static_cast<int64_t>(section.size());
      const int32_t n = ConcCharactersToExport(false, static_cast<int32_t>(std::min<int64_t>(twice, INT32_MAX)));
      return static_cast<size_t>(std::max(n, 0) / 2);
    };
    const size_t left_keep = keep(s.left);
    // The left side loses its beginning and the right side its end, so the text next to the hit
    // stays.
    if (s.left.size() > left_keep) s.left.erase(0, s.left.size() - left_keep);
    const size_t right_keep = keep(s.right);
    if (s.right.size() > right_keep) s.right.resize(right_keep);
  } else {
    // The cut is capped at the section's length: a cut of 5 on 3 units leaves it empty. Only the
    // line's outer edges are trimmed, as blanks beside the centre separate the words.
    s.left.erase(0, std::min(s.left.size(), static_cast<size_t>(cell.cut_position)));
    TrimStart(s.left);
    TrimEnd(s.right);
  }
  return s;
}

uint32_t TQSBaseLemmaMatchCapableList::StyleColour(uint8_t g, uint8_t k) {
  return static_cast<uint32_t>(GetWordHandling4Colour(rt::Global_TMSStyle(), g, k));
}

void TQSBaseLemmaMatchCapableList::DoExportaCellToRTF(TRtfDocument& doc, const TGrid_data_rec& cell,
                                                      bool heading_row) {
  if (cell.kind == 6 && !heading_row) {
    ExportConcLineToRTF(doc, cell);
    return;
  }
  // The text comes from the virtual text exporter, so a derived list's override also changes this
  // cell.
  doc.AddRun(DoExportaCellToTXT(cell), heading_row ? 12 : 10, StyleColour(heading_row ? 1 : 0, 0));
  doc.AddTab();
}

// The runs come from the same sections as the text export, and the single tab after them keeps the
// line in one column.
void TQSBaseLemmaMatchCapableList::ExportConcLineToRTF(TRtfDocument& doc, const TGrid_data_rec& cell) {
  const TThreeSectionsOFConcLine s = ConcLinein3Sections(cell);
  const uint32_t base = StyleColour(0, 0);
  doc.AddRun(s.left, 10, base);
  doc.AddRun(s.centre, 10, StyleColour(3, 0));
  doc.AddRun(s.right, 10, base);
  doc.AddTab();
}

}  // namespace qs
