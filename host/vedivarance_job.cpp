// The vedivarance job: the lines (or collocate rows) printed, the summary,
// the vedivarance file and its exports; see jobs.h.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs.h"
#include "library.h"
#include "output_names.h"
#include "staging.h"
#include "stop.h"
#include "terminal.h"
#include "texts.h"
#include "utf.h"

namespace corpus {
namespace {

// ---- vedivarance lines ----

// How the lines are printed: on a terminal lined up on the search word
// (marked in bold), the left context `left` characters wide and the line
// as wide as the terminal; elsewhere "left<TAB>hit<TAB>right" with `left`
// and `right` characters of context at most.
struct LineLayout {
  bool terminal = false;
  bool mark = false;
  int columns = 0;           // the terminal's (0: not a terminal)
  std::optional<int> width;  // --width
  size_t left = 40, right = 40;
  bool left_fixed = false;
};

LineLayout LayoutFor(const Options& o) {
  LineLayout l;
  l.columns = TerminalColumns(1);
  l.terminal = l.columns > 0;
  const char* term = std::getenv("TERM");
  l.mark = l.terminal && !(term != nullptr && std::string(term) == "dumb");
  l.width = o.width;
  if (o.width) l.left = l.right = static_cast<size_t>(*o.width);
  return l;
}

// Control characters (tabs, line breaks) as spaces, each run of spaces as one.
std::u32string Cleaned(std::u16string_view part) {
  std::u32string out;
  for (char32_t c : CodePoints(part)) {
    if (c < 32 || c == 0x7F) c = U' ';
    if (c == U' ' && !out.empty() && out.back() == U' ') continue;
    out.push_back(c);
  }
  return out;
}

std::u32string Trimmed(const std::u32string& s) {
  const size_t a = s.find_first_not_of(U' ');
  if (a == std::u32string::npos) return {};
  return s.substr(a, s.find_last_not_of(U' ') - a + 1);
}

// The hit's length in the line. The line's runs of spaces and line breaks
// are collapsed, so its length in the text (hit_characters) runs past its
// end there when its words stand apart; the search word's own sort entry
// (position 0, sort_positions[5]) measures it in the line.
int32_t HitLengthInLine(const TAPIHitlinerEntryRec& rec) {
  const TAPISortInfoRec& centre = rec.sort_positions[5];
  return centre.start_position == 0 && centre.length > 0 ? centre.length : rec.hit_characters;
}

void PrintLine(const TAPIHitlinerEntryRec& rec, LineLayout& layout) {
  const std::u16string line = rec.conc_line;
  const size_t mid = std::min(line.size(), static_cast<size_t>(std::max(0, rec.midpoint)));
  const size_t end = std::min(line.size(), mid + static_cast<size_t>(std::max(0, HitLengthInLine(rec))));
  const std::u32string left_as_is = Cleaned(std::u16string_view(line).substr(0, mid));
  const std::u32string right_as_is = Cleaned(std::u16string_view(line).substr(end));
  std::u32string left = Trimmed(left_as_is);
  const std::u32string hit = Trimmed(Cleaned(std::u16string_view(line).substr(mid, end - mid)));
  std::u32string right = Trimmed(right_as_is);
  if (layout.terminal && !layout.width) {
    // As much context as fits: the left side is fixed by the first line (so
    // that the search words line up), the right side takes what is left.
    const size_t usable = static_cast<size_t>(std::max(layout.columns - 1, 0));
    if (!layout.left_fixed) layout.left = usable > hit.size() + 2 ? (usable - hit.size() - 2) / 2 : 0;
    layout.left_fixed = true;
    const size_t used = layout.left + hit.size() + 2;
    layout.right = usable > used ? usable - used : 0;
  }
  if (left.size() > layout.left) left = Trimmed(left.substr(left.size() - layout.left));
  if (right.size() > layout.right) right = Trimmed(right.substr(0, layout.right));
  if (!layout.terminal) {
    PrintText(ToUtf8(left) + "\t" + ToUtf8(hit) + "\t" + ToUtf8(right));
    return;
  }
  // The hit keeps the text's spacing ("man, take", not "man , take"); the
  // left side takes the column of a missing space, so the hits line up.
  const bool space_before = left.empty() || left_as_is.back() == U' ';
  const bool space_after = !right_as_is.empty() && right_as_is.front() == U' ';
  const size_t left_columns = layout.left + (space_before ? 0 : 1);
  const std::string pad(left_columns > left.size() ? left_columns - left.size() : 0, ' ');
  const std::string marked = layout.mark ? "\033[1m" + ToUtf8(hit) + "\033[0m" : ToUtf8(hit);
  PrintText(pad + ToUtf8(left) + (space_before ? " " : "") + marked + (space_after ? " " : "") +
            ToUtf8(right));
}

// The search words as typed, in the library's order and numbering: "cat/dog"
// as "cat", "dog". A "/" inside quotes, "{...}" or a tag "<...>" does not
// separate; blanks and controls at an item's ends go, and empty items too.
std::vector<std::string> TypedSearchWords(const std::string& words) {
  std::vector<std::string> out;
  size_t start = 0, i = 0;
  const auto cut = [&](size_t end) {
    while (start < end && static_cast<unsigned char>(words[start]) <= ' ') ++start;
    while (end > start && static_cast<unsigned char>(words[end - 1]) <= ' ') --end;
    if (end > start) out.push_back(words.substr(start, end - start));
  };
  while (i < words.size()) {
    const char c = words[i];
    if (c == '"' || c == '{') {
      const size_t close = words.find(c == '"' ? '"' : '}', i + 1);
      i = close == std::string::npos ? words.size() : close + 1;
    } else if (c == '<') {
      // A bracket counts only when its closing one follows.
      const size_t close = words.find('>', i + 1);
      i = close == std::string::npos ? i + 1 : close + 1;
    } else if (c == '/') {
      cut(i);
      start = ++i;
    } else {
      ++i;
    }
  }
  cut(words.size());
  return out;
}

// The first n collocate rows: search word, word, total, left, right, then the
// counts by position from the leftmost; on a terminal under a heading line.
void PrintCollocates(int32_t n, const std::vector<std::string>& search_words) {
  TAPICollocateEntryRec rec;
  for (int32_t i = 0; i < n; ++i) {
    api.collocate_details(&rec, i);
    const int32_t used = std::clamp(rec.freqs_used, 0, 51);
    if (i == 0 && ::isatty(1)) {
      // Positions from the leftmost: L5 .. L1, the search word's own (*), R1 .. R5.
      std::string heading = "search word\tword\ttotal\tleft\tright";
      for (int32_t k = 0; k < used; ++k)
        heading += k < used / 2 ? "\tL" + std::to_string(used / 2 - k) : k == used / 2 ? std::string("\t*")
                                                                                   : "\tR" + std::to_string(k - used / 2);
      PrintText(heading);
    }
    const std::string search_word =
        rec.sw_number >= 0 && static_cast<size_t>(rec.sw_number) < search_words.size() ? search_words[rec.sw_number] : "";
    std::string row = search_word + "\t" + ToUtf8(rec.w) + "\t" + std::to_string(rec.total) + "\t" +
                      std::to_string(rec.total_left) + "\t" + std::to_string(rec.total_right);
    for (int32_t k = 0; k < used; ++k) row += "\t" + std::to_string(rec.freqs[k]);
    PrintText(row);
  }
}

// The name of a file written beside the lines: on stderr, so that stdout
// holds the lines alone.
void SayWritten(const std::string& name) {
  ClearProgress();
  std::fprintf(stderr, "%s\n", name.c_str());
}


}  // namespace

int RunVedivarance(const Options& o) {
  if (api.setup_search_words == nullptr || api.add_search_word == nullptr || api.compute_vedivarance == nullptr ||
      api.compute_vedivarance_hits == nullptr || api.vedivarance_count == nullptr || api.vedivarance_line == nullptr)
    Die("load", "this library has no vedivarances");
  api.set_tool(1);
  ChooseTexts(o);
  api.setup_search_words(0);
  if (!api.add_search_word(Wide(*o.words).c_str(), 0)) Die("search words", LastFailure());
  // Every file of the run is written aside and put in place at the end.
  std::vector<std::string> written;
  if (o.out) {
    const std::string aside = AsideFor("summary", *o.out);
    int32_t hits = 0;
    RunComputation([&] {
      hits = api.compute_vedivarance_hits(Wide(aside).c_str(), 2147483647, 10, 0);
      return int16_t{1};
    });
    if (hits > 0 && FailedBeyondWarnings()) DieWriting("summary", *o.out);
    SayWarnings();
    if (hits > 0) {
      written.push_back(*o.out);
    } else {
      DropAside(aside);
      Say("summary: no hits; " + *o.out + " not written");
    }
  }
  if (!RunComputation([] { return api.compute_vedivarance(nullptr, nullptr); })) Die("vedivarance", LastFailure());
  // What it could not write beside its lines (the report of its texts), for one.
  SayWarnings();
  const int32_t count = api.vedivarance_count();
  // As with the summary: no lines, no file.
  if (o.save && count == 0) Say("save: no lines; " + *o.save + " not written");
  if (o.save && count > 0) {
    if (api.save_vedivarance == nullptr || api.saved_vedivarance == nullptr)
      Die("load", "this library cannot save vedivarances");
    for (const std::string& name : SaveListAside(o, api.save_vedivarance, *o.save, ".cnc")) written.push_back(name);
  }
  PutOutputsInPlace();
  for (const std::string& name : written) SayWritten(name);
  std::string summary = Counted(count, "line", "lines");
  if (o.collocates) {
    if (api.collocate_count == nullptr || api.collocate_details == nullptr)
      Die("load", "this library has no collocate rows");
    const int32_t rows = api.collocate_count();
    const int32_t n = std::min<int32_t>(*o.collocates, rows);
    PrintCollocates(n, TypedSearchWords(*o.words));
    summary += ", " + Counted(rows, "collocate", "collocates") + (n < rows ? ", " + Grouped(n) + " shown" : "");
  } else {
    const int32_t n = o.top ? std::min<int32_t>(*o.top, count) : count;
    LineLayout layout = LayoutFor(o);
    // The record is large: one, on the heap.
    auto rec = std::make_unique<TAPIHitlinerEntryRec>();
    for (int32_t i = 0; i < n; ++i) {
      api.vedivarance_line(rec.get(), i);
      PrintLine(*rec, layout);
    }
    if (n < count) summary += ", " + Grouped(n) + " shown";
  }
  // Last, after the lines have reached stdout, so that it comes last on a
  // terminal too.
  FlushOutput();
  ClearProgress();
  std::fprintf(stderr, "%s\n", summary.c_str());
  return 0;
}

}  // namespace corpus
