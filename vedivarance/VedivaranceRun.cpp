// The vedivarance holder's runs: over all chosen texts (MakeVedivarance)
// and over one text (MadeOneFileVedivarance), the derived lists, and the
// work after the search (stop list, duplicates, notes, sorts).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "reader/TagHandler.h"
#include "results/BatchProcedures.h"
#include "results/ResultNotes.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/DerivedLineWords.h"
#include "vedivarance/HitlinerBufferProcessor.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/LineMemory.h"
#include "vedivarance/Patterns.h"
#include "vedivarance/PlotList.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/Timeline.h"
#include "vedivarance/VedivaranceClusters.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"
#include "vedivarance/VedivaranceTexts.h"
#include "engine/ParallelLoop.h"

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Logging() { return rt::RuntimeLog().Keeping(); }

std::u16string FullName(const TChosenFileDetailsFullRec& d) {
  return d.folder.empty() ? d.short_name : d.folder + u"/" + d.short_name;
}

// The first n items joined with a separator.
std::u16string Joined(const std::vector<std::u16string>& items, size_t n, const std::u16string& sep) {
  std::u16string out;
  for (size_t i = 0; i < items.size() && i < n; ++i) {
    if (!out.empty()) out += sep;
    out += items[i];
  }
  return out;
}

// A batch file name: characters other systems refuse in a name become "_" as
// well, then the common rules (separators, controls, a leading ".", length).
std::u16string BatchFilename(std::u16string name) {
  for (char16_t& c : name)
    if (c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') c = u'_';
  return filenames::AcceptableFilename(name);
}

// The word sort keys of the lines made on a worker while the derived lists
// are made (they only read the lines), started once the lines' words table
// is made so that the threads stay within CorpusThreads(); the sort after
// takes them (TVedivaranceList::MakeWordSortKeysAhead).
class TSortKeysAhead {
 public:
  static constexpr int32_t kFewestRows = 16384;
  explicit TSortKeysAhead(TVedivaranceList& list) : list_(list) {}
  // The threads the keys take: three eighths of those beside the calling
  // thread (their work beside that of the clusters).
  static int32_t Threads() { return std::max(1, (CorpusThreads() - 1) * 3 / 8); }
  ~TSortKeysAhead() { Join(); }
  TSortKeysAhead(const TSortKeysAhead&) = delete;
  TSortKeysAhead& operator=(const TSortKeysAhead&) = delete;
  void Start() {
    if (worker_.joinable()) return;
    try {
      worker_ = std::thread([this] {
        try {
          list_.MakeWordSortKeysAhead(Threads());
        } catch (...) {
          // none made: the sort makes its own
        }
      });
    } catch (const std::system_error&) {
      // no thread to spare: the sort makes its keys
    }
  }
  void Join() {
    if (worker_.joinable()) worker_.join();
  }

 private:
  TVedivaranceList& list_;
  std::thread worker_;
};

// The sort keys to start beside the derived lists of the run under way on this thread.
thread_local TSortKeysAhead* sort_keys_ahead = nullptr;

// The lines' words table made while the search of the run under way on
// this thread added the lines, for its derived lists.
thread_local line_words::TLineWordsAhead* words_ahead = nullptr;

// The sort keys numbered block by block with that table, for the sort keys'
// worker when the table is given whole.
thread_local std::shared_ptr<TWordKeysDuringSearch> keys_during_search;

// The span positions whose words the derived lists read: collocates within
// their horizons, clusters within their spans, patterns 45..55.
struct TDerivedWordsSpan {
  int32_t first = 0;
  int32_t last = 0;
  int32_t cluster_first = 0;
  int32_t cluster_last = 0;
};
TDerivedWordsSpan DerivedWordsSpan(const settings::TConcSettingsRec32& s) {
  TDerivedWordsSpan span;
  const TSpanPositions colloc = CollocSpan(s.CollocHorizons[0], s.CollocHorizons[1]);
  span.cluster_first = kSpanCentre - std::clamp<int32_t>(s.ClusterSettingsToLeft & 0xFF, 0, 50);
  span.cluster_last = kSpanCentre + std::clamp<int32_t>(s.ClusterSettingsToRight & 0xFF, 0, 51) - 1;
  span.first = std::min({int32_t{colloc.left}, span.cluster_first, 45});
  span.last = std::max({int32_t{colloc.right}, span.cluster_last, 55});
  return span;
}

// The plot's and the timeline's line walks (TPlotAhead, TTimelineAhead) on
// one worker, for a list large enough and threads to spare; and the
// patterns' counts (TPatternsAhead), which a clusters' worker takes on once
// the words table is made. The hooks wait for them. Leaving cancels what is
// still running and joins the worker.
class TListsAhead {
 public:
  static constexpr int32_t kFewestRows = 16384;
  TListsAhead(T_WholeHitlinerHolder& holder, int32_t threads, bool jumping_to_SW_place) {
    if (threads < 3 || holder.VedivaranceList().Count() < kFewestRows) return;
    if (!jumping_to_SW_place) plot_.emplace(holder, cancel_);
    timeline_.emplace(holder, cancel_);
    patterns_.emplace(holder, cancel_);
    running_ = true;
    try {
      worker_ = std::thread([this] {
        if (plot_) plot_->Count();
        timeline_->Count();
        running_ = false;
      });
    } catch (const std::system_error&) {
      // no thread to spare: the hooks do all themselves
      running_ = false;
      plot_.reset();
      timeline_.reset();
      patterns_.reset();
    }
  }
  ~TListsAhead() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
  }
  TListsAhead(const TListsAhead&) = delete;
  TListsAhead& operator=(const TListsAhead&) = delete;
  // The worker is still at work (it takes one of the threads).
  bool Running() const { return running_.load(); }
  // Waits for the worker (yielding; a stop request cancels its walks).
  void Finish() {
    while (Running()) {
      rt::MaybeYield();
      if (rt::StopState() >= 2) cancel_ = true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (worker_.joinable()) worker_.join();
  }
  // The patterns' count from `table`, for another thread to run (none when
  // not wanted).
  std::function<void()> PatternsTask(std::shared_ptr<const line_words::TLineWordsTable> table) {
    if (!patterns_ || !patterns_->Wanted()) return nullptr;
    return [this, table = std::move(table)] { patterns_->Count(table); };
  }
  // The task was not taken: the hook counts the patterns.
  void DropPatterns() {
    if (patterns_) patterns_->Drop();
  }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::optional<TPlotAhead> plot_;
  std::optional<TTimelineAhead> timeline_;
  std::optional<TPatternsAhead> patterns_;
  std::thread worker_;
};

// Now as a date-time (days since 1899-12-30).
double NowAsDateTime() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds / 86400.0 + 25569.0;
}

}  // namespace

bool T_WholeHitlinerHolder::RequiringPrecomposed() const {
  return LanguageHasCombiningCharacters(static_cast<uint32_t>(TextSettings().lang.lcid)) ||
         TextSettings().require_precomposed != 0;
}

// ---- derived lists ---------------------------------------------------------------------------

void T_WholeHitlinerHolder::ComputeDerivedLists(bool jumping_to_SW_place) {
  auto& times = GlobalProcessTimes();
  times.fill(0);
  times[kTimeOfVedivarance] = MsSince(run_start_);
  if (GetFastMinimalProcessing(static_cast<uint8_t>(rt::CurrentTool()))) return;
  const int32_t threads = CorpusThreads();
  // The plot's and the timeline's walks over the lines run on a worker
  // beside the words table (which takes one thread less meanwhile); their
  // hooks take them in their turn.
  TListsAhead lists_ahead(*this, threads, jumping_to_SW_place);
  // Collocates, clusters and patterns read the lines' words from one table,
  // made for the positions each will ask for (DerivedWordsSpan): mostly
  // during the search when the run made it so (words_ahead), else here;
  // meanwhile the clusters are counted on a worker thread.
  const TDerivedWordsSpan span = DerivedWordsSpan(fSettings);
  const int32_t cluster_first = span.cluster_first;
  const int32_t cluster_last = span.cluster_last;
  const int32_t table_threads = threads - (lists_ahead.Running() ? 1 : 0);
  line_words::TSharedLineWords shared_words(*this, span.first, span.last, table_threads);
  const Clock::time_point words_start = Clock::now();
  TSortKeysAhead* const ahead = sort_keys_ahead;
  // With the table the sort keys numbered beside it are whole too: their
  // worker only ranks them and makes the order, on one thread.
  bool keys_numbered = false;
  if (words_ahead) {
    if (auto table = words_ahead->Finish(span.first, span.last, table_threads)) {
      shared_words.Adopt(std::move(table));
      if (ahead && keys_during_search) {
        VedivaranceList().TakeWordKeysMadeDuringSearch(keys_during_search);
        keys_numbered = true;
      }
    }
  }
  // The threads beside this one: the sort keys' workers, the collocates'
  // (about a seventh: they count less), and the clusters' (the rest). With
  // the clusters counted during the search, their threads only list them
  // and the collocates (when not counted during the search too) take the rest.
  const int32_t keys_threads = ahead ? (keys_numbered ? 1 : TSortKeysAhead::Threads()) : 0;
  const int32_t collocate_threads = ClustersCountedDuringSearch(*this) ? std::max(1, threads - 1 - keys_threads)
                                                                      : 1 + std::max(0, (threads - 1) / 7);
  // The table, before the threads are shared out; a clusters' worker
  // counts the patterns.
  const std::shared_ptr<const line_words::TLineWordsTable> cluster_words =
      line_words::LineWordsFor(*this, cluster_first, cluster_last);
  // Patterns counted during the search are listed on their count's thread;
  // a table that keeps no rows has none to count from.
  std::function<void()> patterns;
  if (!ListPatternsCountedDuringSearch(*this, cluster_words.get()) && cluster_words->HasRows())
    patterns = lists_ahead.PatternsTask(cluster_words);
  else
    lists_ahead.DropPatterns();
  const bool patterns_ahead = static_cast<bool>(patterns);
  // The table's rows go once the collocates, the patterns and the clusters
  // counted during the search have read them, when no list to come reads
  // them (below): the last of the three lets them go.
  const auto rows_readers = std::make_shared<std::atomic<int32_t>>(3);
  const auto rows_read = [rows_readers, cluster_words] {
    if (--*rows_readers == 0) cluster_words->LetRowsGo();
  };
  if (patterns_ahead)
    patterns = [count = std::move(patterns), rows_read] {
      count();
      rows_read();
    };
  // The clusters start at once, beside the walks when those still run
  // (their hooks wait for them later): with the table made during the
  // search, the walks outlast it.
  // The plot's and the timeline's walks end soon: the clusters take their
  // thread too.
  const TClusterPrecount cluster_count(*this, threads - 1 - keys_threads - (collocate_threads - 1),
                                       std::move(patterns), rows_read);
  if (patterns_ahead && !cluster_count.TookSideTask()) lists_ahead.DropPatterns();
  if (ahead) ahead->Start();
  const double words_ms = MsSince(words_start);  // counted with the collocates, the first list to read them
  auto timed = [&](int32_t slot, auto&& step) {
    const Clock::time_point start = Clock::now();
    step();
    times[static_cast<size_t>(slot)] = MsSince(start);
  };
  timed(kTimeOfCollocates, [&] {
    const TCollocateThreads share(collocate_threads);
    ComputeCollocates();
  });
  times[kTimeOfCollocates] += words_ms;
  // No list to come reads the rows when the clusters were counted during
  // the search and the patterns are counted by the task: they go (now, or
  // as the task ends) before the clusters are listed in full.
  if (cluster_count.ListsCountMadeDuringSearch() && patterns_ahead && cluster_count.TookSideTask()) {
    cluster_words->MarkRowsToGo();
    rows_read();
  }
  timed(kTimeOfClusters, [&] { ComputeClusters(false); });
  timed(kTimeOfPatterns, [&] { ComputePatterns(); });
  if (!jumping_to_SW_place) timed(kTimeOfPlot, [&] { ComputePlot(false); });
  timed(kTimeOfTimeline, [&] { ComputeTimeline(); });
}

// ---- one text --------------------------------------------------------------------------------

// A text is searched a chunk at a time, and a line is built from its hit's
// chunk: a hit near a chunk's edge would have its context cut there. The
// lines of the text from `first_row` whose hits lie within `edges` (bytes
// [first, second), ProcessAChunkOfFile's ChunkEdges) are built again, those
// of one edge from one window of the text around it, as in the middle of a
// chunk. The lines' words taken meanwhile for the derived lists are then
// taken again from the lines.
void T_WholeHitlinerHolder::RebuildLinesAtChunkEdges(int32_t first_row, int32_t text_number,
                                                     const std::vector<std::pair<uint32_t, uint32_t>>& edges) {
  TVedivaranceList& list = *fVedivaranceList;
  if (rt::StopState() != 0 || first_row >= list.Count() || edges.empty()) return;
  const int32_t wanted = fSettings.CharactersToSaveOnDisk;
  if (wanted <= 0) return;
  std::vector<std::vector<int32_t>> rows(edges.size());
  for (int32_t row = first_row; row < list.Count(); ++row) {
    const THitlinerEntryRec* rec = list.HitlinerData(row);
    if (!rec || rec->base.filename_num_original != text_number) continue;
    const uint32_t at = rec->base.byte_position;
    const auto edge = std::upper_bound(edges.begin(), edges.end(), at,
                                       [](uint32_t a, const std::pair<uint32_t, uint32_t>& e) { return a < e.first; });
    if (edge == edges.begin()) continue;
    const size_t k = static_cast<size_t>(edge - edges.begin()) - 1;
    if (at < edges[k].second) rows[k].push_back(row);
  }
  // Half a line of characters of at most 4 bytes each (UTF-8) on either
  // side of the hits.
  const uint32_t margin = static_cast<uint32_t>(wanted) * 2 + 64;
  bool noted = false;
  for (size_t k = 0; k < edges.size(); ++k) {
    if (rows[k].empty()) continue;
    if (!noted) line_words::NoteLineRemoving(list);  // the lines' words taken so far are stale
    noted = true;
    const uint32_t from = edges[k].first > margin ? edges[k].first - margin : 0;
    const uint64_t to = uint64_t{edges[k].second} + margin;  // past the last place a 32-bit count names
    list.BuildLinesFromSource(rows[k], wanted, from, static_cast<uint32_t>(std::min<uint64_t>(to - from, UINT32_MAX)));
  }
}

bool T_WholeHitlinerHolder::MadeOneFileVedivarance(TOneTextRunRec& run) {
  bool result = true;
  TVedivaranceList& list = *fVedivaranceList;
  if (Logging()) {
    rt::AddToLogFile(std::u16string(vtexts::kFolder) + u": " + run.text.folder);
    rt::AddToLogFile(std::u16string(vtexts::kFilename) + u": " + run.text.short_name);
    rt::AddToLogFile(QSFormat(vtexts::kHitsOfWanted, {QSNum(list.Count()), QSNum(fSettings.EntriesWantedPerSW)}));
  }
  BindUserFilter();
  THitlinerFilenamelist& files = *fTextFilesWithSearchWord;
  auto entry = std::make_unique<THitlinerFilenameEntry>(&files, run.text, files.Count());
  list.current_ConcFileEntry = entry.get();
  files.Add(std::move(entry));
  const int32_t file_row = files.Count() - 1;

  const int32_t lines_before = list.LinesFound();
  if (run.fnumber % 16 == 15) LibraryProgress().Memory();
  LibraryProgress().RunningWords(fSettings.RunningWordsSearched);
  LibraryProgress().ThisPercent(0);
  LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{run.fnumber} * 100 / std::max(1, run.out_of)));

  run.words = 0;
  run.wanted = fw_unknown;
  last_text_lines = 0;
  last_text_refused.clear();
  // A skipped text is no failure of the run: the failure message stays as
  // it was before the text.
  const std::u16string failure_before = rt::FailureMessage();
  const int32_t rows_before = list.Count();
  std::vector<std::pair<uint32_t, uint32_t>> chunk_edges;  // where its lines may be cut
  try {
    THitlinerBufferProcessor reader(this, run.fnumber == 0, run.show_progress, &run.search_words,
                                    run.context_words, run.exclusion_words, run.tag_context_words, &run.engine,
                                    run.type_of_list, run.requiring_precomposed, run.main_search_word_number >= 0,
                                    run.text, TextTagHandler);
    // Source texts are never rewritten: an 8-bit text that would be offered
    // for conversion is converted in memory instead.
    reader.AskToSaveInUnicode = [](const std::u16string&) { return kAnswerToSaveNo; };
    reader.PleaseConvertTheFileToUnicode = false;
    result = reader.SetupTheBuffer() && reader.ReadAndProcess(run.out_of);
    chunk_edges = reader.ChunkEdges();
    if (result) {
      run.words = GlobalOneTextStats().number[0];
      const TFileHandledRec& info = reader.FileHandledInfo;
      run.contents = fc_ANSI;
      if (run.text.zip_entry > 0)
        run.contents = fc_InArchive;
      else if (TextTagHandler && TextTagHandler->Use_Unicode() && !info.ConvertedFromUTF8)
        run.contents = fc_UTF16;
      run.wanted = info.NotWanted ? fw_not_found : fw_found;
      files.SetWordsInSourceFile(file_row, false, run.words);
      files.SetHits(file_row, false, list.LinesFound() - lines_before);
      fSettings.RunningWordsSearched += run.words;
    } else if (reader.TextIsEmpty()) {
      // An empty text has nothing to search: it is skipped, not the end of
      // the run.
      AddDudFile(dud_source_Files, reader.FullFilename());
      last_text_refused = FullName(run.text) + u" (" + reader.NotReadWhy() + u")";
      rt::AddToLogFile(last_text_refused);
      rt::SetFailureMessage(failure_before);
      result = true;
    } else {
      AddDudFile(dud_source_Files, reader.FullFilename());
      // Why the text was not read, as the reader knows it, else the
      // failure it left.
      std::u16string why = reader.NotReadWhy();
      if (why.empty()) why = rt::FailureMessage();
      if (why.empty()) why = u"the text could not be read";
      const std::u16string stopped = QSFormat(vtexts::kStoppedWhenProcessingX, {FullName(run.text) + u": " + why});
      rt::Fail(stopped);
      if (!rt::RunWithoutErrorMessages()) LibraryProgress().ShowError(stopped);
      if (fOnDudFile) fOnDudFile(run.text);
    }
  } catch (const std::exception& e) {
    result = false;
    error_filename = FullName(run.text);
    rt::AddToLogFile(QSFormat(vtexts::kStoppedWhenProcessingX, {error_filename + u": " + rt::Utf8ToUtf16(e.what())}));
  }
  list.current_ConcFileEntry = nullptr;
  if (result && !chunk_edges.empty()) RebuildLinesAtChunkEdges(rows_before, file_row + 1, chunk_edges);

  const int32_t new_lines = list.LinesFound() - lines_before;
  last_text_lines = std::max(0, new_lines);
  if (new_lines <= 0) {
    if (run.wanted == fw_found) {
      TUnusedFileRec unused;
      unused.old.Juliandate = run.text.julian_date;
      unused.old.wordcount = run.words;
      unused.filename = FullName(run.text);
      fTextFilesWithoutSearchWord->Add(unused);
      if (NotFoundFilesForNotesList.size() < 5) NotFoundFilesForNotesList.emplace_back(run.text.short_name, 0);
      NotFoundFilesForNotesList.back().second = fTextFilesWithoutSearchWord->Count();
    }
    // The file list keeps only texts with lines.
    files.Remove(file_row);
  }

  TBatchProceduresRec& batch = BatchProcedures();
  if (run.type_of_list == lt_vedivarance && batch.mode == 1) {
    fSettings.RunningWordsSearched = 0;
    if (new_lines > 0) {
      ++batch.files_saved;
      StartStandardNotes(batch.files_saved, lt_vedivarance, vtexts::kVedivaranceList, run.text.short_name);
      if (result) result = BatchSaveToTempDir(run.text.short_name, batch.files_saved, run.out_of, run.text.file_date);
    }
    fSWs->ClearHits();
    list.ClearButNotGridHeadings();
  }
  return result;
}

// ---- all texts -------------------------------------------------------------------------------

bool T_WholeHitlinerHolder::MakeVedivarance(TVedivaranceRunRec& run) {
  rt::ClearFailureMessage();
  GlobalBusyDontShowData() = true;
  run_start_ = Clock::now();
  SetTimesEndOfTextHeaderCut(0);
  run.converted_to_unicode = 0;
  rt::SetStopState(0);
  TBatchProceduresRec& batch = BatchProcedures();
  batch.mode = run.batch_mode;
  LibraryProgress().ClearBarsOnly();
  const int32_t n = run.texts.FileCount();
  if (Logging()) rt::AddToLogFile(QSFormat(vtexts::kProcessingNmanyFiles, {QSNum(n)}));
  if (n <= 0) {
    GlobalBusyDontShowData() = false;
    return false;
  }
  bool result = true;
  TVedivaranceList& list = *fVedivaranceList;
  NotFoundFilesForNotesList.clear();
  fTextFilesWithoutSearchWord->Clear();
  GetConcSaveRec(&fSettings);
  // Context and exclusion words given for the run are in use, whether or
  // not the settings switched them on (the settings switch on those kept
  // with them).
  if (run.context_words && run.context_words->Count() > 0) fSettings.WithContext = 1;
  if (run.exclusion_words && run.exclusion_words->Count() > 0) fSettings.WithExclusion = 1;
  SetDefaultExclusionWindow(fSettings);

  const uint32_t lcid = static_cast<uint32_t>(TextSettings().lang.lcid);
  if (run.context_words) run.context_words->Options().lcid = lcid;
  if (run.exclusion_words) run.exclusion_words->Options().lcid = lcid;
  run.search_words.Options().lcid = lcid;
  LibraryProgress().ProgressLongMessage(
      QSFormat(vtexts::kVedivarancingX, {run.search_words.AllTypedSearchWordsAsOne(true)}));
  CopySearchWordItemsToFSWSEtc(run.search_words);
  if (run.tag_context_words) run.tag_context_words->Options().lcid = lcid;

  // One engine serves every text of the run.
  TSearchAndDoEngine engine(Unicode(), true, run.search_words.Options().lcid);
  SetListType(run.type_of_list);
  StartProcessUsingTextTagHandler();
  SetTotalFilesToProcess(n);
  list.sw_limit_reached = false;
  const bool precomposed = RequiringPrecomposed();

  std::vector<std::u16string> label_items = run.search_words.TypedInWordsAsStringlist();
  std::u16string label = Joined(label_items, 4, u", ");
  if (run.context_words && run.context_words->Count() > 0) {
    const std::u16string context = Joined(run.context_words->TypedInWordsAsStringlist(), 4, u"-");
    label += (label.empty() ? u"" : u" ") + context;
  }
  LibraryProgress().ProgressShortMessage(QSFormat(vtexts::kSeekingX, {u"\"" + label + u"\""}));
  SuggestedFilename = BatchFilename(run.texts.SuggestedFilename() + u"_" + label);
  if (Logging()) {
    rt::AddToLogFile(std::u16string(vtexts::kFirstSearchWord) + u"\"" +
                     (label_items.empty() ? std::u16string() : label_items.front()) + u"\"");
    rt::AddToLogFile(QSFormat(vtexts::kHitsOfWanted, {QSNum(list.Count()), QSNum(fSettings.EntriesWantedPerSW)}));
  }
  if (run.batch_mode >= 1 && batch.OnBatchFileNameAndMaxN)
    batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, vtexts::kCreating, n);

  list.fsearch_words_to_seek = run.search_words.SearchesPlannedCount();
  list.ResetWholeLineBytes();
  const int32_t wanted = fSettings.EntriesWantedPerSW;
  bool failed = false;
  // Texts skipped as empty, and the first of them with why.
  int32_t refused = 0;
  std::u16string first_refused;
  // The derived lists' words table is made while the search adds the lines
  // (when they will be made from the lines as found).
  // The clusters, the collocates and the patterns are counted from the
  // table's blocks meanwhile (declared first: the table lets go of them
  // before they go).
  std::unique_ptr<line_words::TJoinedBlocksCount> clusters_during;
  std::unique_ptr<line_words::TJoinedBlocksCount> collocates_during;
  std::unique_ptr<line_words::TJoinedBlocksCount> patterns_during;
  std::optional<line_words::TLineWordsAhead> lines_words;
  std::shared_ptr<TWordKeysDuringSearch> search_keys;
  if (run.type_of_list == lt_vedivarance && run.batch_mode == 0 &&
      !GetFastMinimalProcessing(static_cast<uint8_t>(rt::CurrentTool()))) {
    const TDerivedWordsSpan span = DerivedWordsSpan(fSettings);
    lines_words.emplace(*this, span.first, span.last);
    // The sort keys' words numbered with it, when the keys are to be made
    // beside the derived lists (as below; the sort checks they still fit).
    const bool stops = StopListTakesOutLines();
    if (lines_words->Taking() && !stops && !GetRemoveDuplicatesAutomatically(static_cast<uint8_t>(rt::CurrentTool())) &&
        Unicode() && CorpusThreads() >= 3) {
      auto keys = std::make_shared<TWordKeysDuringSearch>(list, fSettings);
      if (keys->Wanted()) {
        lines_words->SetBlockHook([keys](const TVedivaranceEntry* const* entries, size_t rows, int32_t first_row) {
          keys->Block(entries, rows, first_row);
        });
        search_keys = std::move(keys);
      }
    }
    clusters_during = CountClustersDuringSearch(*this, *lines_words);
    collocates_during = CountCollocatesDuringSearch(*this, *lines_words);
    patterns_during = CountPatternsDuringSearch(*this, *lines_words);
    // Every list that reads the table's rows counts them as they come: the
    // table keeps none, and the rows of each block go once counted.
    if (clusters_during && collocates_during && patterns_during) lines_words->KeepNoRows();
  }
  for (int32_t i = 0; i < n; ++i) {
    if (rt::StopState() != 0 || list.VedivaranceLimitReached(wanted)) continue;
    const TChosenFileDetailsFullRec d = run.texts.GetFullFileDetails(i);
    if (script_flag) HandleScriptProgress(i, n);
    if (failed) continue;
    TOneTextRunRec one{.fnumber = i,
                       .out_of = n,
                       .main_search_word_number = -1,
                       .requiring_precomposed = precomposed,
                       .text = d,
                       .engine = engine,
                       .search_words = run.search_words,
                       .show_progress = run.show_progress,
                       .context_words = run.context_words,
                       .exclusion_words = run.exclusion_words,
                       .tag_context_words = run.tag_context_words,
                       .save_automatically_number = run.save_automatically_number,
                       .type_of_list = run.type_of_list,
                       .converted_to_unicode = run.converted_to_unicode};
    const bool ok = MadeOneFileVedivarance(one);
    run.converted_to_unicode = one.converted_to_unicode;
    const int32_t wdcount = one.words;
    const TFileContentsSet fset = one.contents;
    const TFileWantedType fwanted = one.wanted;
    if (!ok) {
      failed = true;
      result = false;
      continue;
    }
    if (!last_text_refused.empty()) {
      if (refused++ == 0) first_refused = last_text_refused;
      continue;
    }
    // The text's lines, also when a batch step saved and cleared them.
    run.texts.SetFileHits(i, last_text_lines);
    run.texts.SetFileWords(i, wdcount);
    run.texts.SetFileWanted(i, fwanted);
    run.texts.SetFileContents(i, fset);
  }

  if (result && refused > 0 && refused == n) {
    // Not one text could be read: no vedivarance was made.
    result = false;
    rt::Fail(QSFormat(vtexts::kNoTextRead, {QSNum(n), first_refused}));
  }
  // The run makes no more lines: the slabs cleared ahead for them go.
  ReleaseReadyLineSlabs();
  if (!(result && run.type_of_list == lt_vedivarance && run.batch_mode == 0)) {
    lines_words.reset();
    clusters_during.reset();
    collocates_during.reset();
    patterns_during.reset();
  }
  if (run.type_of_list == lt_vedivarance && run.batch_mode >= 1) {
    ComputeDerivedLists(run.jumping_to_SW_place);
    if (batch.Zip_Too) result = BatchZipFromTempDir(u".cnc", batch.ZipShortFilename, n) && result;
  }
  GlobalBusyDontShowData() = false;
  ReleaseUserFilter();
  if (result && run.type_of_list == lt_vedivarance) {
    // The lines' sort keys are made beside the derived lists when nothing
    // before the sort is to change the lines (the sort checks that they
    // still fit: rows, keys, case and locale).
    const bool check_stops = StopListTakesOutLines();
    const bool remove_duplicates = GetRemoveDuplicatesAutomatically(static_cast<uint8_t>(rt::CurrentTool()));
    TSortKeysAhead ahead(list);
    if (run.batch_mode == 0 && !check_stops && !remove_duplicates && Unicode() && CorpusThreads() >= 3 &&
        list.Count() >= TSortKeysAhead::kFewestRows) {
      list.SetThreeSorts(fSettings.sort_keys[0], fSettings.sort_keys[1], fSettings.sort_keys[2]);
      list.SetSortDirectionsFromKeys();
      sort_keys_ahead = &ahead;
    }
    words_ahead = lines_words && lines_words->Taking() ? &*lines_words : nullptr;
    keys_during_search = words_ahead && sort_keys_ahead ? search_keys : nullptr;
    {
      // The derived lists alone see them, whether they end or throw.
      struct TForTheDerivedLists {
        ~TForTheDerivedLists() {
          sort_keys_ahead = nullptr;
          words_ahead = nullptr;
          keys_during_search = nullptr;
        }
      } scope;
      ComputeDerivedLists(run.jumping_to_SW_place);
    }
    lines_words.reset();  // its worker is done before the lines change
    clusters_during.reset();
    collocates_during.reset();
    patterns_during.reset();
    ahead.Join();
    if (check_stops) list.CheckStops();
    if (remove_duplicates && RemoveDuplicateLines(run.remove_duplicates_progress) > 0) list.Zap();
    if (run.batch_mode == 0) {
      list.MarkModified(8);
      StartStandardNotes(0, lt_vedivarance, vtexts::kVedivaranceList,
                         QSFormat(vtexts::kBasedOnNmanyFiles,
                                  {QSNum(n - static_cast<int32_t>(dud_compute_files.size()))}));
      if (!fArrayOfSavedTags.empty())
        AddOneDuringMainComputationNote(QSFormat(vtexts::kDTagsHandled, {QSNum(static_cast<long long>(fArrayOfSavedTags.size()))}));
      AddNotesOnSWResults();
      fTextFilesWithoutSearchWord->SortAlphabetically();
      const Clock::time_point sort_start = Clock::now();
      list.SetThreeSorts(fSettings.sort_keys[0], fSettings.sort_keys[1], fSettings.sort_keys[2]);
      list.SetSortDirectionsFromKeys();
      list.DoASort(-1, 0, list.Count() - 1);
      list.ToggleMainSortAscends();
      for (int32_t level = 1; level <= 2; ++level) list.SetSortAscending(level, !list.SortAscending(level));
      GlobalProcessTimes()[kTimeOfSorting] = MsSince(sort_start);
      AddATimingNote(kTimeOfVedivarance);
      AddATimingNote(kTimeOfSorting);
      if (!GetFastMinimalProcessing(static_cast<uint8_t>(rt::CurrentTool()))) {
        for (int32_t slot : {kTimeOfCollocates, kTimeOfClusters, kTimeOfPatterns, kTimeOfPlot, kTimeOfTimeline})
          AddATimingNote(slot);
      }
      if (GetPostProcessSaveFilenames()) CopyFilenameDetailsToNotepad(u"", false);
    }
    // The run is whole: it ends at 100 "done", after the sort (which clears
    // the bars), not at 0.
    LibraryProgress().ThisPercent(100);
    LibraryProgress().OverallPercent(100);
    LibraryProgress().ProgressShortMessage(vtexts::kDone);
  }
  if (list.Count() > 0 && run.save_automatically_number > 0)
    BatchSaveToTempDir(SourceTextFilename, run.save_automatically_number, n, NowAsDateTime());
  return result;
}

}  // namespace qs
