// ComputePlotList (the holder's ComputePlot): the vedivarance plot built from the
// lines of a finished vedivarance; see PlotList.h.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

// Builds the rows of the plot from the usable lines: a line adds its word position to the row of
// its text and search word, and to one overall row on the scale of the largest text.
// ComputePlotList clears the list, takes over a count that TPlotAhead made when it fits, and
// otherwise runs a TPlotComputation itself. The steps have a fixed order: Prepare reads the texts,
// search words and groups, Count fills and sorts the slots, Finish moves them into the list. Only
// Count may run on a worker, which hands its result over through the done flag.
constexpr size_t kFullPlotLabel = 20;

std::u16string Number(int64_t v) { return rt::Utf8ToUtf16(std::to_string(v)); }

// The file name without folder and extension.
std::u16string AbbreviatedFilename(const std::u16string& full) {
  // The folder goes first, so that a dot in a folder name cannot cut the name. Only the last
  // extension is dropped and a leading dot is kept: "a.tar.gz" gives "a.tar", and ".notes" stays
  // whole.
  const size_t slash = full.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? full : full.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  return name;
}

// A text's word count for the plot: an unknown count (-1) is 0 words.
int32_t PlotWordCount(int32_t words_in_source_file) {
  if (words_in_source_file >= 0) return words_in_source_file;
  // Other negative counts stand for their size, so -500 gives 500 below. INT32_MIN is taken out
  // here because its negation does not fit an int32_t.
  if (words_in_source_file == -1 || words_in_source_file == INT32_MIN) return 0;
  return -words_in_source_file;
}

struct TRelevantFileData {
  int32_t wordcount = 0;
  int32_t hits = 0;  // the lines the search found in the text (a capacity hint)
  std::u16string abbreviated_fname;
};

// What PlotSets gathers for a grouped row before the positions are counted. A full flag means the
// label has become a list of numbers and takes no more names. Ungrouped rows leave this record
// untouched.
struct TPlotSetDataRec {
  std::u16string fnames;
  std::u16string swnames;
  int32_t largest_in_set = 0;
  bool fnames_full = false;
  bool swNames_full = false;
};

// One row slot while the plot is computed: its grouping record and its row.
struct TPlotSlot {
  TPlotSetDataRec set;
  TVersion21PlotEntryRec rec;
};

// The working state of one ComputePlot: Prepare (the texts, search words
// and groups), Count (the lines, then each row's positions sorted and its
// dispersion), Finish (the rows into the list). Count runs on the calling
// thread, showing progress on `progress`, yielding and taking stop
// requests; or, with `cancel`, on a worker that does none of those.
class TPlotComputation {
 public:
  TPlotComputation(T_WholeHitlinerHolder& h, bool grouped, int32_t divisions, bool files_before_sws)
      : h_(h), lines_(h.VedivaranceList()), files_(h.TextFilesWithSearchWord()), grouped_(grouped),
        divisions_(divisions), plot_files_before_sws_(files_before_sws) {}

  void Prepare();
  void Count(TConcPlotList* progress, const std::atomic<bool>* cancel);
  void Finish(TConcPlotList& plot);
  // Whether Count went through every line (no cancel seen).
  bool Whole() const { return !cancelled_; }
  // What the count took: to tell whether it still fits the holder.
  int32_t Rows() const { return rows_; }
  int32_t Texts() const { return F_; }
  int32_t Divisions() const { return divisions_; }
  bool FilesBeforeSearchWords() const { return plot_files_before_sws_; }

 private:
  enum Side { kTexts, kSearchWords };
  // Gives -1 both for a number outside the table and for one that is in no group.
  int32_t PlotGroupIndex(int32_t n, Side side) const {
    const std::vector<int32_t>& of = side == kTexts ? text_group_ : sw_group_;
    return n >= 0 && static_cast<size_t>(n) < of.size() ? of[static_cast<size_t>(n)] : -1;
  }
  // Slot order is row order. With 4 texts and 3 search words, text 2 and search word 1 give 1 + 2
  // * 3 = 7 when texts come first, and 2 + 1 * 4 = 6 when search words do.
  int64_t PlotRowIndex(int64_t a, int64_t b) const { return plot_files_before_sws_ ? b + a * nS_ : a + b * nF_; }
  // The slot of a line's text and search word; -1 for none.
  int64_t RowIndexForLine(int32_t t, int32_t s) const {
    int64_t idx = -1;
    if (!grouped_) {
      idx = PlotRowIndex(t, s);
    } else {
      const int32_t a = PlotGroupIndex(t, kTexts), b = PlotGroupIndex(s, kSearchWords);
      if (a < 0 || b < 0) return -1;
      idx = PlotRowIndex(a, b);
    }
    return idx >= 0 && idx < slots_ ? idx : -1;
  }
  // Once set, cancelled_ stays set, so the loops over the lines run on to their end without doing
  // any more work. With a cancel flag the process's stop state is not read.
  bool Stopped() {
    if (cancel_ ? cancel_->load(std::memory_order_relaxed) : rt::StopState() >= 2) cancelled_ = true;
    return cancelled_;
  }
  // The text (t its index, file its number), search word and word number
  // of a usable line or kept hit (false for one to skip).
  bool UsableLine(int32_t row, int32_t& t, int32_t& s, int32_t& file, int32_t& word_num);
  // The plot context of a row (lines_.hit_positions.active: as kept).
  std::u16string ContextOf(int32_t row, int32_t length) const;
  // Finds or makes the slot of idx. The reference points into a vector that grows, so it holds
  // only until the next call with another idx. The map keeps places in that vector, so this must
  // not be called once Count has sorted it.
  TPlotSlot& Slot(int64_t idx) {
    // Lines come text by text: most ask for the slot the line before had.
    if (idx != last_idx_) {
      auto [it, added] = slot_of_.try_emplace(idx, slots_used_.size());
      if (added) slots_used_.emplace_back(idx, TPlotSlot{});
      last_idx_ = idx;
      last_slot_ = it->second;
    }
    return slots_used_[last_slot_].second;
  }
  void PlotSets();
  void UpdatePlotSetLabel(TPlotSetDataRec& set, Side side, int32_t n);
  void MakeGroupTable(const std::vector<std::vector<int32_t>>& groups, int32_t items, std::vector<int32_t>& out);

  T_WholeHitlinerHolder& h_;
  TVedivaranceList& lines_;
  THitlinerFilenamelist& files_;
  bool grouped_;
  int32_t divisions_;
  bool plot_files_before_sws_;
  TConcPlotList* progress_ = nullptr;
  const std::atomic<bool>* cancel_ = nullptr;
  bool cancelled_ = false;
  int32_t rows_ = 0;
  int32_t F_ = 0, S_ = 0;
  int64_t nF_ = 0, nS_ = 0, slots_ = 0;
  std::vector<TRelevantFileData> texts_;
  std::vector<std::u16string> sw_names_;
  std::vector<int32_t> text_group_, sw_group_;
  std::unordered_map<int64_t, size_t> slot_of_;
  std::vector<std::pair<int64_t, TPlotSlot>> slots_used_;
  // No slot has index -1, so the first call of Slot always looks in the map.
  int64_t last_idx_ = -1;
  size_t last_slot_ = 0;
  int64_t all_words_ = 0;
  int32_t largest_ = 0;
  // The overall row's positions, hits and dispersion.
  std::unique_ptr<TGeneralPlotDataList> overall_list_;
  int32_t overall_hits_ = 0;
  float overall_dispersion_ = 0;
};

// Turns the groups into a table from item number to group number. Numbers out of range are ignored
// and an item in two groups stays in the first: groups {0, 2} and {2, 3} over 5 items give 0, -1,
// 0, 1, -1.
void TPlotComputation::MakeGroupTable(const std::vector<std::vector<int32_t>>& groups, int32_t items,
                                      std::vector<int32_t>& out) {
  out.assign(static_cast<size_t>(items), -1);
  for (size_t g = 0; g < groups.size(); ++g)
    for (int32_t n : groups[g])
      if (n >= 0 && n < items && out[static_cast<size_t>(n)] < 0) out[static_cast<size_t>(n)] = static_cast<int32_t>(g);
}

// Both passes over the lines go through here, so they skip the same ones. While hit_positions is
// active, row numbers its kept hits and the line records are not touched.
bool TPlotComputation::UsableLine(int32_t row, int32_t& t, int32_t& s, int32_t& file, int32_t& word_num) {
  const THitPositionStore& store = lines_.hit_positions;
  if (!store.active) PrefetchLineRecord(lines_, row + 16);
  if (Stopped() || (!store.active && lines_.GetDeleted(row))) return false;
  if (progress_) {
    // Progress is shown at every 256th row. The product is made in 64 bits because row * 100
    // leaves the Int32 range from about 21 million rows on.
    if ((row & 0xFF) == 0) progress_->ProgressThisPercent(static_cast<int32_t>(int64_t{row} * 100 / rows_));
    rt::MaybeYield();
  }
  if (store.active) {
    if (row < 0 || row >= store.Count()) return false;
    const THitPosition& hit = store.hits[static_cast<size_t>(row)];
    file = hit.filename_num_original;
    s = hit.sw_number;
    word_num = hit.word_num;
  } else {
    const THitlinerEntryRec* rec = lines_.HitlinerData(row);
    if (!rec) return false;
    file = rec->base.filename_num_original;
    s = rec->base.sw_number;
    word_num = rec->base.word_num;
  }
  t = FileIndexOfNumber(file);
  // The later steps index texts_ and sw_names_ with t and s unchecked and rely on this test.
  return t >= 0 && t < F_ && s >= 0 && s < S_;
}

std::u16string TPlotComputation::ContextOf(int32_t row, int32_t length) const {
  const THitPositionStore& store = lines_.hit_positions;
  if (store.active)
    return store.contexts_kept && row >= 0 && static_cast<size_t>(row) < store.contexts.size()
               ? store.contexts[static_cast<size_t>(row)]
               : std::u16string();
  const TVedivaranceEntry* e = lines_.VedivaranceEntry(row);
  return e ? e->VedivaranceCharactersAroundMidpoint(length) : std::u16string();
}

// Adds a name to the label of a grouped row. When the label is full and another name comes, the
// whole label is replaced by the numbers of the group, and the full flag keeps PlotSets from
// changing it again.
void TPlotComputation::UpdatePlotSetLabel(TPlotSetDataRec& set, Side side, int32_t n) {
  std::u16string& label = side == kTexts ? set.fnames : set.swnames;
  const std::u16string& name =
      side == kTexts ? texts_[static_cast<size_t>(n)].abbreviated_fname : sw_names_[static_cast<size_t>(n)];
  bool full = false;
  label = AddNameToPlotLabel(label, name, full);
  if (!full) return;
  const int32_t g = PlotGroupIndex(n, side);
  if (g < 0) return;
  const auto& groups = side == kTexts ? h_.plot_options.file_groups : h_.plot_options.sw_groups;
  // The groups hold 0-based numbers and base 1 shows them from 1: a group {0, 1, 2, 4} is listed
  // as "1-3,5".
  const std::u16string list = HumanAbbreviatedNumberListString(groups[static_cast<size_t>(g)], 1);
  label = QSFormat(side == kTexts ? kQSTextsN : kQSSearchWordsN, {list});
  (side == kTexts ? set.fnames_full : set.swNames_full) = true;
}

void TPlotComputation::Prepare() {
  rows_ = lines_.LinesFound();
  F_ = files_.Count();
  sw_names_ = h_.SearchWords().ComputePlainSearchWords();
  S_ = static_cast<int32_t>(sw_names_.size());
  // In a grouped plot nF_ and nS_ count groups, otherwise texts and search words. PlotRowIndex
  // multiplies by them, so they must be set before a line asks for its row.
  if (grouped_) {
    nF_ = static_cast<int64_t>(h_.plot_options.file_groups.size());
    nS_ = static_cast<int64_t>(h_.plot_options.sw_groups.size());
    slots_ = std::min<int64_t>(nS_, S_) * std::min<int64_t>(nF_, F_);
    MakeGroupTable(h_.plot_options.file_groups, F_, text_group_);
    MakeGroupTable(h_.plot_options.sw_groups, S_, sw_group_);
  } else {
    nF_ = F_;
    nS_ = S_;
    slots_ = int64_t{S_} * F_;
  }
  texts_.assign(static_cast<size_t>(F_), {});
  // Every text enters the sum and the largest count, also one that none of the usable lines
  // belongs to. The sum is kept in 64 bits and cut to the Int32 range only in Finish.
  for (int32_t i = 0; i < F_; ++i) {
    const THitlinerFilenameEntryRecPlus e = files_.GetAnEntryRec(i, true);
    TRelevantFileData& d = texts_[static_cast<size_t>(i)];
    d.abbreviated_fname = AbbreviatedFilename(e.base.full_filename);
    d.wordcount = PlotWordCount(e.base.words_in_source_file);
    d.hits = e.other_data.hits_this_file;
    all_words_ += d.wordcount;
    largest_ = std::max(largest_, d.wordcount);
  }
}

// The labels and largest texts of grouped rows.
void TPlotComputation::PlotSets() {
  // A pass of its own before the counting: Count fixes a row's label and word count at its first
  // line and scales positions to the largest text of the set, which is known only after all lines
  // were seen.
  for (int32_t row = 0; row < rows_; ++row) {
    int32_t t = 0, s = 0, file = 0, word_num = 0;
    if (!UsableLine(row, t, s, file, word_num)) continue;
    const int64_t idx = RowIndexForLine(t, s);
    if (idx < 0) continue;
    TPlotSetDataRec& set = Slot(idx).set;
    // With a single text, or a single search word below, that label would be the same in every
    // row, so it stays empty.
    if (F_ > 1 && !set.fnames_full) UpdatePlotSetLabel(set, kTexts, t);
    if (S_ > 1 && !set.swNames_full) UpdatePlotSetLabel(set, kSearchWords, s);
    set.largest_in_set = std::max(set.largest_in_set, texts_[static_cast<size_t>(t)].wordcount);
  }
}

void TPlotComputation::Count(TConcPlotList* progress, const std::atomic<bool>* cancel) {
  progress_ = progress;
  cancel_ = cancel;
  overall_list_ = std::make_unique<TGeneralPlotDataList>(0, divisions_);
  // Room taken once (each new stretch of memory costs its first writes).
  overall_list_->Reserve(static_cast<size_t>(rows_));
  overall_hits_ = 0;
  // Must come before the loop below, which reads the labels and largest_in_set of each slot.
  if (grouped_) PlotSets();

  const settings::TGeneralPlotSettings& ps = h_.plot_settings;
  // Contexts are kept for all rows or for none: one line more than max_plot_contexts turns them
  // off for the whole plot.
  const bool contexts = ps.include_plot_contexts != 0 && rows_ <= ps.max_plot_contexts;
  for (int32_t row = 0; row < rows_; ++row) {
    int32_t t = 0, s = 0, file = 0, word_num = 0;
    if (!UsableLine(row, t, s, file, word_num)) continue;
    const int32_t w = texts_[static_cast<size_t>(t)].wordcount;
    // A text without a word count has no scale to place the hit on, and the ratios below divide by
    // w. Its hits are missing from the overall row too.
    if (w <= 0) continue;
    std::u16string context;
    if (contexts) context = ContextOf(row, ps.plot_context_length);
    // Positions are stretched to the largest text so that texts of different length can share one
    // row: word 120 of a 500-word text lands on 240 when the largest has 1000 words.
    overall_list_->Add(ScaledPlotPosition(word_num, static_cast<float>(largest_) / static_cast<float>(w)), context);
    ++overall_hits_;
    const int64_t idx = RowIndexForLine(t, s);
    // The overall row has the hit by now, so it also covers lines whose text or search word is in
    // no group.
    if (idx < 0) continue;
    TPlotSlot& slot = Slot(idx);
    TVersion21PlotEntryRec& d = slot.rec;
    // The positions list doubles as the mark that the row is set up, so this part runs at the
    // first counted line of each row.
    if (!d.general_PlotEntryList) {
      if (grouped_) {
        // The number -2 marks a row that stands for a group, -1 is the overall row, and real
        // numbers are not negative.
        d.plot_file_number = -2;
        d.plot_search_word_number = -2;
        d.words_in_file = slot.set.largest_in_set;
        d.plot_filename = slot.set.fnames;
        d.plot_sw_string = slot.set.swnames;
      } else {
        d.plot_file_number = file;
        d.plot_search_word_number = s;
        d.words_in_file = w;
        d.plot_filename = texts_[static_cast<size_t>(t)].abbreviated_fname;
        d.plot_sw_string = sw_names_[static_cast<size_t>(s)];
      }
      d.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(d.words_in_file, divisions_);
      // A text's row of one search word holds at most the text's lines.
      if (!grouped_ && S_ == 1)
        d.general_PlotEntryList->Reserve(static_cast<size_t>(std::clamp(texts_[static_cast<size_t>(t)].hits, 0, rows_)));
      d.divisions = divisions_;
      d.dispersion_value = 0;
    }
    ++d.hits;
    // A grouped row is as long as the largest text of its set, so a hit is scaled to that length.
    // An ungrouped row has the length of its own text and takes the position as it is.
    const int32_t position =
        grouped_ ? ScaledPlotPosition(word_num, static_cast<float>(slot.set.largest_in_set) / static_cast<float>(w))
                 : word_num;
    // This is the last use of context, after the overall row had it, so it can be moved.
    d.general_PlotEntryList->Add(position, std::move(context));
  }

  // Each row's positions in order and its dispersion, rows in slot order.
  overall_list_->words_in_file = largest_;
  overall_list_->SortByPosition();
  overall_dispersion_ = overall_list_->ComputedDispersion();
  // Slots were made in the order their first lines came. Sorting by slot index gives the row order
  // of PlotRowIndex and leaves the places kept in slot_of_ out of date.
  std::sort(slots_used_.begin(), slots_used_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [idx, slot] : slots_used_) {
    TVersion21PlotEntryRec& d = slot.rec;
    // PlotSets also makes slots for lines of texts without a word count. Count skips those lines,
    // so such a slot can be without a positions list and gives no row.
    if (!d.general_PlotEntryList) continue;
    d.general_PlotEntryList->SortByPosition();
    d.dispersion_value = d.general_PlotEntryList->ComputedDispersion();
  }
  progress_ = nullptr;
  cancel_ = nullptr;
}

void TPlotComputation::Finish(TConcPlotList& plot) {
  plot.words_in_all_relevant_files = static_cast<int32_t>(std::min<int64_t>(all_words_, INT32_MAX));
  plot.words_in_largest_file = largest_;
  // The overall row starts afresh.
  plot.OverallPlotEntry->Clear();
  // The record is moved out, filled and moved back, so the entry object itself stays in place.
  TVersion21PlotEntryRec overall = std::move(plot.OverallPlotEntry->data);
  overall.IsOverallEntry = true;
  overall.divisions = divisions_;
  overall.general_PlotEntryList = std::move(overall_list_);
  overall.hits = overall_hits_;
  // The record carries the words of all texts together, while its positions list keeps the length
  // of the largest text. The two numbers differ on purpose, and the grid cell draws by the list's.
  overall.words_in_file = plot.words_in_all_relevant_files;
  overall.plot_file_number = -1;
  overall.plot_search_word_number = -1;
  overall.plot_filename = OverallPlotLabel(sw_names_);
  overall.dispersion_value = overall_dispersion_;
  plot.OverallPlotEntry->data = std::move(overall);

  for (auto& [idx, slot] : slots_used_) {
    rt::MaybeYield();
    TVersion21PlotEntryRec& d = slot.rec;
    if (!d.general_PlotEntryList) continue;
    plot.Add(std::make_unique<TVedivarancePlotEntry>(&plot, &h_, std::move(d), false));
  }
  slots_used_.clear();
  // The rows carry a search-word label of their own, which a list at version 20 or below would
  // replace when showing them and which is read from a stream only from version 21 on.
  if (plot.GetVersionNumber() < 21) plot.SetVersionNumber(21);
  // With one text and one search word the overall row would repeat the only row.
  plot.overall_row_wanted = F_ > 1 || S_ > 1;
}

}  // namespace

int32_t ScaledPlotPosition(int32_t position, float ratio) {
  // Halves round to the even number in the default rounding mode: position 5 with ratio 0.5 is 2.5
  // and gives 2.
  const float v = std::nearbyintf(static_cast<float>(position) * ratio);
  // The tests are written negated so that NaN fails the first one and ends as 0. Values outside
  // the Int32 range are held at its ends, as converting them would be undefined.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483647.0f)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Sets full only when a new name is refused, not when the label reaches its limit. The limit is
// tested before adding, so a label of 19 characters still takes a whole name and may end well
// above 20.
std::u16string AddNameToPlotLabel(const std::u16string& label, const std::u16string& name, bool& full) {
  full = false;
  if (label.find(name) != std::u16string::npos) return label;
  if (label.size() >= kFullPlotLabel) {
    full = true;
    return label;
  }
  return label.empty() ? name : label + u", " + name;
}

// Lists the numbers sorted and without duplicates, each shown with base added. Sums are made in 64
// bits so that the largest Int32 value cannot overflow.
std::u16string HumanAbbreviatedNumberListString(std::vector<int32_t> numbers, int32_t base) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::u16string out;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && int64_t{numbers[j + 1]} == int64_t{numbers[j]} + 1) ++j;
    if (!out.empty()) out += u',';
    // Only three or more numbers in a row become a range: 4, 5, 6 gives "4-6", while 4, 5 stays
    // "4,5".
    if (j - i >= 2) {
      out += Number(int64_t{numbers[i]} + base) + u"-" + Number(int64_t{numbers[j]} + base);
      i = j + 1;
    } else {
      out += Number(int64_t{numbers[i]} + base);
      ++i;
    }
  }
  return out;
}

TConcPlotList& T_WholeHitlinerHolder::ConcPlotList() {
  // The cast fails for an empty pointer and for a list of another type alike, and either is
  // replaced by a new plot list.
  if (!dynamic_cast<TConcPlotList*>(fConcPlotList.get())) {
    fConcPlotList = std::make_unique<TConcPlotList>(this, CurrentSignature(rt::CurrentTool()));
    ClearBaseLists();
  }
  return static_cast<TConcPlotList&>(*fConcPlotList);
}

namespace {
// Top of a chain of the counts ahead that live on this thread, linked by outer_. Being
// thread-local, it lets Take find only those made on the thread that asks.
thread_local TPlotAhead* innermost_plot_ahead = nullptr;
}  // namespace

struct TPlotAhead::Impl {
  Impl(T_WholeHitlinerHolder& h, std::atomic<bool>& c) : holder(h), cancel(c) {}
  T_WholeHitlinerHolder& holder;
  std::atomic<bool>& cancel;
  std::optional<TPlotComputation> computation;
  std::atomic<bool> done{false};
  bool counted = false;  // written by the worker before done
};

// Runs Prepare at once on the making thread, so the worker starts from texts and names already
// read. These objects must go in the reverse order of their making, on the same thread, because
// the destructor puts outer_ back.
TPlotAhead::TPlotAhead(T_WholeHitlinerHolder& holder, std::atomic<bool>& cancel)
    : impl_(std::make_unique<Impl>(holder, cancel)), outer_(innermost_plot_ahead) {
  innermost_plot_ahead = this;
  // What the plot hook will count with: one row per text and search word.
  settings::TRulerPlotWordCloudColoursRec features{};
  GetRulerPlotWordCloudFeatures(&features);
  try {
    if (holder.TextFilesWithSearchWord().Count() > 0 && holder.VedivaranceList().LinesFound() > 0 && holder.fSWs &&
        !holder.SearchWords().ComputePlainSearchWords().empty()) {
      impl_->computation.emplace(holder, false, std::max(2, features.ruler_divisions),
                                 holder.fSettings.PlotFilesBeforeSWs != 0);
      impl_->computation->Prepare();
    }
  } catch (...) {
    // A failure here is not reported: without a computation Take returns false, and the normal
    // count meets the problem itself.
    impl_->computation.reset();
  }
  if (!impl_->computation) impl_->done = true;
}

TPlotAhead::~TPlotAhead() { innermost_plot_ahead = outer_; }

// Nothing may leave this function as an exception, since it is noexcept. A failed or cancelled
// count just leaves counted false.
void TPlotAhead::Count() noexcept {
  if (impl_->done.load()) return;
  try {
    impl_->computation->Count(nullptr, &impl_->cancel);
    impl_->counted = impl_->computation->Whole();
  } catch (...) {
    impl_->counted = false;
  }
  // Set last: a thread that sees done may read counted and the computation without a lock, and the
  // worker touches neither after this.
  impl_->done = true;
}

bool TPlotAhead::Take(T_WholeHitlinerHolder& holder, TConcPlotList& plot, int32_t divisions) {
  TPlotAhead* a = innermost_plot_ahead;
  while (a && &a->impl_->holder != &holder) a = a->outer_;
  if (!a || !a->impl_->computation) return false;
  Impl& impl = *a->impl_;
  // Only done ends this wait. A stop request merely sets the cancel flag, which makes the worker
  // skip its remaining lines and reach done sooner.
  while (!impl.done.load()) {
    rt::MaybeYield();
    if (rt::StopState() >= 2) impl.cancel = true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // Moved out, so a count is taken at most once; a second call finds no computation and returns
  // false.
  std::optional<TPlotComputation> c = std::move(impl.computation);
  impl.computation.reset();
  // The holder may have changed since the count began. Other numbers of lines or texts, other
  // divisions or another row order make the count useless, and the caller then counts afresh.
  if (!impl.counted || c->Rows() != holder.VedivaranceList().LinesFound() ||
      c->Texts() != holder.TextFilesWithSearchWord().Count() || c->Divisions() != divisions ||
      c->FilesBeforeSearchWords() != holder.plot_options.plot_files_before_sws)
    return false;
  plot.ProgressShortMessage(kQSPlots);
  c->Finish(plot);
  return true;
}

bool ComputePlotList(T_WholeHitlinerHolder& holder, bool After_Options_Chosen) {
  TConcPlotList& plot = holder.ConcPlotList();
  if (!After_Options_Chosen) holder.plot_options.plot_files_before_sws = holder.fSettings.PlotFilesBeforeSWs != 0;
  settings::TRulerPlotWordCloudColoursRec features{};
  GetRulerPlotWordCloudFeatures(&features);
  const int32_t divisions = std::max(2, features.ruler_divisions);
  // Cleared before the early return below, so a holder without lines does not keep showing an
  // earlier plot.
  plot.ClearButNotGridHeadings();
  if (holder.TextFilesWithSearchWord().Count() == 0 || holder.VedivaranceList().LinesFound() == 0) return false;
  if (!holder.fSWs || holder.SearchWords().ComputePlainSearchWords().empty())
    throw std::runtime_error("ComputePlot error: no search-words");
  // Its destructor runs on every way out from here, also when counting throws, so the message is
  // cleared and the plot marked as computed. The returns above do not reach it.
  struct Finish {
    T_WholeHitlinerHolder& h;
    TConcPlotList& plot;
    ~Finish() {
      h.work_done.Plot_computed = true;
      plot.ProgressShortMessage(u"");
    }
  } finish{holder, plot};
  // Counts made ahead are ungrouped, so a plot whose options were chosen is always counted here.
  if (After_Options_Chosen || !TPlotAhead::Take(holder, plot, divisions)) {
    TPlotComputation c(holder, After_Options_Chosen, divisions, holder.plot_options.plot_files_before_sws);
    plot.ProgressShortMessage(kQSPlots);
    c.Prepare();
    c.Count(&plot, nullptr);
    c.Finish(plot);
  }
  plot.MarkModified(8);
  return plot.Count() > 0;
}

bool T_WholeHitlinerHolder::ComputePlot(bool After_Options_Chosen) {
  return ComputePlotList(*this, After_Options_Chosen);
}

}  // namespace qs
