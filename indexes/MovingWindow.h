// The moving window: the token file of an index cut into consecutive
// windows of a fixed number of running words; each window's types are
// compared with the previous window's by the Dice coefficient of the types
// they share (the overlap). Several runs start further and further in.
// Only the newest two windows of a run are held whole: a window's report
// lines go to a temporary spool file as soon as it is closed, so memory does
// not grow with the corpus; the report is put together from it at the save.
//
// Plot-data file (".plotdata", little-endian, Single = IEEE 32-bit):
//   Int32 runs R; Int32 window size; Int32 total tokens;
//   Single mean near, mean far, SD near, SD far;
//   four per-run arrays (SD, mean, maximum, minimum), each Int32 c + c Singles;
//   R arrays of overlap values, each Int32 c + c Singles;
//   Int32 sections S, then S x { String name (engine/StreamForms.h); Int32
//   first token index }.
// The reader checks every count against the bytes left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/BaseStream.h"

namespace qs {

// One window while it is counted, compared and reported.
struct TMovingWindowRec {
  std::vector<std::pair<uint32_t, int32_t>> wordnums;  // type number and count, by type number
  int32_t window_ended = 0;
  int32_t Window_started = 0;
  std::vector<uint32_t> overlap_wordnumbers;  // types also in the previous window
  std::u16string sections, last_few_words, first_few_words;
};

// What is kept of every window of a run: its first and last token (for the
// near and far groups) and the number of its types after filtering.
struct TMovingWindowSpan {
  int32_t Window_started = 0;
  int32_t window_ended = 0;
  int32_t types = 0;
  bool operator==(const TMovingWindowSpan&) const = default;
};

class TMovingWindowPlotDataHolder {
 public:
  TMovingWindowPlotDataHolder(int32_t window_size, int32_t planned_runs);
  void AddAWindow(int32_t first_token, int32_t run);
  bool SavePlotDataToStream(TQSStream& s) const;
  // False at the first short read or bad count.
  bool ReadPlotDataFromStream(TQSStream& s);

  std::vector<std::vector<TMovingWindowSpan>> Windows;
  float sd_section_near_overlaps = 0, sd_section_far_overlaps = 0;
  float mean_section_near_overlaps = 0, mean_section_far_overlaps = 0;
  int32_t Total_Tokens = 0, PlannedRuns = 0, window_size = 0;
  std::vector<std::pair<std::u16string, int32_t>> Sections_Info;
  std::vector<std::vector<float>> OverlapValues;  // slot i: windows i and i + 1
  std::vector<float> OverlapSD, OverlapMean, OverlapMax, OverlapMin;
};

struct TMovingWindowFNamesRec {
  std::u16string TXTFName, PlotFName;
};

class TMovingWindow {
 public:
  using TWordOfType = std::function<std::u16string(uint32_t)>;
  TMovingWindow(int32_t window_size, int32_t planned_runs, TWordOfType word);

  void AddANewWindow(int32_t first_token, int32_t run);
  void AddANumber(uint32_t type, int32_t run);
  void FilterLowFreqItems(int32_t minimum, int32_t run);
  void FilterGrammarItems(int32_t run, const std::vector<uint32_t>& grammar);
  void ComputeOverlapCoefficientWithPrevious(int32_t run, bool is_last);
  void DeclareWindowEndInfo(int32_t run, int32_t last_token, const std::u16string& sections,
                            const std::u16string& first_words, const std::u16string& last_words);
  void ComputeMeanAndSD(int32_t run);
  void ComputeTTest();
  void TryToAddSection(const std::u16string& name, int32_t token);
  // Answers for the run's newest window only (the others are no longer held).
  bool IsOverlapWord(int32_t window, int32_t run, uint32_t type) const;
  int32_t NumberOfWindows() const { return PlotDataHolder.PlannedRuns; }
  // The heading lines of window `window` of a run, whose record is `w`.
  std::u16string WindowResultsAsText(const TMovingWindowRec& w, int32_t run, int32_t window, int32_t this_count,
                                     int32_t previous_count) const;
  std::u16string WindowResultsAsXLText() const { return {}; }
  // The plot-data file, then the UTF-16 report; both through safe
  // replacement. False (no report) when the plot data cannot be written,
  // or when the spooled window lines cannot be written or read back.
  bool SaveToFiles(const TMovingWindowFNamesRec& names);
  int32_t TotalTokens() const { return PlotDataHolder.Total_Tokens; }
  void SetTotalTokens(int32_t n) { PlotDataHolder.Total_Tokens = n; }

  TMovingWindowPlotDataHolder PlotDataHolder;
  TWordOfType fGetAWordAsString;
  int32_t fWindowSize;

 private:
  // The newest two windows of a run and where its window lines lie in the spool.
  struct TRunWindows {
    TMovingWindowRec current, previous;
    bool has_current = false;
    bool current_written = false;  // its lines are in the spool
    std::vector<std::pair<int64_t, int64_t>> spooled;  // byte ranges, in window order
  };
  TRunWindows* Run(int32_t run);
  // Writes the lines of the run's newest window to the spool (once).
  void SpoolCurrentWindow(int32_t run);
  bool AppendToSpool(const std::u16string& text, int32_t run);

  std::vector<TRunWindows> fRuns;
  std::unique_ptr<TQSStream> fSpool;  // temporary file (memory when none can be made)
  int64_t fSpoolEnd = 0;
  bool fSpoolFailed = false;
};

// Lower case of a word (root locale).
std::u16string LowerCasedText(const std::u16string& s);
// Mean and sample standard deviation; (0, 0) without values, SD 0 for one.
std::pair<float, float> MeanAndSD(const std::vector<float>& values);
// Items of a comma-joined text regrouped into pieces of about n characters,
// cut at commas and joined by tabs.
std::u16string StringInNCharacterChunks(const std::u16string& text, int32_t n);

}  // namespace qs
