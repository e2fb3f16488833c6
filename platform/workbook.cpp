// The in-memory workbook and its writing through libxlsxwriter; see
// workbook.h.
#include "platform/workbook.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "platform/safe_file.h"

namespace qs::rt {
namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-8 of text cleaned for the file format and cut at kMaxCellTextChars
// characters (a surrogate pair is one character).
std::string CellUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t chars = 0;
  for (size_t i = 0; i < text.size() && chars < kMaxCellTextChars; ++i, ++chars) {
    uint32_t cp = text[i];
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      cp = 0x10000u + ((cp - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (IsHigh(text[i]) || IsLow(text[i]) || cp == 0xFFFE || cp == 0xFFFF ||
               (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r')) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

uint32_t RgbOf(uint32_t colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

bool IsColour(uint32_t colour) { return colour <= 0xFFFFFF; }

int HexDigit(char16_t u) {
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::u16string_view s, size_t at, std::u16string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char16_t a = s[at + i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (a != word[i]) return false;
  }
  return true;
}

// Parses a "<font color = "#RRGGBB">" tag at `at`; gives its length and colour
// (red in the low byte).
bool ParseFontTag(std::u16string_view s, size_t at, size_t& length, uint32_t& colour) {
  if (!StartsWithNoCase(s, at, u"<font")) return false;
  size_t i = at + 5;
  auto skip = [&] {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  };
  skip();
  if (!StartsWithNoCase(s, i, u"color")) return false;
  i += 5;
  skip();
  if (i >= s.size() || s[i] != u'=') return false;
  ++i;
  skip();
  const bool quoted = i < s.size() && s[i] == u'"';
  if (quoted) ++i;
  if (i + 7 > s.size() || s[i] != u'#') return false;
  uint32_t rgb = 0;
  for (size_t k = 1; k <= 6; ++k) {
    const int d = HexDigit(s[i + k]);
    if (d < 0) return false;
    rgb = (rgb << 4) | static_cast<uint32_t>(d);
  }
  i += 7;
  if (quoted) {
    if (i >= s.size() || s[i] != u'"') return false;
    ++i;
  }
  skip();
  if (i >= s.size() || s[i] != u'>') return false;
  length = i + 1 - at;
  colour = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  return true;
}

// A character reference at `at` ("&"): its length and code point.
bool ParseReference(std::u16string_view s, size_t at, size_t& length, uint32_t& cp) {
  static const std::pair<std::u16string_view, char16_t> kNamed[] = {
      {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''},
      {u"&nbsp;", 0xA0}};
  for (const auto& [name, unit] : kNamed)
    if (s.substr(at, name.size()) == name) {
      length = name.size();
      cp = unit;
      return true;
    }
  if (at + 2 >= s.size() || s[at + 1] != u'#') return false;
  size_t i = at + 2;
  const bool hex = s[i] == u'x' || s[i] == u'X';
  if (hex) ++i;
  uint32_t v = 0;
  size_t digits = 0;
  while (i < s.size() && digits < 8) {
    const int d = HexDigit(s[i]);
    if (d < 0 || (!hex && d > 9)) break;
    v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= s.size() || s[i] != u';') return false;
  length = i + 1 - at;
  cp = (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? 0xFFFD : v;
  return true;
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// A valid sheet-name character.
char16_t SheetNameUnit(char16_t u) {
  switch (u) {
    case u'[': case u']': case u':': case u'*': case u'?': case u'/': case u'\\':
      return u'_';
    default:
      return u < 0x20 ? u'_' : u;
  }
}

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& u : out)
    if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
  return out;
}

}  // namespace

std::vector<HtmlRun> ParseHtmlFragment(std::u16string_view s) {
  std::vector<HtmlRun> runs;
  std::vector<uint32_t> colours;
  int bold = 0;
  HtmlRun current;
  auto close_run = [&] {
    if (!current.text.empty()) runs.push_back(current);
    current.text.clear();
    current.colour = colours.empty() ? kNoColour : colours.back();
    current.bold = bold > 0;
  };
  for (size_t i = 0; i < s.size();) {
    size_t length = 0;
    uint32_t value = 0;
    if (s[i] == u'<') {
      if (ParseFontTag(s, i, length, value)) {
        colours.push_back(value);
        close_run();
        i += length;
        continue;
      }
      if (StartsWithNoCase(s, i, u"</font>")) {
        if (!colours.empty()) colours.pop_back();
        close_run();
        i += 7;
        continue;
      }
      if (StartsWithNoCase(s, i, u"<b>")) {
        ++bold;
        close_run();
        i += 3;
        continue;
      }
      if (StartsWithNoCase(s, i, u"</b>")) {
        if (bold > 0) --bold;
        close_run();
        i += 4;
        continue;
      }
    } else if (s[i] == u'&' && ParseReference(s, i, length, value)) {
      AppendCodePoint(current.text, value);
      i += length;
      continue;
    }
    current.text += s[i++];
  }
  close_run();
  return runs;
}

Workbook::Workbook() { StartAnExcelFile(1); }
Workbook::~Workbook() = default;

void Workbook::StartAnExcelFile(int32_t sheets) {
  CloseAnExcelFile();
  sheets = std::clamp(sheets, 1, 255);
  for (int32_t i = 0; i < sheets; ++i) AddASheet();
  active_ = 0;
}

int32_t Workbook::AddASheet() {
  if (sheets_.size() >= 255) return ExcelSheetCount();
  Sheet s;
  sheets_.push_back(std::move(s));
  const std::string n = "Sheet" + std::to_string(sheets_.size());
  sheets_.back().name = ValidSheetName(std::u16string(n.begin(), n.end()), sheets_.size() - 1);
  return ExcelSheetCount();
}

bool Workbook::SetAnActiveSheet(int32_t sheet) {
  if (sheet < 1 || sheet > ExcelSheetCount()) return false;
  active_ = static_cast<size_t>(sheet - 1);
  return true;
}

std::u16string Workbook::ValidSheetName(std::u16string_view wanted, size_t own_index) const {
  std::u16string base;
  for (char16_t u : wanted) base += SheetNameUnit(u);
  while (!base.empty() && base.front() == u'\'') base.front() = u'_';
  while (!base.empty() && base.back() == u'\'') base.back() = u'_';
  if (base.empty()) base = u"Sheet";
  // Never cut a surrogate pair in two.
  auto cut = [](std::u16string s, size_t n) {
    if (s.size() > n) {
      s.resize(n);
      if (!s.empty() && IsHigh(s.back())) s.back() = u'_';
    }
    return s;
  };
  auto taken = [&](const std::u16string& name) {
    const std::u16string low = Lower(name);
    for (size_t i = 0; i < sheets_.size(); ++i)
      if (i != own_index && Lower(sheets_[i].name) == low) return true;
    return false;
  };
  std::u16string name = cut(base, 31);
  for (int n = 2; taken(name) && n < 1000; ++n) {
    const std::string suffix = "~" + std::to_string(n);
    name = cut(base, 31 - suffix.size()) + std::u16string(suffix.begin(), suffix.end());
  }
  return name;
}

std::u16string Workbook::SetAnActiveSheetname(std::u16string_view name) {
  sheets_[active_].name = ValidSheetName(name, active_);
  return sheets_[active_].name;
}

std::u16string Workbook::SheetName(int32_t sheet) const {
  return sheet >= 1 && sheet <= ExcelSheetCount() ? sheets_[static_cast<size_t>(sheet - 1)].name : u"";
}

void Workbook::SetAColumnWidthInChars(int32_t column, int32_t dots, double chars) {
  if (column < 1 || column > kMaxWorkbookColumns || !std::isfinite(chars)) return;
  sheets_[active_].widths[column] = std::clamp(chars, 0.0, 255.0);
}

int32_t Workbook::DefinedFormatNum0Based(int32_t, std::u16string_view pattern, int32_t alignment, bool bold,
                                         int32_t, int32_t, int32_t, uint32_t font_colour,
                                         uint32_t background_colour, int32_t) {
  Format f;
  f.pattern = CellUtf8(pattern);
  f.alignment = alignment;
  f.font_colour = IsColour(font_colour) ? font_colour : kNoColour;
  f.background_colour = IsColour(background_colour) ? background_colour : kNoColour;
  f.bold = bold;
  formats_.push_back(f);
  const int32_t id = static_cast<int32_t>(formats_.size()) - 1;
  format_index_.emplace(f.Key(), id);
  return id;
}

int32_t Workbook::FormatWith(int32_t base, uint32_t colour, bool bold, bool wrap) {
  Format f = base >= 0 && base < FormatCount() ? formats_[static_cast<size_t>(base)] : Format{};
  if (IsColour(colour)) f.font_colour = colour;
  f.bold = f.bold || bold;
  f.wrap = wrap;
  auto it = format_index_.find(f.Key());
  if (it != format_index_.end()) return it->second;
  formats_.push_back(f);
  const int32_t id = static_cast<int32_t>(formats_.size()) - 1;
  format_index_.emplace(f.Key(), id);
  return id;
}

Workbook::Cell* Workbook::NewCell(int32_t row, int32_t col, uint8_t type) {
  if (row < 1 || row > kMaxWorkbookRows || col < 1 || col > kMaxWorkbookColumns) return nullptr;
  Cell c{};
  c.row = static_cast<uint32_t>(row);
  c.col = static_cast<uint16_t>(col);
  c.type = type;
  c.format = -1;
  sheets_[active_].cells.push_back(c);
  return &sheets_[active_].cells.back();
}

uint64_t Workbook::StoreText(std::u16string_view text) {
  const std::string bytes = CellUtf8(text);
  const uint64_t at = text_pool_.size();
  text_pool_ += bytes;
  return (at << 24) | bytes.size();
}

std::string_view Workbook::TextAt(uint64_t text) const {
  return std::string_view(text_pool_).substr(text >> 24, text & 0xFFFFFF);
}

void Workbook::SetACellString(int32_t row, int32_t col, std::u16string_view text) {
  SetACellStringWithFormat(row, col, text, -1);
}

void Workbook::SetACellStringWithFormat(int32_t row, int32_t col, std::u16string_view text, int32_t format) {
  if (Cell* c = NewCell(row, col, kString)) {
    c->text = StoreText(text);
    c->format = format;
  }
}

void Workbook::SetHtml(int32_t row, int32_t col, std::u16string_view html, int32_t format) {
  const std::vector<HtmlRun> runs = ParseHtmlFragment(html);
  if (runs.empty()) {
    SetACellStringWithFormat(row, col, u"", format);
    return;
  }
  if (runs.size() == 1) {
    const int32_t f = (IsColour(runs[0].colour) || runs[0].bold) ? FormatWith(format, runs[0].colour, runs[0].bold, false)
                                                                 : format;
    SetACellStringWithFormat(row, col, runs[0].text, f);
    return;
  }
  Cell* c = NewCell(row, col, kRich);
  if (!c) return;
  c->format = format;
  c->text = rich_.size();
  rich_.push_back({static_cast<uint32_t>(runs_.size()), static_cast<uint32_t>(runs.size())});
  size_t chars = 0;
  for (const HtmlRun& r : runs) {
    // The whole cell keeps to the text limit.
    const size_t room = kMaxCellTextChars > chars ? kMaxCellTextChars - chars : 0;
    const std::u16string_view t = std::u16string_view(r.text).substr(0, std::min(r.text.size(), room));
    chars += t.size();
    runs_.push_back({StoreText(t.empty() ? std::u16string_view(u" ") : t), r.colour, r.bold});
  }
}

void Workbook::SetACellHTMLString(int32_t row, int32_t col, std::u16string_view html) { SetHtml(row, col, html, -1); }
void Workbook::SetACellHTMLStringWithFormat(int32_t row, int32_t col, std::u16string_view html, int32_t format) {
  SetHtml(row, col, html, format);
}

void Workbook::SetACellInt(int32_t row, int32_t col, int64_t value) { SetACellIntWithFormat(row, col, value, -1); }
void Workbook::SetACellIntWithFormat(int32_t row, int32_t col, int64_t value, int32_t format) {
  SetACellDoubleWithFormat(row, col, static_cast<double>(value), format);
}
void Workbook::SetACellDouble(int32_t row, int32_t col, double value) {
  SetACellDoubleWithFormat(row, col, value, -1);
}
void Workbook::SetACellDoubleWithFormat(int32_t row, int32_t col, double value, int32_t format) {
  if (!std::isfinite(value)) {
    SetACellStringWithFormat(row, col, u"", format);
    return;
  }
  if (Cell* c = NewCell(row, col, kNumber)) {
    c->number = value;
    c->format = format;
  }
}

void Workbook::FormatACellDefinedFormatNum(int32_t row, int32_t col, int32_t format) {
  if (Cell* c = NewCell(row, col, kModifier)) {
    c->modifier = kSetsFormat;
    c->format = format;
  }
}

void Workbook::SetACellWordWrap(int32_t row, int32_t col, bool wrap) {
  if (Cell* c = NewCell(row, col, kModifier)) c->modifier = static_cast<uint8_t>(kSetsWrap | (wrap ? kWrapOn : 0));
}

void Workbook::MergeCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t columns) {
  if (c2 == -1) c2 = c1 + std::max(columns, 1) - 1;
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  if (r1 < 1 || c1 < 1 || r2 > kMaxWorkbookRows) return;
  c2 = std::min(c2, kMaxWorkbookColumns);
  if (r1 == r2 && c1 == c2) return;
  sheets_[active_].merges.emplace_back(r1, c1, r2, c2);
}

void Workbook::CloseAnExcelFile() {
  sheets_.clear();
  active_ = 0;
  formats_.clear();
  format_index_.clear();
  text_pool_.clear();
  rich_.clear();
  runs_.clear();
}

size_t Workbook::CellCount() const {
  size_t n = 0;
  for (const Sheet& s : sheets_) n += s.cells.size();
  return n;
}

void Workbook::SettleCells(std::deque<Cell>& cells) {
  auto before = [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
  if (!std::is_sorted(cells.begin(), cells.end(), before)) std::stable_sort(cells.begin(), cells.end(), before);
  size_t out = 0;  // cells [0, out) are settled
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell c = cells[i];
    const bool same = out > 0 && cells[out - 1].row == c.row && cells[out - 1].col == c.col;
    if (!same) {
      cells[out++] = c;
      continue;
    }
    Cell& t = cells[out - 1];
    if (c.type == kModifier) {
      if (c.modifier & kSetsFormat) t.format = c.format;
      if (c.modifier & kSetsWrap) t.modifier = static_cast<uint8_t>((t.modifier & ~kWrapOn) | kSetsWrap | (c.modifier & kWrapOn));
    } else {
      // A new value keeps a format or wrap given to the cell before.
      const int32_t format = c.format >= 0 ? c.format : t.format;
      const uint8_t wrap = t.modifier & (kSetsWrap | kWrapOn);
      t = c;
      t.format = format;
      t.modifier = wrap;
    }
  }
  cells.resize(out);
}

std::u16string Workbook::CellText(int32_t sheet, int32_t row, int32_t col) const {
  if (sheet < 1 || sheet > ExcelSheetCount()) return u"";
  std::deque<Cell> cells = sheets_[static_cast<size_t>(sheet - 1)].cells;
  SettleCells(cells);
  for (const Cell& c : cells) {
    if (c.row != static_cast<uint32_t>(row) || c.col != col) continue;
    switch (c.type) {
      case kString: return Utf8ToUtf16(TextAt(c.text));
      case kNumber: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", c.number);
        return Utf8ToUtf16(buf);
      }
      case kRich: {
        std::u16string t;
        const RichText& r = rich_[c.text];
        for (uint32_t i = 0; i < r.runs; ++i) t += Utf8ToUtf16(TextAt(runs_[r.first_run + i].text));
        return t;
      }
      default: return u"";
    }
  }
  return u"";
}

namespace {

// ---- the cell data of a sheet, written as XML by this layer ----
//
// The library writes the frame of the workbook (parts, styles, sheet
// properties, columns, merges) with sheets that hold no cells; their rows
// are written here in the same XML the library writes for a sheet in its
// constant-memory mode (inline strings, "%.16G" numbers, rich text runs with
// their font properties), straight into the archive. Writing each rich text
// through the library goes through a temporary file per cell, which made a
// vedivarance (every line a rich text) slow to export.

// "A".."XFD" of a 1-based column.
void AppendColumnName(std::string& out, uint32_t col) {
  char buf[4];
  int n = 0;
  while (col > 0) {
    const uint32_t d = (col - 1) % 26;
    buf[n++] = static_cast<char>('A' + d);
    col = (col - 1) / 26;
  }
  while (n > 0) out += buf[--n];
}

void AppendDecimal(std::string& out, uint64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

void AppendCellName(std::string& out, uint32_t row, uint32_t col) {
  AppendColumnName(out, col);
  AppendDecimal(out, row);
}

// A number as "%.16G" writes it; whole numbers of up to 15 digits (most
// cells) without the formatting call.
void AppendNumber(std::string& out, double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
    if (v < 0) out += '-';
    AppendDecimal(out, static_cast<uint64_t>(std::fabs(v)));
    return;
  }
  char buf[40];
  const int n = std::snprintf(buf, sizeof buf, "%.16G", v);
  out.append(buf, static_cast<size_t>(n));
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the "_" at `at` starts text a reader would take for an escape
// "_xHHHH_" (whatever follows the four digits: a carriage return written
// after them begins with "_" too).
bool StartsEscapeLikeText(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at + 1] != 'x') return false;
  for (size_t k = at + 2; k < at + 6; ++k)
    if (!IsHexDigit(text[k])) return false;
  return true;
}

// The text as the format stores it: a carriage return (the only control
// left in a cleaned text besides TAB and LF) as the escape "_x000D_", the
// "_" of text that looks like such an escape as "_x005F_" (so that it reads
// back as written), then "&", "<" and ">" as entities.
void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '_': out += StartsEscapeLikeText(text, i) ? "_x005F_" : "_"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "_x000D_"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
          char buf[8];
          std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
}

// <t> with the text; its spaces kept when it starts or ends with one.
// `escaped_test` says whether that test looks at the escaped text (a plain
// cell: a carriage return, written "_x000D_", is no space there) or at the
// text itself (a run of a rich text).
void AppendTextElement(std::string& out, std::string_view text, bool escaped_test) {
  auto space = [&](char c) { return IsCSpace(c) && !(escaped_test && (c == '\r' || c == '\v' || c == '\f')); };
  const bool keep = !text.empty() && (space(text.front()) || space(text.back()));
  out += keep ? "<t xml:space=\"preserve\">" : "<t>";
  AppendEscaped(out, text);
  out += "</t>";
}

void AppendStyle(std::string& out, int32_t xf) {
  if (xf <= 0) return;
  out += " s=\"";
  AppendDecimal(out, static_cast<uint32_t>(xf));
  out += '"';
}

void AppendRunFont(std::string& out, uint32_t colour, bool bold) {
  out += "<rPr>";
  if (bold) out += "<b/>";
  out += "<sz val=\"11\"/>";
  if (IsColour(colour)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "<color rgb=\"FF%06X\"/>", RgbOf(colour));
    out += buf;
  } else {
    out += "<color theme=\"1\"/>";
  }
  out += "<rFont val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></rPr>";
}

// The range a sheet's cells and merges cover, as the dimension element
// gives it ("A1" for an empty sheet).
std::string DimensionOf(uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2) {
  std::string out = "<dimension ref=\"";
  if (r1 > r2) {
    out += "A1";
  } else {
    AppendCellName(out, r1, c1);
    if (r1 != r2 || c1 != c2) {
      out += ':';
      AppendCellName(out, r2, c2);
    }
  }
  out += "\"/>";
  return out;
}

}  // namespace

// Streams the XML of one sheet into the archive: the frame's text before
// its empty sheet data, the rows, and the frame's text after it.
class Workbook::SheetWriter {
 public:
  SheetWriter(const Workbook& book, const Sheet& sheet, std::string head, std::string tail,
              const std::vector<int32_t>& xf_of, const std::vector<int32_t>& wrapped_xf_of, int32_t stop_at_start)
      : book_(book), sheet_(sheet), xf_of_(xf_of), wrapped_xf_of_(wrapped_xf_of), stop_at_start_(stop_at_start) {
    buffer_ = std::move(head);
    tail_ = std::move(tail);
  }

  bool stopped() const { return stopped_; }

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<SheetWriter*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN: return 0;
      case ZIP_SOURCE_READ: return self->Read(static_cast<char*>(data), len);
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        zip_stat_t* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error_, data, len);
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

 private:
  zip_int64_t Read(char* data, zip_uint64_t len) {
    while (sent_ == buffer_.size() && !done_) {
      buffer_.clear();
      sent_ = 0;
      Fill();
      if (stopped_) {
        zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
        return -1;
      }
    }
    const size_t n = std::min<size_t>(len, buffer_.size() - sent_);
    std::memcpy(data, buffer_.data() + sent_, n);
    sent_ += n;
    return static_cast<zip_int64_t>(n);
  }

  // Adds about 256 KiB of rows to the buffer, or the rest and the tail.
  void Fill() {
    const std::deque<Cell>& cells = sheet_.cells;
    while (next_ < cells.size() && buffer_.size() < (256u << 10)) {
      const Cell& c = cells[next_++];
      if ((next_ & 0x3FF) == 0) {
        YieldIfDue();
        if (stop_at_start_ == 0 && StopState() != 0) {
          stopped_ = true;
          return;
        }
      }
      AppendCell(c);
    }
    if (next_ == cells.size()) {
      if (row_open_) buffer_ += "</row>";
      row_open_ = false;
      buffer_ += tail_;
      done_ = true;
    }
  }

  void OpenRow(uint32_t row) {
    if (row_open_ && row == row_) return;
    if (row_open_) buffer_ += "</row>";
    buffer_ += "<row r=\"";
    AppendDecimal(buffer_, row);
    buffer_ += "\">";
    row_open_ = true;
    row_ = row;
  }

  void StartCell(const Cell& c, int32_t xf) {
    OpenRow(c.row);
    buffer_ += "<c r=\"";
    AppendCellName(buffer_, c.row, c.col);
    buffer_ += '"';
    AppendStyle(buffer_, xf);
  }

  void AppendCell(const Cell& c) {
    const bool wrap = (c.modifier & kWrapOn) != 0;
    const bool has_format = c.format >= 0 || wrap;
    int32_t xf = 0;
    if (c.format >= 0 && static_cast<size_t>(c.format) < xf_of_.size())
      xf = (wrap ? wrapped_xf_of_ : xf_of_)[static_cast<size_t>(c.format)];
    else if (wrap)
      xf = wrapped_xf_of_.back();  // the wrapped form of no format
    switch (c.type) {
      case kString: {
        const std::string_view text = book_.TextAt(c.text);
        if (text.empty()) {
          if (has_format) {
            StartCell(c, xf);
            buffer_ += "/>";
          }
          return;
        }
        StartCell(c, xf);
        buffer_ += " t=\"inlineStr\"><is>";
        AppendTextElement(buffer_, text, true);
        buffer_ += "</is></c>";
        return;
      }
      case kNumber: {
        StartCell(c, xf);
        buffer_ += "><v>";
        AppendNumber(buffer_, c.number);
        buffer_ += "</v></c>";
        return;
      }
      case kRich: {
        StartCell(c, xf);
        buffer_ += " t=\"inlineStr\"><is>";
        const RichText& r = book_.rich_[c.text];
        for (uint32_t i = 0; i < r.runs; ++i) {
          const RichRun& run = book_.runs_[r.first_run + i];
          buffer_ += "<r>";
          if (IsColour(run.colour) || run.bold || i > 0) AppendRunFont(buffer_, run.colour, run.bold);
          AppendTextElement(buffer_, book_.TextAt(run.text), false);
          buffer_ += "</r>";
        }
        buffer_ += "</is></c>";
        return;
      }
      default:
        if (has_format) {
          StartCell(c, xf);
          buffer_ += "/>";
        }
        return;
    }
  }

  const Workbook& book_;
  const Sheet& sheet_;
  const std::vector<int32_t>& xf_of_;
  const std::vector<int32_t>& wrapped_xf_of_;
  const int32_t stop_at_start_;
  std::string buffer_;
  std::string tail_;
  size_t sent_ = 0;
  size_t next_ = 0;
  bool row_open_ = false;
  uint32_t row_ = 0;
  bool done_ = false;
  bool stopped_ = false;
  zip_error_t error_{};
};

namespace {

// The whole entry `name` of an open archive; false when it is not there.
bool ReadEntry(zip_t* archive, const char* name, std::string& out) {
  const zip_int64_t index = zip_name_locate(archive, name, 0);
  if (index < 0) return false;
  zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!f) return false;
  out.clear();
  char buf[1 << 14];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  return n == 0;
}

// Whether `name` is exactly a frame's name, "workbook.<pid>.<n>.xlsx", or
// libzip's file beside it ("...xlsx." and six letters or digits); its pid.
long FrameOwner(const char* name) {
  if (std::strncmp(name, "workbook.", 9) != 0 || !std::isdigit(static_cast<unsigned char>(name[9]))) return -1;
  char* end = nullptr;
  const long pid = std::strtol(name + 9, &end, 10);
  if (pid <= 0 || end == name + 9 || *end != '.' || !std::isdigit(static_cast<unsigned char>(end[1]))) return -1;
  const char* p = end + 1;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (std::strncmp(p, ".xlsx", 5) != 0) return -1;
  p += 5;
  if (*p == '\0') return pid;
  if (*p++ != '.') return -1;
  for (int k = 0; k < 6; ++k, ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return -1;
  return *p == '\0' ? pid : -1;
}

// Removes what saves of processes now gone left in the temporary folder:
// frames and libzip's files beside them (a run killed during a save), only
// regular files of this user.
void RemoveFramesOfGoneProcesses(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const long pid = FrameOwner(e->d_name);
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) ::unlink(path.c_str());
  }
  ::closedir(d);
}

// Copies the file at `path` into `file`.
bool CopyInto(const std::string& path, SafeFile& file) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  std::vector<char> buf(1 << 20);
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) ok = file.Write(buf.data(), n);
  ok = ok && !std::ferror(in);
  std::fclose(in);
  return ok;
}

}  // namespace

bool Workbook::SaveAnExcelFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A stop asked during the save abandons it (the previous file stays); one
  // left from before the save does not count.
  const int32_t stop_at_start = StopState();
  std::string why;
  std::unique_ptr<SafeFile> file = SafeFile::Create(path, {}, &why);
  if (!file) return fail(path + ": " + why);
  if (file->WritesThrough()) return fail(path + ": a workbook cannot be written to a terminal or pipe");
  // The frame is written by name into the private temporary folder, its
  // sheets are filled in there, and the finished archive is copied into the
  // file beside the target.
  std::string tmpdir = Utf16ToUtf8(TempFolder());
  // Leftovers are looked for only in the suite's own temporary folder, never
  // in a shared one.
  const bool own_folder = !tmpdir.empty();
  if (tmpdir.empty()) tmpdir = "/tmp";
  static std::atomic<uint32_t> frames{0};
  if (own_folder) {
    // Each temporary folder is looked through once per process.
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    const std::lock_guard<std::mutex> lock(mutex);
    if (cleaned.insert(tmpdir).second) RemoveFramesOfGoneProcesses(tmpdir);
  }
  const std::string frame_path =
      tmpdir + "/workbook." + std::to_string(::getpid()) + "." + std::to_string(frames.fetch_add(1)) + ".xlsx";
  struct FrameFile {
    std::string path;
    ~FrameFile() { ::unlink(path.c_str()); }
  } frame{frame_path};
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(frame_path.c_str(), &options);
  if (!book) return fail("cannot start the workbook " + path);

  // The file's formats: each model format, its wrapped form, and the
  // wrapped form of no format (last), made and given their style numbers in
  // the order the cells first use them.
  std::vector<int32_t> xf_of(formats_.size(), 0), wrapped_xf_of(formats_.size() + 1, 0);
  std::vector<lxw_format*> made(2 * (formats_.size() + 1), nullptr);
  auto style_of = [&](int32_t id, bool wrap) {
    const size_t slot =
        2 * (id >= 0 && id < FormatCount() ? static_cast<size_t>(id) : formats_.size()) + (wrap ? 1 : 0);
    lxw_format*& f = made[slot];
    if (!f) {
      f = workbook_add_format(book);
      if (id >= 0 && id < FormatCount()) {
        const Format& m = formats_[static_cast<size_t>(id)];
        if (!m.pattern.empty()) format_set_num_format(f, m.pattern.c_str());
        if (m.alignment == 1) format_set_align(f, LXW_ALIGN_LEFT);
        if (m.alignment == 2) format_set_align(f, LXW_ALIGN_RIGHT);
        if (IsColour(m.font_colour)) format_set_font_color(f, RgbOf(m.font_colour));
        if (IsColour(m.background_colour)) {
          format_set_pattern(f, LXW_PATTERN_SOLID);
          format_set_bg_color(f, RgbOf(m.background_colour));
        }
        if (m.bold) format_set_bold(f);
      }
      if (wrap) format_set_text_wrap(f);
      const int32_t xf = lxw_format_get_xf_index(f);
      if (id >= 0 && id < FormatCount())
        (wrap ? wrapped_xf_of : xf_of)[static_cast<size_t>(id)] = xf;
      else
        wrapped_xf_of.back() = xf;
    }
  };

  bool ok = true;
  std::vector<std::array<uint32_t, 4>> extents;  // rows and columns each sheet covers
  for (size_t si = 0; si < sheets_.size() && ok; ++si) {
    Sheet& sheet = sheets_[si];
    const std::string name = Utf16ToUtf8(sheet.name);
    lxw_worksheet* ws = workbook_add_worksheet(book, name.c_str());
    if (!ws) {
      ok = false;
      break;
    }
    if (si == active_) worksheet_activate(ws);
    for (const auto& [col, width] : sheet.widths)
      worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width, nullptr);
    std::array<uint32_t, 4> extent{UINT32_MAX, UINT32_MAX, 0, 0};
    auto cover = [&](uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2) {
      extent[0] = std::min(extent[0], r1);
      extent[1] = std::min(extent[1], c1);
      extent[2] = std::max(extent[2], r2);
      extent[3] = std::max(extent[3], c2);
    };
    for (const auto& [r1, c1, r2, c2] : sheet.merges) {
      worksheet_merge_range(ws, static_cast<lxw_row_t>(r1 - 1), static_cast<lxw_col_t>(c1 - 1),
                            static_cast<lxw_row_t>(r2 - 1), static_cast<lxw_col_t>(c2 - 1), "", nullptr);
      // A merge widens the sheet's range by its last cell only, as the
      // library counts it.
      cover(static_cast<uint32_t>(r2), static_cast<uint32_t>(c2), static_cast<uint32_t>(r2), static_cast<uint32_t>(c2));
    }
    SettleCells(sheet.cells);
    size_t counter = 0;
    for (const Cell& c : sheet.cells) {
      if ((++counter & 0xFFF) == 0 && YieldIfDue() != 0 && stop_at_start == 0) {
        ok = false;
        break;
      }
      const bool wrap = (c.modifier & kWrapOn) != 0;
      const bool has_format = c.format >= 0 || wrap;
      // What the sheet writes: a value, or an empty cell that has a format.
      const bool written =
          c.type == kNumber || c.type == kRich || (c.type == kString && (c.text & 0xFFFFFF) != 0) || has_format;
      if (!written) continue;
      if (has_format) style_of(c.format, wrap);
      cover(c.row, c.col, c.row, c.col);
    }
    extents.push_back(extent);
  }
  lxw_error closed = workbook_close(book);
  if (stop_at_start == 0 && StopState() != 0) {
    file->Abandon();
    return fail("stopped");
  }
  if (!ok || closed != LXW_NO_ERROR) {
    file->Abandon();
    return fail(std::string("the workbook could not be written: ") + lxw_strerror(closed));
  }

  int zip_err = 0;
  zip_t* archive = zip_open(frame_path.c_str(), 0, &zip_err);
  if (!archive) {
    file->Abandon();
    return fail("the workbook could not be written: its archive cannot be opened");
  }
  std::vector<std::unique_ptr<SheetWriter>> writers;
  for (size_t si = 0; si < sheets_.size() && ok; ++si) {
    const std::string entry = "xl/worksheets/sheet" + std::to_string(si + 1) + ".xml";
    std::string frame_xml;
    // The frame's sheet data is empty: "<sheetData/>", or an open and a
    // close tag when the sheet has merges.
    size_t data = std::string::npos, data_length = 0;
    if (ReadEntry(archive, entry.c_str(), frame_xml)) {
      for (const std::string_view form :
           {std::string_view("<sheetData/>"), std::string_view("<sheetData></sheetData>")})
        if ((data = frame_xml.find(form)) != std::string::npos) {
          data_length = form.size();
          break;
        }
    }
    const size_t dim = frame_xml.find("<dimension ");
    const size_t dim_end = dim == std::string::npos ? dim : frame_xml.find("/>", dim);
    if (data == std::string::npos || dim_end == std::string::npos || dim_end > data) {
      ok = false;
      break;
    }
    const auto& e = extents[si];
    if (e[0] > e[2]) continue;  // no cell and no merge: the frame's sheet is the sheet
    std::string head = frame_xml.substr(0, dim) + DimensionOf(e[0], e[1], e[2], e[3]) +
                       frame_xml.substr(dim_end + 2, data - dim_end - 2);
    std::string tail = frame_xml.substr(data + data_length);
    head += "<sheetData>";
    tail = "</sheetData>" + tail;
    writers.push_back(std::make_unique<SheetWriter>(*this, sheets_[si], std::move(head), std::move(tail), xf_of,
                                                    wrapped_xf_of, stop_at_start));
    zip_source_t* source = zip_source_function(archive, &SheetWriter::Callback, writers.back().get());
    // The frame's entry goes and the sheet is added anew: a replaced entry
    // keeps the library's compression method and with it libzip's slowest
    // level, which the speed of the export cannot afford.
    const zip_int64_t old_index = zip_name_locate(archive, entry.c_str(), 0);
    const zip_int64_t index = !source || old_index < 0 || zip_delete(archive, static_cast<zip_uint64_t>(old_index)) != 0
                                  ? -1
                                  : zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 2) != 0) {
      if (source && index < 0) zip_source_free(source);
      ok = false;
      break;
    }
  }
  if (!ok) {
    zip_discard(archive);
    file->Abandon();
    return fail("the workbook could not be written: a sheet of its frame is not as expected");
  }
  if (zip_close(archive) != 0) {
    std::string reason = zip_error_strerror(zip_get_error(archive));
    zip_discard(archive);
    file->Abandon();
    for (const auto& w : writers)
      if (w->stopped()) return fail("stopped");
    return fail("the workbook could not be written: " + reason);
  }
  if (!CopyInto(frame_path, *file) || !file->Commit()) return fail("the workbook could not be put in place as " + path);
  return true;
}

}  // namespace qs::rt
