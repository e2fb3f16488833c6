// Patterns; see Patterns.h.
#include "vedivarance/Patterns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <exception>

#include "engine/ParallelLoop.h"
#include "engine/StreamForms.h"
#include "lemmatix.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/LineCounting.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/StreamFailure.h"

namespace qs {
namespace {

// Entries without a holder of their own convert, read and write their words through this one
// object. It is built on the first call and lives until the program ends.
TQSBaseHolder& FallbackHolder() {
  static TQSBaseHolder h;
  return h;
}

// Column k of a tree list or a row stands for span position 45 + k, so k = 5 is position 50, the
// word holding the hit's first character, and k = 10 is position 55.
constexpr int32_t kFirstPatternPosition = 45;

}  // namespace

// Only the low 10 bits, the primary language, are compared, so regional variants agree: 0x0401 and
// 0x0C01 both reduce to 0x01.
bool LocaleIsRightToLeft(uint32_t lcid) {
  switch (lcid & 0x3FF) {
    case 0x01:  // Arabic
    case 0x0D:  // Hebrew
    case 0x20:  // Urdu
    case 0x29:  // Persian
    case 0x3D:  // Yiddish
    case 0x5A:  // Syriac
    case 0x65:  // Divehi
    case 0x63:  // Pashto
    case 0x8C:  // Dari
    case 0x92:  // Central Kurdish
    case 0x80:  // Uyghur
    case 0x59:  // Sindhi
      return true;
    default: return false;
  }
}

// ---- counting ----------------------------------------------------------------------------------

void TPatternTree::Traverse(const line_counting::TCountingWords& words) {
  // Turns the counts, indexed by word id, into a list of words with their frequencies. The counts
  // are cleared at the end, so a second call would leave an empty list; callers keep track of
  // whether a tree has been listed already.
  fFreqList.clear();
  const uint8_t tool = static_cast<uint8_t>(rt::CurrentTool());
  std::u16string word;
  for (size_t id = 0; id < counts_.size(); ++id) {
    const int32_t freq = counts_[id];
    // Zero is tested apart from the minimum, because a minimum of 0 or less would otherwise let in
    // ids that never occurred at this position.
    if (freq == 0 || freq < fminimum_frequency) continue;
    const std::u16string_view w = words.Word(static_cast<int32_t>(id));
    if (static_cast<int64_t>(w.size()) <= fMinimum_length) continue;
    word.assign(w);
    if (use_stop_list_ && FoundInTheList(tool, word.c_str(), 1, 2)) continue;
    fFreqList.push_back({{word, freq}});
  }
  counts_.clear();
  // Highest frequency first, and equal frequencies by the word's UTF-16 units. The second key
  // keeps tied words in an order that does not depend on how ids were handed out.
  std::sort(fFreqList.begin(), fFreqList.end(), [](const auto& a, const auto& b) {
    return a.data.freq != b.data.freq ? a.data.freq > b.data.freq : a.data.w < b.data.w;
  });
}

namespace {
// Head of this thread's chain of live objects, linked through outer_. Take searches it from the
// innermost outwards, so it finds only objects constructed on the calling thread.
thread_local TPatternsAhead* innermost_patterns_ahead = nullptr;

// Counts each usable line's word at each position in that position's tree
// (so the eleven counts never mix); `stopped` ends it early.
template <class Stopped>
void CountPatterns(const line_words::TLineWordsTable& table, std::vector<TPatternTree>& trees, Stopped stopped) {
  for (int32_t row = 0; row < table.Rows(); ++row) {
    if (stopped(row)) break;
    if (!table.Usable(row)) continue;
    for (int32_t k = 0; k < kPatternColumns; ++k) {
      // A negative id means there is no word to count at that position of the line. It must be
      // skipped, as ids index the tree's counts.
      const int32_t id = table.WordAt(row, kFirstPatternPosition + k);
      if (id >= 0) trees[static_cast<size_t>(k)].Add(id);
    }
  }
}

std::vector<TPatternTree> PatternTrees(int32_t minimum_length, int32_t minimum_frequency, bool use_stop) {
  std::vector<TPatternTree> trees;
  for (int32_t k = 0; k < kPatternColumns; ++k)
    trees.emplace_back(kFirstPatternPosition + k, minimum_length, minimum_frequency, use_stop);
  return trees;
}
}  // namespace

// Enters itself in the constructing thread's chain and notes the two minimums as they are now, so
// that Take can refuse the result if they have changed since. The holder and the cancel flag are
// held by reference and must outlive this object.
TPatternsAhead::TPatternsAhead(const T_WholeHitlinerHolder& holder, std::atomic<bool>& cancel)
    : holder_(holder), cancel_(cancel), outer_(innermost_patterns_ahead) {
  innermost_patterns_ahead = this;
  minimum_length_ = holder.fSettings.CollocMinLength;
  minimum_frequency_ = holder.fSettings.CollocMinFreq;
  // With a stop list wanted or no lines there is nothing to count ahead. Setting done_ here makes
  // Count return at once and keeps Take from waiting for it.
  if (holder.fSettings.StopListWanted != 0 || holder.VedivaranceList().Count() == 0) done_ = true;
}

// Restores the previous head, which is right only if objects are destroyed on the thread that made
// them, in the reverse order of their construction.
TPatternsAhead::~TPatternsAhead() { innermost_patterns_ahead = outer_; }

// Counts and lists the trees ahead of need. No exception leaves it: a failure only clears
// counted_, and ComputePatternList then counts for itself. The atomic done_ is set last, so a
// thread that sees it true also sees the finished trees_, table_ and counted_.
void TPatternsAhead::Count(std::shared_ptr<const line_words::TLineWordsTable> table) noexcept {
  if (done_.load()) return;
  try {
    table_ = std::move(table);
    trees_ = PatternTrees(minimum_length_, minimum_frequency_, false);
    bool cancelled = false;
    CountPatterns(*table_, trees_, [&](int32_t row) {
      // The cancel flag is read every 256 rows. A cancelled count is incomplete, so its trees are
      // neither listed nor offered to Take.
      if ((row & 0xFF) == 0 && cancel_.load(std::memory_order_relaxed)) cancelled = true;
      return cancelled;
    });
    if (!cancelled)
      for (TPatternTree& t : trees_) t.Traverse(table_->Words());
    counted_ = !cancelled;
  } catch (...) {
    counted_ = false;
  }
  done_ = true;
}

bool TPatternsAhead::Take(const T_WholeHitlinerHolder& holder, const line_words::TLineWordsTable* table,
                          int32_t minimum_length, int32_t minimum_frequency, bool use_stop_list,
                          std::vector<TPatternTree>& trees) {
  // Looks for the innermost object made for this very holder, compared by address. Without one
  // there is nothing to wait for.
  TPatternsAhead* a = innermost_patterns_ahead;
  while (a && &a->holder_ != &holder) a = a->outer_;
  if (!a) return false;
  // Waits until Count has ended, polling every 100 microseconds and yielding meanwhile. A stop
  // request is passed on through the cancel flag, but the loop still waits for done_, so Count
  // must be running or about to run on another thread.
  while (!a->done_.load()) {
    rt::MaybeYield();
    if (rt::StopState() >= 2) a->cancel_ = true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // The result fits only if it was made from the same table object, since word ids have meaning
  // only within their table, and with the same minimums. Count never applies a stop list, so a
  // caller wanting one is refused.
  if (!a->counted_ || a->table_.get() != table || a->minimum_length_ != minimum_length ||
      a->minimum_frequency_ != minimum_frequency || use_stop_list)
    return false;
  a->counted_ = false;  // taken once
  trees = std::move(a->trees_);
  return true;
}

namespace {

std::atomic<int64_t> during_taken_over{0};

// The count's thread counts the joined blocks until the count is taken
// over and every block is counted, or it is stopped.
struct TPatternsDuringSearch final : line_words::TJoinedBlocksCount {
  TPatternsDuringSearch(int32_t minimum_length, int32_t minimum_frequency)
      : minimum_length(minimum_length), minimum_frequency(minimum_frequency),
        trees(PatternTrees(minimum_length, minimum_frequency, false)) {}
  // The thread calls this type's overrides and fills its trees, so it has to be stopped here,
  // before these members are destroyed; the base destructor would run too late.
  ~TPatternsDuringSearch() override { Stop(); }

  const int32_t minimum_length;
  const int32_t minimum_frequency;
  std::vector<TPatternTree> trees;
  bool whole = false;   // every block counted (set by the thread as it ends)
  bool listed = false;  // and the trees listed there
  // Atomic because CloseFor stores it while the count's thread may be reading it in Finish.
  std::atomic<const line_words::TLineWordsTable*> closed_for{nullptr};

  bool Count(const TBlock& block) override {
    const line_words::TLineWordsAhead::TJoinedRows& r = block.rows;
    const int32_t first = r.table->First();
    const size_t width = static_cast<size_t>(r.table->Last() - first + 1);
    for (size_t i = 0; i < r.rows; ++i) {
      if ((i & 0xFF) == 0 && Cancelled()) return false;
      if (!r.usable[i]) continue;
      // Rows lie one after another, each width cells wide and starting at position First. With
      // positions 40 to 60, width is 21, and row 2 has its position 45 at 2 * 21 + 5 = 47.
      const int32_t* cells = r.words_at + i * width + (kFirstPatternPosition - first);
      for (int32_t k = 0; k < kPatternColumns; ++k)
        if (cells[k] >= 0) trees[static_cast<size_t>(k)].Add(cells[k]);
    }
    return true;
  }

  // Once every block is counted, the trees are listed here, on the count's
  // thread, when the count was closed for its table (CloseFor).
  void Finish(bool counted) override {
    // Traverse empties a tree's counts, so a failure halfway leaves some trees listed and others
    // not. Clearing whole then makes TakeOver refuse them all.
    whole = counted;
    const line_words::TLineWordsTable* t = closed_for.load();
    if (!counted || !t) return;
    try {
      for (TPatternTree& tree : trees) tree.Traverse(t->Words());
      listed = true;
    } catch (...) {
      whole = false;
    }
  }

  // Closes the count when it reads `t` with these settings: its thread then
  // lists the trees as it ends. False when it does not fit.
  bool CloseFor(const line_words::TLineWordsTable* t, int32_t length, int32_t frequency) {
    if (closed_for.load() == t && t) return true;
    if (!t || length != minimum_length || frequency != minimum_frequency) return false;
    return Close(t, [&] {
      closed_for = t;
      return true;
    });
  }

  // The listed trees when the count read `t` to its end with these
  // settings (waited for yielding; a stop request stops it).
  bool TakeOver(const line_words::TLineWordsTable* t, int32_t length, int32_t frequency,
                std::vector<TPatternTree>& out) {
    // The order matters: whole, listed and trees belong to the count's thread and may be read only
    // after WaitEnded. If that thread ended without listing, because Finish saw no table yet, the
    // trees are listed here instead.
    if (!CloseFor(t, length, frequency)) return false;
    WaitEnded();
    if (!whole) return false;
    if (!listed)
      for (TPatternTree& tree : trees) tree.Traverse(t->Words());
    out = std::move(trees);
    ++during_taken_over;
    return true;
  }
};

}  // namespace

std::unique_ptr<line_words::TJoinedBlocksCount> CountPatternsDuringSearch(const T_WholeHitlinerHolder& holder,
                                                                          line_words::TLineWordsAhead& words) {
  if (CorpusThreads() < 3 || !words.Taking() || holder.fSettings.StopListWanted != 0) return nullptr;
  // Count reads the cells of positions 45 to 55 without checking bounds, so the words being taken
  // must cover that whole range.
  if (kFirstPatternPosition < words.First() || kFirstPatternPosition + kPatternColumns - 1 > words.Last())
    return nullptr;
  auto count =
      std::make_unique<TPatternsDuringSearch>(holder.fSettings.CollocMinLength, holder.fSettings.CollocMinFreq);
  count->Listen(words, holder);
  return count;
}

int64_t PatternCountsTakenOver() { return during_taken_over.load(); }

// True means the count's thread has been told which table to list from; the rows themselves are
// still made by ComputePatternList, which collects the trees through TakeOver.
bool ListPatternsCountedDuringSearch(const T_WholeHitlinerHolder& holder, const line_words::TLineWordsTable* table) {
  auto* count = line_words::TJoinedBlocksCount::Of<TPatternsDuringSearch>(holder);
  return count && holder.fSettings.StopListWanted == 0 &&
         count->CloseFor(table, holder.fSettings.CollocMinLength, holder.fSettings.CollocMinFreq);
}

void ComputePatternList(T_WholeHitlinerHolder& holder) {
  // A missing list, or one of another type, is replaced before the static_cast below relies on the
  // type.
  if (!dynamic_cast<TPatternsList*>(holder.fPatternsList.get())) {
    holder.fPatternsList = std::make_unique<TPatternsList>(&holder, CurrentSignature(rt::CurrentTool()));
    holder.ClearBaseLists();
  }
  auto& list = static_cast<TPatternsList&>(*holder.fPatternsList);
  list.ClearButNotGridHeadings();
  TVedivaranceList& lines = holder.VedivaranceList();
  if (lines.Count() == 0) return;
  holder.LoadStopListIfWanted();
  const bool use_stop = holder.fSettings.StopListWanted != 0;
  std::vector<TPatternTree> trees = PatternTrees(holder.fSettings.CollocMinLength, holder.fSettings.CollocMinFreq, use_stop);

  // Stands in when taking the lines' words fails before there is a table. The trees have no counts
  // then, so no word is looked up in it.
  static const line_counting::TCountingWords kNoWords;
  std::shared_ptr<const line_words::TLineWordsTable> table;
  bool listed = false;  // the trees were listed ahead
  // Lists the trees if that is still to be done, then turns them sideways: row r gets the r-th
  // most frequent word of each position. The longest list sets the number of rows, so lists of 3
  // and 1 words give 3 rows, the last two without a word in the second column.
  auto finish = [&] {
    size_t rows = 0;
    for (TPatternTree& t : trees) {
      if (!listed) t.Traverse(table ? table->Words() : kNoWords);
      rows = std::max(rows, t.fFreqList.size());
    }
    for (size_t r = 0; r < rows; ++r) {
      TPatternEntryRec d;
      for (size_t k = 0; k < static_cast<size_t>(kPatternColumns); ++k) {
        if (trees[k].fFreqList.size() <= r) continue;
        const TPatternTreeRec& w = trees[k].fFreqList[r].data;
        d.freqs[k] = w.freq;
        // The record owns the new word, and moving the record into the entry passes that ownership
        // on.
        d.words[k].reset(holder.NewWordFromString(w.w));
      }
      list.Add(std::make_unique<TPatternEntry>(&list, &holder, std::move(d)));
    }
    holder.work_done.Patterns_computed = true;
  };
  try {
    // The lines' words, taken once (shared with the other lists made after the search).
    table = line_words::LineWordsFor(holder, kFirstPatternPosition, kFirstPatternPosition + kPatternColumns - 1);
    auto* during = line_words::TJoinedBlocksCount::Of<TPatternsDuringSearch>(holder);
    // Three sources are tried in turn: the count made during the search, the one made ahead, and a
    // count here. When either of the first two delivers, listed must be true, as another Traverse
    // would wipe the lists.
    listed = !use_stop && during &&
             during->TakeOver(table.get(), holder.fSettings.CollocMinLength, holder.fSettings.CollocMinFreq, trees);
    if (!listed)
      listed = TPatternsAhead::Take(holder, table.get(), holder.fSettings.CollocMinLength,
                                    holder.fSettings.CollocMinFreq, use_stop, trees);
    if (!listed) {
      table = line_words::WithRows(holder, std::move(table));
      CountPatterns(*table, trees, [](int32_t row) {
        // A stop request ends the counting at the next row, but finish still lists what was
        // counted so far.
        if (rt::StopState() >= 2) return true;
        if ((row & 0xFF) == 0) rt::MaybeYield();
        return false;
      });
    }
  } catch (...) {
    // Rows are made from whatever was counted before the failure, and the exception then goes on
    // to the caller.
    finish();
    throw;
  }
  finish();
}

void T_WholeHitlinerHolder::ComputePatterns() { ComputePatternList(*this); }

// ---- entry ---------------------------------------------------------------------------------------

std::u16string TPatternEntry::WordOf(int32_t k) const {
  if (k < 0 || k >= kPatternColumns) return {};
  const void* w = data.words[static_cast<size_t>(k)].get();
  return w ? (Holder() ? *Holder() : FallbackHolder()).WordAsString(w) : std::u16string();
}

void TPatternEntry::ConvertEntryToUnicode(uint16_t cp) {
  // Each 8-bit word is converted before reset releases it; null words stay null.
  for (THolderWord& w : data.words)
    if (w) w.reset(TQSBaseHolder::BaseConvertedToUnicode(cp, static_cast<const char*>(w.get())));
}

std::u16string TPatternEntry::GetAWordAsString(int32_t, int32_t column) const {
  const bool rtl = Holder() && LocaleIsRightToLeft(Holder()->LCID());
  // For a right-to-left language the columns are mirrored: column 0 shows position 55 and column 3
  // shows 52. A column outside the range falls outside 45 to 55 and gives an empty string.
  const int32_t position = rtl ? 55 - column : kFirstPatternPosition + column;
  if (position < kFirstPatternPosition || position > 55) return {};
  return WordOf(position - kFirstPatternPosition);
}

void TPatternEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if (column < 0 || column >= kPatternColumns) return;
  data.words[static_cast<size_t>(column)].reset((Holder() ? *Holder() : FallbackHolder()).NewWordFromString(value));
}

bool TPatternEntry::SaveToStream(TQSStream& s) const {
  return StreamBody(u"could not write a pattern row", [&] {
    const TQSBaseHolder& h = Holder() ? *Holder() : FallbackHolder();
    bool ok = s.WriteBuffer(data.freqs.data(), 4 * kPatternColumns);
    // WriteWord stands before "&& ok" so that the remaining words are still written after one
    // fails; the failure is kept in ok. ReadFromStream relies on this order: frequencies, words,
    // sw_number.
    for (const THolderWord& w : data.words) ok = h.WriteWord(s, w.get()) && ok;
    return s.WriteBuffer(&data.sw_number, 4) && ok;
  });
}

bool TPatternEntry::ReadFromStream(TQSStream& s) {
  return StreamBody(u"could not read a pattern row", [&] {
    ZeroTheDataRec();
    const TQSBaseHolder& h = Holder() ? *Holder() : FallbackHolder();
    if (!s.ReadBuffer(data.freqs.data(), 4 * kPatternColumns)) return false;
    for (size_t k = 0; k < static_cast<size_t>(kPatternColumns); ++k) {
      void* w = nullptr;
      if (!h.ReadWord(s, w)) return false;
      // The record takes the word over at once, so words already read are not lost if a later read
      // fails.
      data.words[k].reset(w);
      if (Parent()) Parent()->WidenFreqRange(data.freqs[k]);
    }
    const int32_t version = Parent() ? Parent()->GetVersionNumber() : kPatternsListVersion;
    // Rows of version 10 and earlier end after their words, so sw_number keeps what ZeroTheDataRec
    // gave it. Reading on would eat the start of the next row.
    if (version <= 10) return true;
    return s.ReadBuffer(&data.sw_number, 4);
  });
}

// ---- list ----------------------------------------------------------------------------------------

TPatternsList::TPatternsList(TQSBaseHolder* holder, int32_t signature, TTextoriumList list_type)
    : TQSBaseLemmaMatchCapableList(holder, &MakeEntryOf<TPatternEntry>, signature, list_type, kPatternsGridKind) {
  SetVersionNumber(kPatternsListVersion);
}

// Copies the numbers only; the words stay with the entry, which owns them. A row without an entry
// gives a default record.
TPatternEntryRec TPatternsList::PatternData(int32_t row) const {
  TPatternEntryRec d;
  if (const TPatternEntry* e = Row(row)) {
    d.freqs = e->data.freqs;
    d.sw_number = e->data.sw_number;
  }
  return d;
}

// Maps grid columns 1 to 11 to indexes 0 to 10, or 10 down to 0 for a right-to-left language,
// where column 1 gives 11 - 1 = 10. Other columns give -1, which callers must test before
// indexing.
int32_t TPatternsList::PatternColumnOfGridColumn(int32_t true_col) const {
  if (true_col < 1 || true_col > kPatternColumns) return -1;
  const bool rtl = Holder() && LocaleIsRightToLeft(Holder()->LCID());
  return rtl ? kPatternColumns - true_col : true_col - 1;
}

TGrid_data_rec TPatternsList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.cell_filled) return c;
  const TPatternEntryRec d = PatternData(c.data_row);
  const int32_t k = PatternColumnOfGridColumn(c.true_col);
  if (k < 0) {
    if (c.is_numeric) {
      c.numbers = NumericalData(c.true_col, c.data_row);
      CheckForDontShowConstAndDecimals(c);
      if (c.colour_percentages && GetShouldColourPercentages())
        c.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(std::lround(c.numbers.value))));
    }
    return c;
  }
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  c.text = GetSomeWordAsString(c.data_row, c.true_col - 1);
  c.numbers = TNumberDisplayAndSinglesRec{};
  // A zero frequency means this column has no word in the row, so the number keeps its default
  // instead of being set.
  if (d.freqs[static_cast<size_t>(k)] > 0) c.numbers.value = static_cast<float>(d.freqs[static_cast<size_t>(k)]);
  return c;
}

TNumberDisplayAndSinglesRec TPatternsList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  const TPatternEntryRec d = PatternData(row);
  if (column == 0)
    r.value = static_cast<float>(row + 1);
  else if (column >= 1 && column <= kPatternColumns)
    r.value = static_cast<float>(d.freqs[static_cast<size_t>(column - 1)]);
  else if (column > kPatternColumns)
    return GetParsedValue(column - OfficialStandardNOfHeaders(lt_patterns), row);
  return r;
}

// A row of the list is the source of its datum, whether or not the cloud
// column has a word for it.
TWordFreqAndSourceNum TPatternsList::GetOneCloudDatum(int32_t row) {
  TWordFreqAndSourceNum d;
  if (row < 0 || row >= Count()) return d;
  d.source_num = row + 1;
  const TPatternEntry* e = Row(row);
  // cloud_column counts from 1, so 3 means index 2, position 47. Outside 1 to 11 the datum carries
  // only its source number.
  const int32_t k = cloud_column - 1;
  if (!e || k < 0 || k >= kPatternColumns) return d;
  d.word = e->WordOf(k);
  d.freq = e->data.freqs[static_cast<size_t>(k)];
  return d;
}

bool TPatternsList::SaveToStream(TQSStream& s) {
  // Rows are written with sw_number whatever version the list was read as. Keeping an old number
  // would make ReadFromStream stop short of that field and misread the following rows.
  if (GetVersionNumber() < kPatternsListVersion) SetVersionNumber(kPatternsListVersion);
  return TQSBaseLemmaMatchCapableList::SaveToStream(s);
}

}  // namespace qs
