// The moving window (see MovingWindow.h).
#include "indexes/MovingWindow.h"
#include "engine/ExportText.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/MathsRoutines.h"
#include "engine/SafeResultFileStream.h"
#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"

namespace qs {

namespace {

// Widens each char to one UTF-16 unit, which is right for ASCII only; the callers here pass
// formatted numbers.
std::u16string Ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

std::u16string Fmt3(float v) {
  char b[64];
  std::snprintf(b, sizeof b, "%1.3f", static_cast<double>(v));
  return Ascii(b);
}

std::u16string Int(int64_t v) { return Ascii(std::to_string(v).c_str()); }

}  // namespace

// Uses ICU's full mapping with the root locale (""), so the result does not depend on the user's
// language settings. Lowercasing can lengthen a text (U+0130 becomes two units), hence the buffer
// of twice the length plus 4. On an ICU error the text comes back unchanged.
std::u16string LowerCasedText(const std::u16string& s) {
  if (s.empty()) return s;
  std::u16string out(s.size() * 2 + 4, u'\0');
  UErrorCode e = U_ZERO_ERROR;
  const int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                 reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "", &e);
  if (U_FAILURE(e)) return s;
  out.resize(static_cast<size_t>(n));
  return out;
}

namespace {

std::u16string Lower(const std::u16string& s) { return LowerCasedText(s); }

bool WriteI32(TQSStream& s, int32_t v) { return s.WriteBuffer(&v, 4); }
bool WriteF(TQSStream& s, float v) { return s.WriteBuffer(&v, 4); }
// The count goes first as an Int32, then the raw floats; an empty array is just the count 0.
// ReadArray expects this form.
bool WriteArray(TQSStream& s, const std::vector<float>& a) {
  return WriteI32(s, static_cast<int32_t>(a.size())) && (a.empty() || s.WriteBuffer(a.data(), a.size() * 4));
}
bool ReadI32(TQSStream& s, int32_t& v) { return s.ReadBuffer(&v, 4); }
bool ReadF(TQSStream& s, float& v) { return s.ReadBuffer(&v, 4); }
// Count and values; the count must fit the bytes left.
bool ReadArray(TQSStream& s, std::vector<float>& a, bool keep_length_when_empty) {
  // A count of 0 has two meanings for the target: with keep_length_when_empty it stays as it was,
  // otherwise it is emptied. The size test is done in 64 bits and before the assignment, so a
  // damaged count cannot cause a huge allocation.
  int32_t c = 0;
  if (!ReadI32(s, c) || c < 0 || int64_t{c} * 4 > s.Remaining()) return false;
  if (c == 0) {
    if (!keep_length_when_empty) a.clear();
    return true;
  }
  a.assign(static_cast<size_t>(c), 0.0f);
  return s.ReadBuffer(a.data(), static_cast<size_t>(c) * 4);
}

}  // namespace

// The SD is that of a sample, divided by n - 1: for 1, 2, 3 the mean is 2, the squares sum to 2
// and the SD is 1. No values give 0 and 0, and a single value gives an SD of 0 instead of a
// division by zero.
std::pair<float, float> MeanAndSD(const std::vector<float>& v) {
  if (v.empty()) return {0.0f, 0.0f};
  double sum = 0;
  for (float x : v) sum += x;
  const double mean = sum / static_cast<double>(v.size());
  if (v.size() < 2) return {static_cast<float>(mean), 0.0f};
  double ss = 0;
  for (float x : v) ss += (x - mean) * (x - mean);
  return {static_cast<float>(mean), static_cast<float>(std::sqrt(ss / static_cast<double>(v.size() - 1)))};
}

// Packs comma-separated items into pieces of at most n characters and joins the pieces with tabs.
// With n = 5, "aa,bb,cc" gives "aa,bb", a tab and "cc": the comma at a break is dropped. An item
// longer than n is not cut but forms a piece of its own.
std::u16string StringInNCharacterChunks(const std::u16string& text, int32_t n) {
  std::vector<std::u16string> pieces;
  std::u16string piece;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) comma = text.size();
    const std::u16string item = text.substr(start, comma - start);
    // The 1 is the comma that would join the item to the piece.
    if (!piece.empty() && static_cast<int64_t>(piece.size() + 1 + item.size()) > n) {
      pieces.push_back(piece);
      piece.clear();
    }
    if (!piece.empty()) piece += u',';
    piece += item;
    start = comma + 1;
  }
  if (!piece.empty()) pieces.push_back(piece);
  std::u16string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += u'\t';
    out += pieces[i];
  }
  return out;
}

// ---- plot data ----

TMovingWindowPlotDataHolder::TMovingWindowPlotDataHolder(int32_t size, int32_t runs)
    : PlannedRuns(std::max(runs, 0)), window_size(size) {
  // Sized from the clamped PlannedRuns, not from the raw argument. The start values -1 for the
  // maximum and 2 for the minimum lie outside the 0 to 1 of a Dice coefficient, so the first
  // overlap replaces both; a run with fewer than two windows keeps them.
  const size_t r = static_cast<size_t>(PlannedRuns);
  OverlapSD.assign(r, 0.0f);
  OverlapMean.assign(r, 0.0f);
  OverlapMax.assign(r, -1.0f);
  OverlapMin.assign(r, 2.0f);
  Windows.assign(r, {});
  OverlapValues.assign(r, {});
}

// Grows the spans and the overlap values together, so that both have one entry per window while
// the run is being built. The 0 is a placeholder until the next window is compared with this one.
void TMovingWindowPlotDataHolder::AddAWindow(int32_t first_token, int32_t run) {
  if (run < 0 || run >= PlannedRuns) return;
  TMovingWindowSpan w;
  w.Window_started = first_token;
  Windows[static_cast<size_t>(run)].push_back(w);
  OverlapValues[static_cast<size_t>(run)].push_back(0.0f);
}

// The order of the fields is the file format, and ReadPlotDataFromStream must follow it exactly.
// The window spans are not written; only the overlap values go out for each run.
bool TMovingWindowPlotDataHolder::SavePlotDataToStream(TQSStream& s) const {
  if (!(WriteI32(s, PlannedRuns) && WriteI32(s, window_size) && WriteI32(s, Total_Tokens) &&
        WriteF(s, mean_section_near_overlaps) && WriteF(s, mean_section_far_overlaps) &&
        WriteF(s, sd_section_near_overlaps) && WriteF(s, sd_section_far_overlaps) && WriteArray(s, OverlapSD) &&
        WriteArray(s, OverlapMean) && WriteArray(s, OverlapMax) && WriteArray(s, OverlapMin)))
    return false;
  for (int32_t r = 0; r < PlannedRuns; ++r)
    if (!WriteArray(s, OverlapValues[static_cast<size_t>(r)])) return false;
  if (!WriteI32(s, static_cast<int32_t>(Sections_Info.size()))) return false;
  for (const auto& [name, token] : Sections_Info)
    if (!WriteAString(s, name) || !WriteI32(s, token)) return false;
  return true;
}

// Fields are replaced as they are read, so a False result leaves the holder partly overwritten and
// not fit for use. After a full read each run has an empty list of windows, since the stream
// carries none.
bool TMovingWindowPlotDataHolder::ReadPlotDataFromStream(TQSStream& s) {
  Sections_Info.clear();
  int32_t runs = 0;
  if (!(ReadI32(s, runs) && ReadI32(s, window_size) && ReadI32(s, Total_Tokens) &&
        ReadF(s, mean_section_near_overlaps) && ReadF(s, mean_section_far_overlaps) &&
        ReadF(s, sd_section_near_overlaps) && ReadF(s, sd_section_far_overlaps)))
    return false;
  // Each run needs at least its count of overlap values.
  if (runs < 0 || int64_t{runs} * 4 > s.Remaining()) return false;
  PlannedRuns = runs;
  if (!(ReadArray(s, OverlapSD, true) && ReadArray(s, OverlapMean, true) && ReadArray(s, OverlapMax, true) &&
        ReadArray(s, OverlapMin, true)))
    return false;
  OverlapValues.assign(static_cast<size_t>(runs), {});
  Windows.assign(static_cast<size_t>(runs), {});
  for (auto& v : OverlapValues)
    if (!ReadArray(s, v, false)) return false;
  int32_t sections = 0;
  // A section is reckoned at 8 bytes or more, 4 of them its token number, which bounds the loop by
  // the bytes that are left.
  if (!ReadI32(s, sections) || sections < 0 || int64_t{sections} * 8 > s.Remaining()) return false;
  for (int32_t i = 0; i < sections; ++i) {
    std::u16string name;
    int32_t token = 0;
    if (!ReadAString(s, name)) return false;
    // When the token number cannot be read, the sections complete so far are kept and the read
    // still succeeds; a name that cannot be read fails it.
    if (!ReadI32(s, token)) break;
    Sections_Info.emplace_back(std::move(name), token);
  }
  return true;
}

// ---- windows ----

namespace {

// UTF-16 little-endian bytes of a text.
void AppendLE(std::string& bytes, const std::u16string& text) {
  // The bytes are set one by one, low byte first, so the result is the same on a machine of either
  // byte order: U+0041 becomes 41 00.
  const size_t at = bytes.size();
  bytes.resize(at + text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
}

// Report lines written to a stream as UTF-16LE, each ended by CR LF, in
// blocks of about 1 MiB.
class TReportWriter {
 public:
  // Holds a reference to the stream, which must outlive the writer. Nothing is written on
  // destruction, so the user has to call Flush after the last line.
  explicit TReportWriter(TQSStream& s) : s_(s) {}
  bool Line(const std::u16string& line) {
    AppendLE(buf_, line);
    AppendLE(buf_, u"\r\n");
    return buf_.size() < kBlock || Flush();
  }
  // Takes bytes that are already UTF-16LE, such as the byte order mark and the spooled lines; no
  // conversion or line end is added.
  bool Bytes(const char* p, size_t n) {
    buf_.append(p, n);
    return buf_.size() < kBlock || Flush();
  }
  // The buffer is emptied even when the write fails, so the loss shows only in the result, which
  // the caller must carry on.
  bool Flush() {
    const bool ok = s_.WriteBuffer(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  TQSStream& s_;
  std::string buf_;
};

}  // namespace

TMovingWindow::TMovingWindow(int32_t window_size, int32_t planned_runs, TWordOfType word)
    : PlotDataHolder(window_size, planned_runs), fGetAWordAsString(std::move(word)), fWindowSize(window_size) {
  // PlannedRuns has been clamped to 0 or more by the holder; a negative planned_runs cast to
  // size_t here would ask for an enormous vector.
  fRuns.resize(static_cast<size_t>(PlotDataHolder.PlannedRuns));
}

// Gives nullptr for a run out of range and for one that has no window yet, which turns the methods
// built on it into no-ops until AddANewWindow has been called.
TMovingWindow::TRunWindows* TMovingWindow::Run(int32_t run) {
  if (run < 0 || run >= PlotDataHolder.PlannedRuns || !fRuns[static_cast<size_t>(run)].has_current) return nullptr;
  return &fRuns[static_cast<size_t>(run)];
}

void TMovingWindow::AddANewWindow(int32_t first_token, int32_t run) {
  if (run < 0 || run >= PlotDataHolder.PlannedRuns) return;
  // Must come first: the lines of the old window need its words, those of the window before it,
  // and its span still being the last one of the run.
  SpoolCurrentWindow(run);
  TRunWindows& r = fRuns[static_cast<size_t>(run)];
  if (r.has_current) {
    // The window before is needed only for its types and their number.
    r.previous = std::move(r.current);
    r.previous.overlap_wordnumbers = {};
    r.previous.sections = r.previous.first_few_words = r.previous.last_few_words = std::u16string();
  }
  r.current = TMovingWindowRec{};
  r.current.Window_started = first_token;
  r.has_current = true;
  r.current_written = false;
  PlotDataHolder.AddAWindow(first_token, run);
}

// Keeps the window's types ascending, each with its count: adding 7, 3, 7 gives (3,1), (7,2). The
// merge in ComputeOverlapCoefficientWithPrevious and the search in IsOverlapWord rely on this
// order.
void TMovingWindow::AddANumber(uint32_t type, int32_t run) {
  TRunWindows* r = Run(run);
  if (!r) return;
  auto& words = r->current.wordnums;
  auto it = std::lower_bound(words.begin(), words.end(), type,
                             [](const std::pair<uint32_t, int32_t>& p, uint32_t t) { return p.first < t; });
  if (it != words.end() && it->first == type)
    ++it->second;
  else
    words.insert(it, {type, 1});
}

// Belongs after the window's last AddANumber and before its overlap is computed, since the number
// of types left enters the coefficient. The window also serves the next one as its predecessor in
// this filtered form.
void TMovingWindow::FilterLowFreqItems(int32_t minimum, int32_t run) {
  TRunWindows* r = Run(run);
  if (!r) return;
  std::erase_if(r->current.wordnums, [&](const std::pair<uint32_t, int32_t>& p) { return p.second < minimum; });
}

void TMovingWindow::FilterGrammarItems(int32_t run, const std::vector<uint32_t>& grammar) {
  TRunWindows* r = Run(run);
  if (!r) return;
  // The grammar list must be in ascending order for the binary search to find its types.
  std::erase_if(r->current.wordnums, [&](const std::pair<uint32_t, int32_t>& p) {
    return std::binary_search(grammar.begin(), grammar.end(), p.first);
  });
}

// Compares the current window with the one before by the types they share, not by how often these
// occur. The result is stored under the earlier window: once the third window is filled (n = 3),
// its overlap with the second goes to values[1].
void TMovingWindow::ComputeOverlapCoefficientWithPrevious(int32_t run, bool is_last) {
  TRunWindows* r = Run(run);
  if (!r) return;
  auto& values = PlotDataHolder.OverlapValues[static_cast<size_t>(run)];
  const size_t n = PlotDataHolder.Windows[static_cast<size_t>(run)].size();
  if (n < 2) return;
  TMovingWindowRec& cur = r->current;
  const TMovingWindowRec& prev = r->previous;
  cur.overlap_wordnumbers.clear();
  size_t i = 0, j = 0;
  // Both lists are ascending, so one pass finds the shared types, and these come out ascending as
  // well.
  while (i < cur.wordnums.size() && j < prev.wordnums.size()) {
    if (cur.wordnums[i].first < prev.wordnums[j].first) {
      ++i;
    } else if (prev.wordnums[j].first < cur.wordnums[i].first) {
      ++j;
    } else {
      cur.overlap_wordnumbers.push_back(cur.wordnums[i].first);
      ++i;
      ++j;
    }
  }
  float v = Dice_Coefficient(static_cast<int32_t>(cur.overlap_wordnumbers.size()),
                             static_cast<int32_t>(cur.wordnums.size()), static_cast<int32_t>(prev.wordnums.size()));
  // A last window that shares nothing repeats the overlap of the pair before: with n = 4,
  // values[1] is copied to values[2]. The test n >= 3 keeps n - 3 from wrapping below 0. The
  // maximum and minimum then see the copied value, not the 0.
  if (is_last && v == 0 && n >= 3) v = values[n - 3];
  values[n - 2] = v;
  float& mx = PlotDataHolder.OverlapMax[static_cast<size_t>(run)];
  float& mn = PlotDataHolder.OverlapMin[static_cast<size_t>(run)];
  mx = std::max(mx, v);
  mn = std::min(mn, v);
}

// Has to be called before the window is spooled, that is before the run's next AddANewWindow or
// ComputeMeanAndSD, or its lines lack this information. The end is kept twice: in the record for
// the report text and in the span for ComputeTTest.
void TMovingWindow::DeclareWindowEndInfo(int32_t run, int32_t last_token, const std::u16string& sections,
                                         const std::u16string& first_words, const std::u16string& last_words) {
  TRunWindows* r = Run(run);
  if (!r) return;
  TMovingWindowRec& w = r->current;
  w.window_ended = last_token;
  w.sections = sections;
  w.first_few_words = first_words;
  w.last_few_words = last_words;
  PlotDataHolder.Windows[static_cast<size_t>(run)].back().window_ended = last_token;
}

void TMovingWindow::ComputeMeanAndSD(int32_t run) {
  if (run < 0 || run >= PlotDataHolder.PlannedRuns) return;
  // The run is over: its last window's lines can be written.
  SpoolCurrentWindow(run);
  auto& values = PlotDataHolder.OverlapValues[static_cast<size_t>(run)];
  // Four windows have four slots but only three pairs, so the last slot still holds its
  // placeholder and is dropped. For this reason the method is to be called once a run, after the
  // last overlap; a second call would drop a real value.
  if (!values.empty()) values.pop_back();
  const auto [mean, sd] = MeanAndSD(values);
  PlotDataHolder.OverlapMean[static_cast<size_t>(run)] = mean;
  PlotDataHolder.OverlapSD[static_cast<size_t>(run)] = sd;
}

// Splits the overlaps of all runs into those near a section start and the rest, and stores the
// mean and SD of each group; no t value is computed here. Call it after ComputeMeanAndSD has
// removed each run's placeholder, which would otherwise count as an overlap of 0.
void TMovingWindow::ComputeTTest() {
  std::vector<float> near, far;
  // A tenth of the window size, rounded down: 100 tokens for windows of 1,000, and 0 for sizes
  // below 10, where only an exact hit is near.
  const int64_t reach = fWindowSize / 10;
  for (int32_t r = 0; r < PlotDataHolder.PlannedRuns; ++r) {
    const auto& windows = PlotDataHolder.Windows[static_cast<size_t>(r)];
    const auto& values = PlotDataHolder.OverlapValues[static_cast<size_t>(r)];
    for (size_t k = 0; k < values.size() && k < windows.size(); ++k) {
      bool is_near = false;
      for (const auto& [name, first] : PlotDataHolder.Sections_Info) {
        // The distance is taken from the nearer edge of the window. For tokens 0 to 999 and a
        // reach of 100, a section at 1050 is near (51), while one at 500, in the middle, is not
        // (499).
        const int64_t d = std::min(std::llabs(int64_t{windows[k].Window_started} - first),
                                   std::llabs(int64_t{windows[k].window_ended} - first));
        if (d <= reach) is_near = true;
      }
      (is_near ? near : far).push_back(values[k]);
    }
  }
  std::tie(PlotDataHolder.mean_section_near_overlaps, PlotDataHolder.sd_section_near_overlaps) = MeanAndSD(near);
  std::tie(PlotDataHolder.mean_section_far_overlaps, PlotDataHolder.sd_section_far_overlaps) = MeanAndSD(far);
}

// The first token given for a name stands: later calls with the same name, whatever its case,
// change nothing.
void TMovingWindow::TryToAddSection(const std::u16string& name, int32_t token) {
  const std::u16string key = Lower(name);
  for (const auto& s : PlotDataHolder.Sections_Info)
    if (Lower(s.first) == key) return;
  PlotDataHolder.Sections_Info.emplace_back(name, token);
}

bool TMovingWindow::IsOverlapWord(int32_t window, int32_t run, uint32_t type) const {
  if (run < 0 || run >= PlotDataHolder.PlannedRuns) return false;
  const TRunWindows& r = fRuns[static_cast<size_t>(run)];
  const size_t n = PlotDataHolder.Windows[static_cast<size_t>(run)].size();
  // Overlap words are kept for the current window alone, so a question about an earlier window is
  // answered with False.
  if (!r.has_current || window < 0 || static_cast<size_t>(window) + 1 != n) return false;
  const auto& o = r.current.overlap_wordnumbers;  // ascending: made in type order
  return std::binary_search(o.begin(), o.end(), type);
}

std::u16string TMovingWindow::WindowResultsAsText(const TMovingWindowRec& w, int32_t run, int32_t window,
                                                  int32_t this_count, int32_t previous_count) const {
  const auto& values = PlotDataHolder.OverlapValues[static_cast<size_t>(run)];
  // The first window has no window before it: its Dice line shows 0.
  const float dice = window > 0 && static_cast<size_t>(window - 1) < values.size()
                         ? values[static_cast<size_t>(window - 1)]
                         : 0.0f;
  // Runs, windows and tokens count from 0 inside and from 1 in the report: run 0, window 0 with
  // tokens 0 to 499 reads "run 1, window 1, words 1-500". The last line is left without a line
  // end, which the caller adds.
  return u"run " + Int(run + 1) + u", window " + Int(window + 1) + u", words " + GroupedDigits(int64_t{w.Window_started} + 1) +
         u"-" + GroupedDigits(int64_t{w.window_ended} + 1) + u"\r\n\t(" + Int(static_cast<int64_t>(w.overlap_wordnumbers.size())) +
         u" matches, this: " + Int(this_count) + u", last: " + Int(previous_count) + u")\r\n\tDice coefficient of overlap: " +
         Fmt3(dice) + u"\r\n\t" + w.sections + u"\t..." + w.first_few_words + u"......" + w.last_few_words + u"...";
}

// Turns the current window into report lines while its words are still in memory, since only two
// windows a run are kept. It is called from several places, and current_written lets it act once a
// window.
void TMovingWindow::SpoolCurrentWindow(int32_t run) {
  TRunWindows* r = Run(run);
  if (!r || r->current_written) return;
  r->current_written = true;
  auto& spans = PlotDataHolder.Windows[static_cast<size_t>(run)];
  const TMovingWindowRec& w = r->current;
  const int32_t n = static_cast<int32_t>(spans.size()) - 1;
  spans.back().types = static_cast<int32_t>(w.wordnums.size());
  // A copy is sorted because wordnums must stay in type order for the comparison with the next
  // window. The stable sort leaves types of equal count in ascending order of their numbers.
  std::vector<std::pair<uint32_t, int32_t>> by_count = w.wordnums;
  std::stable_sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::u16string overlaps, other;
  for (const auto& [type, count] : by_count) {
    std::u16string& to = IsOverlapWord(n, run, type) ? overlaps : other;
    if (!to.empty()) to += u',';
    to += Lower(fGetAWordAsString ? fGetAWordAsString(type) : std::u16string()) + u"(" + Int(count) + u")";
  }
  // The first window has none before it, which the report shows as -1.
  const int32_t previous_count = n > 0 ? static_cast<int32_t>(r->previous.wordnums.size()) : -1;
  AppendToSpool(WindowResultsAsText(w, run, n, static_cast<int32_t>(w.wordnums.size()), previous_count) + u"\r\n" +
                    StringInNCharacterChunks(u"OVERLAPS: " + overlaps, 120) + u"\r\n" +
                    StringInNCharacterChunks(u"OTHER: " + other, 120) + u"\r\n",
                run);
}

// Appends to one spool shared by all runs and notes which bytes belong to which run. The spool is
// made on first use, in a temporary file or, if that cannot be created, in memory. After one
// failure nothing more is accepted, and SaveToFiles then fails.
bool TMovingWindow::AppendToSpool(const std::u16string& text, int32_t run) {
  if (fSpoolFailed) return false;
  if (!fSpool) {
    std::u16string folder = rt::TempFolder();
    if (folder.empty())
      if (auto f = rt::PrivateTempFolder()) folder = *f;
    // Never committed: the file goes when the stream does.
    std::unique_ptr<TSafeResultFileStream> file;
    if (!folder.empty()) file = TSafeResultFileStream::Create(folder + u"/moving_window_lines");
    if (file)
      fSpool = std::move(file);
    else
      fSpool = std::make_unique<TQSMemoryStream>();
  }
  std::string bytes;
  AppendLE(bytes, text);
  // Reading the spool in SaveToFiles moves its position, so it is put back to the end before
  // writing whenever it differs.
  if ((fSpool->Position() != fSpoolEnd && !fSpool->Seek(fSpoolEnd)) || !fSpool->WriteBuffer(bytes.data(), bytes.size())) {
    fSpoolFailed = true;
    return false;
  }
  auto& ranges = fRuns[static_cast<size_t>(run)].spooled;
  const int64_t end = fSpoolEnd + static_cast<int64_t>(bytes.size());
  // Text that follows directly on the run's last range extends it: bytes 0 to 400 and 400 to 900
  // become 0 to 900. When another run has written in between, a new range begins.
  if (!ranges.empty() && ranges.back().second == fSpoolEnd)
    ranges.back().second = end;
  else
    ranges.emplace_back(fSpoolEnd, end);
  fSpoolEnd = end;
  return true;
}

// The plot file is committed before the report is begun, so a failure in the report leaves a
// finished plot file behind.
bool TMovingWindow::SaveToFiles(const TMovingWindowFNamesRec& names) {
  {
    auto plot = TSafeResultFileStream::Create(names.PlotFName);
    if (!plot || !PlotDataHolder.SavePlotDataToStream(*plot) || !plot->Commit()) return false;
  }
  // Catches windows whose run was not closed by ComputeMeanAndSD; for those already written it
  // does nothing.
  for (int32_t r = 0; r < PlotDataHolder.PlannedRuns; ++r) SpoolCurrentWindow(r);
  if (fSpoolFailed) return false;
  auto txt = TSafeResultFileStream::Create(names.TXTFName);
  if (!txt) return false;
  const TMovingWindowPlotDataHolder& p = PlotDataHolder;
  TReportWriter out(*txt);
  bool ok = out.Bytes("\xFF\xFE", 2) && out.Line(u"FOR EXCEL");
  for (size_t i = 0; ok; ++i) {
    // Without runs no list could end the loop, so it must not start. Otherwise it ends at the
    // first index that some run lacks, and longer runs are cut to the shortest.
    bool all = p.PlannedRuns > 0;
    for (const auto& v : p.OverlapValues) all = all && i < v.size();
    if (!all) break;
    std::u16string row = Int(static_cast<int64_t>(i) + 1);
    bool positive = false;
    for (const auto& v : p.OverlapValues) {
      row += u'\t';
      row += Fmt3(v[i]);
      positive = positive || v[i] > 0;
    }
    // Rows without a positive value are left out but still counted, so the numbers in the first
    // column can have gaps.
    if (positive) ok = out.Line(row);
  }
  ok = ok && out.Line(u"");
  if (ok && !p.Sections_Info.empty()) {
    ok = out.Line(u"SECTION\tWord #\tWindow #");
    // The window number supposes windows laid end to end from token 0: token 2500 with a size of
    // 1,000 lies in window 3.
    for (const auto& [name, token] : p.Sections_Info)
      ok = ok && out.Line(name + u"\t" + Int(token) + u"\t" + Int(fWindowSize > 0 ? token / fWindowSize + 1 : 0));
    ok = ok && out.Line(u"") &&
         out.Line(u"Mean near overlaps " + Fmt3(p.mean_section_near_overlaps) + u" (sd " +
                  Fmt3(p.sd_section_near_overlaps) + u")\r\nMean far overlaps " + Fmt3(p.mean_section_far_overlaps) +
                  u" (sd " + Fmt3(p.sd_section_far_overlaps) + u")") &&
         out.Line(u"");
  }
  ok = ok && out.Line(u"") && out.Line(u"DETAILS");
  std::vector<char> block(size_t{1} << 20);
  for (int32_t r = 0; ok && r < p.PlannedRuns; ++r) {
    const size_t rr = static_cast<size_t>(r);
    ok = out.Line(u"********** Run " + Int(r + 1) + u" *****************") &&
         out.Line(u"Min overlap: " + Fmt3(p.OverlapMin[rr]) + u"\r\nMax overlap: " + Fmt3(p.OverlapMax[rr]) +
                  u"\r\nMean overlap: " + Fmt3(p.OverlapMean[rr]) + u"\r\nSD overlap: " + Fmt3(p.OverlapSD[rr]));
    // The run's window lines, as spooled.
    for (const auto& [from, to] : fRuns[rr].spooled) {
      // Ranges exist only after a successful append, so fSpool is set here. Copying them in order
      // brings together the lines of a run that were interleaved with those of others.
      ok = ok && fSpool->Seek(from);
      for (int64_t at = from; ok && at < to;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(to - at, static_cast<int64_t>(block.size())));
        ok = fSpool->ReadBuffer(block.data(), n) && out.Bytes(block.data(), n);
        at += static_cast<int64_t>(n);
      }
    }
    ok = ok && out.Line(u"********** END OF Run " + Int(r + 1) + u" *****************") && out.Line(u"");
  }
  // The writer still holds the last block, so it must be flushed before the commit; if any step
  // has failed, the report is not committed.
  return ok && out.Flush() && txt->Commit();
}

}  // namespace qs
