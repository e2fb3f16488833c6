// The in-memory workbook and its writing through libxlsxwriter; see
// workbook.h.
#include "platform/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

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

bool Workbook::SaveAnExcelFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string why;
  std::unique_ptr<SafeFile> file = SafeFile::Create(path, {}, &why);
  if (!file) return fail(path + ": " + why);
  // The workbook is written to a file by name and zipped in place.
  if (file->WritesThrough()) return fail(path + ": a workbook cannot be written to a terminal or pipe");
  std::string tmpdir = Utf16ToUtf8(TempFolder());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.empty() ? nullptr : tmpdir.data();
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(file->TempPath().c_str(), &options);
  if (!book) return fail("cannot start the workbook " + path);

  // Formats of the file, made on first use: the model's formats, plus their
  // wrapped forms, plus the run formats of rich texts.
  std::unordered_map<int64_t, lxw_format*> made;
  auto file_format = [&](int32_t id, bool wrap) -> lxw_format* {
    if (id < 0 && !wrap) return nullptr;
    const int64_t key = (static_cast<int64_t>(id) << 1) | (wrap ? 1 : 0);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    lxw_format* f = workbook_add_format(book);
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
    made.emplace(key, f);
    return f;
  };
  std::unordered_map<uint64_t, lxw_format*> run_formats;
  auto run_format = [&](uint32_t colour, bool bold) -> lxw_format* {
    if (!IsColour(colour) && !bold) return nullptr;
    const uint64_t key = (static_cast<uint64_t>(colour) << 1) | (bold ? 1 : 0);
    auto it = run_formats.find(key);
    if (it != run_formats.end()) return it->second;
    lxw_format* f = workbook_add_format(book);
    if (IsColour(colour)) format_set_font_color(f, RgbOf(colour));
    if (bold) format_set_bold(f);
    run_formats.emplace(key, f);
    return f;
  };

  bool ok = true;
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
    SettleCells(sheet.cells);
    const std::deque<Cell>& cells = sheet.cells;
    auto merges = sheet.merges;
    std::stable_sort(merges.begin(), merges.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    size_t next_merge = 0;
    // Merges are written when their first row comes, before its cells: they
    // write no blank cells, so the row stays the current one.
    auto merges_up_to = [&](uint32_t row) {
      for (; next_merge < merges.size() && static_cast<uint32_t>(std::get<0>(merges[next_merge])) <= row;
           ++next_merge) {
        const auto& [r1, c1, r2, c2] = merges[next_merge];
        worksheet_merge_range(ws, static_cast<lxw_row_t>(r1 - 1), static_cast<lxw_col_t>(c1 - 1),
                              static_cast<lxw_row_t>(r2 - 1), static_cast<lxw_col_t>(c2 - 1), "", nullptr);
      }
    };
    std::vector<lxw_rich_string_tuple> tuples;
    std::vector<lxw_rich_string_tuple*> tuple_ptrs;
    std::vector<std::string> tuple_texts;
    size_t yield_counter = 0;
    for (const Cell& c : cells) {
      if ((++yield_counter & 0xFFF) == 0) MaybeYield();
      merges_up_to(c.row);
      const lxw_row_t row = c.row - 1;
      const lxw_col_t col = static_cast<lxw_col_t>(c.col - 1);
      lxw_format* f = file_format(c.format, (c.modifier & kWrapOn) != 0);
      switch (c.type) {
        case kString: {
          const std::string text(TextAt(c.text));
          if (text.empty()) {
            if (f) worksheet_write_blank(ws, row, col, f);
          } else {
            worksheet_write_string(ws, row, col, text.c_str(), f);
          }
          break;
        }
        case kNumber:
          worksheet_write_number(ws, row, col, c.number, f);
          break;
        case kRich: {
          const RichText& r = rich_[c.text];
          tuples.assign(r.runs, lxw_rich_string_tuple{});
          tuple_texts.assign(r.runs, std::string());
          tuple_ptrs.clear();
          for (uint32_t i = 0; i < r.runs; ++i) {
            const RichRun& run = runs_[r.first_run + i];
            tuple_texts[i] = std::string(TextAt(run.text));
            tuples[i].format = run_format(run.colour, run.bold);
            tuples[i].string = tuple_texts[i].data();
            tuple_ptrs.push_back(&tuples[i]);
          }
          tuple_ptrs.push_back(nullptr);
          worksheet_write_rich_string(ws, row, col, tuple_ptrs.data(), f);
          break;
        }
        default:
          if (f) worksheet_write_blank(ws, row, col, f);
          break;
      }
    }
    merges_up_to(UINT32_MAX);
  }
  const lxw_error closed = workbook_close(book);
  if (!ok || closed != LXW_NO_ERROR) {
    file->Abandon();
    return fail(std::string("the workbook could not be written: ") + lxw_strerror(closed));
  }
  if (!file->Commit()) return fail("the workbook could not be put in place as " + path);
  return true;
}

}  // namespace qs::rt
