// The holder's cluster and moving-window operations (see
// HolderIndexOperations.h).
#include "indexes/HolderIndexOperations.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>

#include "engine/ParallelLoop.h"
#include "engine/Progress.h"
#include "indexes/IndexHandler.h"
#include "indexes/IndexTexts.h"
#include "indexes/IndexTokenView.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/file_iterator.h"
#include "platform/process_state.h"
#include "results/BatchProcedures.h"
#include "results/Signatures.h"
#include "results/StatsList.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"
#include "wordlists/WholeWordlistHolderTexts.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListEntry.h"
#include "wordlists/WordListTexts.h"

namespace qs {

namespace {

TIndexHandler* OpenIndex(T_WholeWordlistHolder& holder) {
  return dynamic_cast<TIndexHandler*>(holder.IndexHandler());
}

std::unique_ptr<TQSWordList> NewClusterList(T_WholeWordlistHolder& holder) {
  auto l = std::make_unique<TQSWordList>(&holder, &MakeEntryOf<TWordlistEntry>, CurrentSignature(rt::CurrentTool()),
                                         lt_wordlist);
  l->SetGridHeadings(StandardGridHeadings(lt_wordlist));
  return l;
}

// The text of a pattern of type numbers as TIndexHandler::TypeRecArrayToString
// makes it (the words with single spaces between them, "*" for the
// wildcard), into `out`, whose memory is used again; False when a type has
// no word. Safe on any thread.
bool PatternText(const TIndexHandler& h, const uint32_t* types, size_t n, std::u16string& out) {
  out.clear();
  const bool unicode = h.Words().Unicode();
  for (size_t i = 0; i < n; ++i) {
    if (i) out += u' ';
    if ((types[i] & kTypeNumberMask) == kWildcardTypeNumber) {
      out += u'*';
      continue;
    }
    const void* p = h.WordFromWordType(types[i]);
    if (!p) return false;
    if (unicode) {
      const auto* w = static_cast<const char16_t*>(p);
      out.append(w, WordLengthW(w));
    } else {
      out += h.WidestringFromPointer(p);
    }
  }
  return true;
}

// Rows of type patterns, made in bulk: for each pattern k below n whose
// words all have a text (and that `keep` keeps), a row of lists[list_of(k)]
// whose word is that text, filled by fill(k, row). The texts and rows are
// made on the threads, the rows added to their lists on the calling thread
// in k order, as adding them one at a time would. Returns each pattern's
// row in its list (-1: no row). Unless a stop was asked while the clusters
// were counted (`counted_to_stop`: the rows of what was counted are all
// made), a stop asked ends the making: the rows made are added and
// *stopped is set.
template <class Words, class ListOf, class Keep, class Fill>
std::vector<int32_t> AddRowsOfPatterns(T_WholeWordlistHolder& holder, const TIndexHandler& h,
                                       const std::vector<TQSWordList*>& lists, size_t n, Words words,
                                       ListOf list_of, Keep keep, Fill fill, bool counted_to_stop,
                                       bool* stopped = nullptr) {
  std::vector<int32_t> row_of(n, -1);
  if (n == 0) return row_of;
  std::vector<void*> memory(n, nullptr);
  std::vector<uint8_t> made(n, 0);
  size_t allocated = 0;
  auto give_back = [&] {
    for (size_t k = 0; k < allocated; ++k) {
      if (made[k])
        delete static_cast<TWordlistEntry*>(memory[k]);
      else
        TWordlistEntry::operator delete(memory[k], sizeof(TWordlistEntry));
    }
  };
  try {
    // The row pool is the calling thread's: the memory of every row is
    // taken here; what no row takes goes back below.
    for (; allocated < n; ++allocated) memory[allocated] = TWordlistEntry::operator new(sizeof(TWordlistEntry));
    constexpr size_t kPart = 4096;
    const size_t parts = (n + kPart - 1) / kPart;
    std::atomic<bool> stopping{!counted_to_stop && rt::StopState() != 0};
    const std::thread::id caller = std::this_thread::get_id();
    // On the calling thread only: the host is given its turn there (a part
    // takes a millisecond or more).
    auto look_for_stop = [&] {
      if (rt::YieldIfDue() != 0 && !counted_to_stop) stopping.store(true, std::memory_order_relaxed);
    };
    ParallelFor(
        parts, static_cast<size_t>(CorpusThreads()),
        [&](size_t part) {
          if (std::this_thread::get_id() == caller) look_for_stop();
          if (stopping.load(std::memory_order_relaxed)) return;
          std::u16string text;
          const size_t last = std::min(n, (part + 1) * kPart);
          for (size_t k = part * kPart; k < last; ++k) {
            const auto [at, len] = words(k);
            if (!PatternText(h, at, len, text) || text.empty() || !keep(text)) continue;
            auto* e = ::new (memory[k]) TWordlistEntry(lists[list_of(k)], &holder);
            made[k] = 1;
            e->data.word = holder.NewWordFromString(text);
            e->data.prefix = holder.NewWordFromString(u"");
            e->data.suffix = holder.NewWordFromString(u"");
            fill(k, *e);
          }
        },
        look_for_stop);
    if (stopped) *stopped = stopping.load();
  } catch (...) {
    give_back();
    throw;
  }
  // Each list's rows in order, side by side.
  std::vector<std::vector<TQSBaseListObject*>> rows(lists.size());
  for (size_t k = 0; k < n; ++k) {
    if (made[k])
      rows[list_of(k)].push_back(static_cast<TWordlistEntry*>(memory[k]));
    else
      TWordlistEntry::operator delete(memory[k], sizeof(TWordlistEntry));
  }
  std::vector<int32_t> first(lists.size(), -1), taken(lists.size(), 0);
  for (size_t l = 0; l < lists.size(); ++l) {
    if (rows[l].empty()) continue;
    try {
      first[l] = lists[l]->AddRows(rows[l].data(), rows[l].size());
    } catch (...) {
      for (size_t m = l; m < lists.size(); ++m)
        for (TQSBaseListObject* e : rows[m]) delete e;
      throw;
    }
    // Rows past the most a list holds were freed by it.
    taken[l] = first[l] < 0 ? 0 : lists[l]->Count() - first[l];
  }
  std::vector<int32_t> next(lists.size(), 0);
  for (size_t k = 0; k < n; ++k) {
    if (!made[k]) continue;
    const size_t l = list_of(k);
    if (next[l] < taken[l]) row_of[k] = first[l] + next[l];
    ++next[l];
  }
  return row_of;
}

// The clusters reported, kept until they are all in: their rows are then
// made together (AddRowsOfPatterns) and handed to the phrase frames.
class TPendingClusterRows {
 public:
  void Add(const TNeighbourRec& c, int32_t target, float dispersion) {
    // In blocks that never move: no copying as they fill.
    if (rows_.empty() || rows_.back().size() == kRowsABlock) {
      rows_.emplace_back();
      rows_.back().reserve(kRowsABlock);
    }
    const size_t n = c.neighbours.size();
    if (keys_.empty() || keys_.back().capacity() - keys_.back().size() < n) {
      keys_.emplace_back();
      keys_.back().reserve(std::max(kKeysABlock, n));
    }
    std::vector<uint32_t>& keys = keys_.back();
    const uint32_t* words = keys.data() + keys.size();
    keys.insert(keys.end(), c.neighbours.begin(), c.neighbours.end());
    rows_.back().push_back(Pending{words, n, target, c.freq, c.neighbour_n_files, dispersion});
    ++count_;
  }

  // Makes the rows in the holder's cluster lists; each row made is handed
  // to `frames` (when given) in the order reported. Nothing is left pending.
  void MakeRows(T_WholeWordlistHolder& holder, const TIndexHandler& h, bool numbers_removed,
                TPhraseFramesList* frames, bool counted_to_stop) {
    std::vector<TQSWordList*> lists;
    for (size_t i = 0; i < holder.temp_cluster_wordlists.size(); ++i) lists.push_back(holder.temp_cluster_wordlists[i].get());
    std::vector<std::u16string> sizes;
    for (const std::vector<Pending>& block : rows_)
      for (const Pending& p : block)
        while (sizes.size() <= p.len) sizes.push_back(rt::Utf8ToUtf16(std::to_string(sizes.size())));
    auto row = [&](size_t k) -> const Pending& { return rows_[k / kRowsABlock][k % kRowsABlock]; };
    std::vector<TQSBaseListObject*> entries(count_, nullptr);
    bool stopped = false;
    const std::vector<int32_t> row_of = AddRowsOfPatterns(
        holder, h, lists, count_, [&](size_t k) { return std::pair(row(k).words, row(k).len); },
        [&](size_t k) { return static_cast<size_t>(row(k).target); },
        [&](const std::u16string& text) { return !(numbers_removed && text.find(u'#') != std::u16string::npos); },
        [&](size_t k, TWordlistEntry& e) {
          const Pending& p = row(k);
          e.data.n_texts = p.n_texts;
          e.data.freq = p.freq;
          e.data.dispersion = p.dispersion;
          e.SetCategoryString(sizes[p.len]);
          entries[k] = &e;
        },
        counted_to_stop, &stopped);
    // Stopped while the rows were made: the rows made stay, without frames.
    if (stopped) frames = nullptr;
    if (frames) {
      size_t handed = 0, words = 0, longest = 0;
      for (size_t k = 0; k < count_; ++k)
        if (row_of[k] >= 0) {
          ++handed;
          words += row(k).len;
          longest = std::max(longest, row(k).len);
        }
      row_in_first_list.reserve(row_in_first_list.size() + handed);
      // Clusters of up to three words stay here for FramesOfThreeWordClusters
      // (numbered in the same order); longer ones go to the frames' tree.
      short_ = longest <= 3;
      if (short_) handed_.reserve(handed);
      else frames->Reserve(handed, words);
      for (size_t k = 0; k < count_; ++k) {
        if (row_of[k] < 0) continue;
        const Pending& p = row(k);
        if (short_)
          handed_.push_back(k);
        else
          frames->AddCluster(entries[k], p.words, p.len, p.freq);
        row_in_first_list.push_back(p.target == 0 ? row_of[k] : -1);
      }
    }
    if (!short_) Release();
  }

  // The frames of the clusters handed over when all have up to three words
  // (False, nothing reported, otherwise).
  bool ShortFrames(int32_t min_freq, const TFrameOfThree& on_frame) const {
    if (!short_) return false;
    auto row = [&](size_t k) -> const Pending& { return rows_[k / kRowsABlock][k % kRowsABlock]; };
    return FramesOfThreeWordClusters(
        handed_.size(), [&](size_t k) { return std::pair(row(handed_[k]).words, row(handed_[k]).len); },
        [&](size_t k) { return row(handed_[k]).freq; }, min_freq, on_frame);
  }

  // Frees the clusters held.
  void Release() {
    rows_ = {};
    keys_ = {};
    handed_ = {};
    count_ = 0;
    short_ = false;
  }

  // Beside each cluster handed to the frames (by its number): its row in
  // the first cluster list (-1: in another list).
  std::vector<int32_t> row_in_first_list;

 private:
  struct Pending {
    const uint32_t* words;  // in keys_
    size_t len;
    int32_t target;
    int32_t freq;
    int32_t n_texts;
    float dispersion;
  };
  static constexpr size_t kRowsABlock = size_t{1} << 16;
  static constexpr size_t kKeysABlock = size_t{1} << 18;
  std::vector<std::vector<Pending>> rows_;
  std::vector<std::vector<uint32_t>> keys_;
  size_t count_ = 0;
  bool short_ = false;          // the clusters handed over are kept here
  std::vector<size_t> handed_;  // which, in the order handed over
};

// The phrase frames of the clusters as rows of the first cluster list, each
// with the clusters of that list it holds joined under it. A cluster in
// several frames ends under the last of them, as joining it under each in
// turn leaves it; it is joined only there, and the list's join counter
// counts every join the frames call for. A stop asked since the clusters
// were counted (not while: see AddRowsOfPatterns) leaves out the frames, or
// those whose rows are not made yet.
void AddPhraseFrameRows(T_WholeWordlistHolder& holder, const TIndexHandler& h, TPhraseFramesList& frames,
                        TPendingClusterRows& pending, bool counted_to_stop) {
  TQSWordList* list0 = holder.TempClusterWordList(0);
  if (!list0 || (!counted_to_stop && rt::StopState() != 0)) {
    pending.Release();
    return;
  }
  const std::vector<int32_t>& row_in_first_list = pending.row_in_first_list;
  frames.min_freq = h.IndexSettings.cluster_settings.min_freq;
  struct Frame {
    size_t key_at;
    size_t len;
    int32_t frequency;
    size_t numbers_at;
    size_t numbers;
  };
  std::vector<Frame> found;
  std::vector<uint32_t> keys, numbers;
  auto add_frame = [&](const uint32_t* pattern, size_t len, int32_t frequency, const uint32_t* linked, size_t n) {
    found.push_back(Frame{keys.size(), len, frequency, numbers.size(), n});
    keys.insert(keys.end(), pattern, pattern + len);
    numbers.insert(numbers.end(), linked, linked + n);
  };
  const bool short_frames =
      pending.ShortFrames(frames.min_freq, [&](const uint32_t* pattern, int32_t frequency, const uint32_t* linked,
                                               size_t n) { add_frame(pattern, 3, frequency, linked, n); });
  pending.Release();
  if (!short_frames) {
    auto tree = frames.PhraseFrames([&](const TPhraseFrame_Rec& f) {
      add_frame(f.neighbour_pattern.data(), f.neighbour_pattern.size(), f.frequency, f.linked_numbers.data(),
                f.linked_numbers.size());
    });
    tree->Traverse();
  }
  const int32_t n_texts = h.IndexStats() && h.IndexStats()->Count() == 1 ? 1 : 0;
  const std::vector<TQSWordList*> lists{list0};
  const std::vector<int32_t> head_of = AddRowsOfPatterns(
      holder, h, lists, found.size(),
      [&](size_t k) { return std::pair(keys.data() + found[k].key_at, found[k].len); }, [](size_t) { return size_t{0}; },
      [](const std::u16string&) { return true; },
      [&](size_t k, TWordlistEntry& e) {
        e.data.n_texts = n_texts;
        e.data.freq = found[k].frequency;
      },
      counted_to_stop);
  // The row of a linked cluster in the first list (-1: none).
  auto row_of = [&](uint32_t number) {
    return number < row_in_first_list.size() ? row_in_first_list[number] : -1;
  };
  std::vector<int32_t> last_frame(row_in_first_list.size(), -1);
  for (size_t k = 0; k < found.size(); ++k) {
    if (head_of[k] < 0) continue;
    for (size_t j = 0; j < found[k].numbers; ++j) {
      const uint32_t number = numbers[found[k].numbers_at + j];
      if (row_of(number) >= 0) last_frame[number] = static_cast<int32_t>(k);
    }
  }
  // Each frame's joins, in order: the clusters that end under it.
  int64_t called_for = 0;
  std::vector<int32_t> seen_in(row_in_first_list.size(), -1);
  std::vector<int32_t> links;
  std::vector<size_t> links_at(found.size() + 1, 0);
  for (size_t k = 0; k < found.size(); ++k) {
    links_at[k] = links.size();
    if (head_of[k] < 0) continue;
    rt::MaybeYield();
    for (size_t j = 0; j < found[k].numbers; ++j) {
      const uint32_t number = numbers[found[k].numbers_at + j];
      const int32_t row = row_of(number);
      // A cluster listed twice in a frame is joined there once.
      if (row < 0 || seen_in[number] == static_cast<int32_t>(k)) continue;
      seen_in[number] = static_cast<int32_t>(k);
      ++called_for;
      if (last_frame[number] == static_cast<int32_t>(k)) links.push_back(row);
    }
  }
  links_at[found.size()] = links.size();
  // The frames in parts on the threads: a cluster is linked under one frame
  // only, so the parts touch different rows. A frame's row is new and
  // nothing is joined under a cluster's row, so linking and marking the
  // cluster deleted is all that joining it does.
  constexpr size_t kFramesAPart = 4096;
  ParallelFor(
      (found.size() + kFramesAPart - 1) / kFramesAPart, static_cast<size_t>(CorpusThreads()),
      [&](size_t part) {
        const size_t last = std::min(found.size(), (part + 1) * kFramesAPart);
        for (size_t k = part * kFramesAPart; k < last; ++k) {
          if (head_of[k] < 0) continue;
          TQSBaseListObject* head = list0->Get(head_of[k]);
          for (size_t j = links_at[k]; j < links_at[k + 1]; ++j) {
            TQSBaseListObject* cluster = list0->Get(links[j]);
            head->LinkJoined(cluster);
            cluster->deleted = true;
          }
        }
      },
      [] { rt::MaybeYield(); });
  list0->join_counter += static_cast<int32_t>(called_for);
}

}  // namespace

void SetupIndexClusterProcess(T_WholeWordlistHolder& holder, TPhraseFramesList& frames, int32_t stage) {
  TIndexHandler* x = OpenIndex(holder);
  const bool start = stage == 0;
  if (start && x) {
    const bool excluding_stops =
        x->IndexSettings.cluster_settings.exclude_stop_clusters && holder.Using_Stoplist && rt::ListLoaded(2);
    const bool numbers_removed = x->IndexSettings.relation_settings.numbers_removed != 0;
    const bool frames_off = x->IndexSettings.cluster_settings.no_phrase_frames != 0;
    const bool dispersion = x->IndexSettings.cluster_settings.dispersion != 0;
    auto pending = std::make_shared<TPendingClusterRows>();
    x->OnClusterAddToWordlist = [&holder, pending, excluding_stops, numbers_removed, dispersion](
                                    TIndexHandler& h, const TClusterAddInfo& c) {
      rt::MaybeYield();
      // Stop words and dispersions need the cluster's text now; other
      // clusters are checked when their rows are made.
      if (excluding_stops || dispersion) {
        auto [text, ok] = h.TypeRecArrayToString(c.word_info->neighbours);
        if (ok && excluding_stops) {
          size_t start = 0;
          while (ok && start <= text.size()) {
            size_t sp = text.find(u' ', start);
            if (sp == std::u16string::npos) sp = text.size();
            void* w = holder.NewWordFromString(text.substr(start, sp - start));
            if (FoundInTheList(static_cast<uint8_t>(rt::CurrentTool()), w, holder.Unicode() ? 1 : 0, 2)) ok = false;
            DisposeWord(w);
            start = sp + 1;
          }
        }
        if (!ok || text.empty() || (numbers_removed && text.find(u'#') != std::u16string::npos)) return;
      }
      const int32_t target = c.number_of_files < 2 ? 0 : c.file_number;
      if (!holder.TempClusterWordList(target)) return;
      const int32_t divisions = dispersion ? GetWordListDispersionDivisions() : 0;
      const float disp = dispersion && h.IndexStats() ? ClusterDispersion(*c.word_info, *h.IndexStats(), divisions) : 0;
      pending->Add(*c.word_info, target, disp);
    };
    x->OnClustersDoneFindPhrases = [&holder, &frames, pending, numbers_removed, frames_off](TIndexHandler& h) {
      // A stop asked while the clusters were counted leaves what was counted
      // to be made rows; one asked from now on ends the making.
      const bool counted_to_stop = rt::StopState() != 0;
      pending->MakeRows(holder, h, numbers_removed, frames_off ? nullptr : &frames, counted_to_stop);
      LibraryProgress().ProgressLongMessage(idxtexts::kPhraseFrames);
      AddPhraseFrameRows(holder, h, frames, *pending, counted_to_stop);
    };
  }
  // Grids show nothing while the clusters are made.
  GlobalBusyDontShowData() = start;
  const int32_t busy = start ? 10 : 0;
  holder.StatsList().SetListBusy(busy);
  holder.WordList().SetListBusy(busy);
  if (TQSWordList* iw = holder.GetWordList(lt_wordlist_index)) iw->SetListBusy(busy);
}

void SetupTempWordlists(T_WholeWordlistHolder& holder, TPhraseFramesList& frames) {
  frames.Clear();
  holder.temp_cluster_wordlists.clear();
  TIndexHandler* x = OpenIndex(holder);
  const int32_t n = x && x->IndexSettings.clusters_per_text ? std::max(holder.StatsList().Count(), 1) : 1;
  for (int32_t i = 0; i < n; ++i) holder.temp_cluster_wordlists.push_back(NewClusterList(holder));
}

bool ComputeClusters(T_WholeWordlistHolder& holder, const std::function<void()>& on_try_to_save_batch) {
  TIndexHandler* x = OpenIndex(holder);
  if (!x) {
    rt::Fail(u"clusters need an open index");
    return false;
  }
  // The index's word list shows nothing while its settings are read again.
  if (TQSWordList* iw = holder.GetWordList(lt_wordlist_index)) iw->SetListBusy(16);
  // The settings chosen since the index was opened hold; types below the
  // frequency the index was read with are read again when now wanted.
  x->ResetTheSettingsFromTextbuf();
  x->MarkTypesForRereadIfMinimumLowered();
  // Clusters per text make a list for each text, which only a procedure
  // saving each list keeps: without one they are not counted (keeping the
  // first text's list alone would lose the others' clusters unsaid).
  const int32_t texts = holder.StatsList().Count();
  if (x->IndexSettings.clusters_per_text && texts > 1 && !on_try_to_save_batch) {
    if (TQSWordList* iw = holder.GetWordList(lt_wordlist_index)) iw->SetListBusy(0);
    rt::Fail(QSFormat(idxtexts::kClustersPerTextNeedSaving, {QSNum(texts)}));
    return false;
  }
  TPhraseFramesList frames;
  // On every way out, a failure passing too: the events let go of the
  // holder, the progress display is hidden and the busy states are undone.
  struct TFinish {
    T_WholeWordlistHolder& holder;
    TIndexHandler& x;
    TPhraseFramesList& frames;
    ~TFinish() {
      x.OnClusterAddToWordlist = nullptr;
      x.OnClustersDoneFindPhrases = nullptr;
      LibraryProgress().Hide();
      SetupIndexClusterProcess(holder, frames, 1);
    }
  } finish{holder, *x, frames};
  SetupIndexClusterProcess(holder, frames, 0);
  SetupTempWordlists(holder, frames);
  if (!x->ComputeClusters()) return false;
  if (x->IndexSettings.clusters_per_text && holder.StatsList().Count() > 1 && on_try_to_save_batch) {
    // The per-text lists are the result; the holder keeps its own lists.
    on_try_to_save_batch();
    return true;
  }
  if (holder.temp_cluster_wordlists.empty() || !holder.temp_cluster_wordlists[0]) {
    rt::Fail(u"clusters went wrong");
    return false;
  }
  // The cluster list is a plain word list: its saving takes the word-list path.
  holder.SetWordList(lt_wordlist, std::move(holder.temp_cluster_wordlists[0]));
  holder.temp_cluster_wordlists.erase(holder.temp_cluster_wordlists.begin());
  // No cluster reached the limits: nothing was computed, and the holder
  // stays what it was.
  const bool ok = holder.StatsList().Count() > 0 && holder.WordList().Count() > 0;
  if (ok) {
    holder.SetListType(lt_wordlist);
    holder.AddOneLaterNote(std::u16string(idxtexts::kComputed) + u":",
                           QSFormat(wltexts::kProcedureEquals, {idxtexts::kClusters}));
    holder.AddNoteDetails(x->DetailsOfCurrentSettings(true), 2);
  }
  return ok;
}

bool ComputedDispersion(T_WholeWordlistHolder& holder) {
  TIndexHandler* x = OpenIndex(holder);
  TQSWordList* words = holder.GetWordList(lt_wordlist_index);
  if (!x || !words || !x->TokenStream() || !x->IndexStats()) {
    rt::Fail(idxtexts::kDispersionNeedsAnIndex);
    return false;
  }
  const int32_t divisions = GetWordListDispersionDivisions();
  // The token records at once, with each type's places grouped.
  TIndexTokenView view;
  if (!view.Load(*x->TokenStream(), true, static_cast<uint32_t>(std::max(x->Types(), 0)))) {
    rt::Fail(QSFormat(idxtexts::kFailedToReadX, {x->TokenOrderFilename}));
    return false;
  }
  const TCorpusByteDivisions corpus(*x->IndexStats(), divisions);
  std::vector<std::pair<int32_t, int32_t>> places;
  const int32_t rows = words->Count();
  for (int32_t r = 0; r < rows; ++r) {
    if (rt::MaybeYield() >= 2) return false;
    TWordlistEntry* e = words->WordRow(r);
    if (!e) continue;
    const TIndexTypeRec* type = x->PointerFromWordType(x->WordNumberFromWord(e->MainWordOnly()));
    places.clear();
    if (type) {
      int32_t n = 0;
      const uint32_t number = type->word_type_num & kTypeNumberMask;
      if (const int32_t* at = view.PlacesOf(number, type->first_token_place, type->freq, n)) {
        for (int32_t k = 0; k < n; ++k) places.emplace_back(view.Texts()[at[k]], view.BytePositions()[at[k]]);
      } else {
        x->ForEachPlaceOf(
            *type, [&](int64_t, const TTokensFileRec& t) { places.emplace_back(t.file_number, t.file_byte_position); });
      }
    }
    e->data.dispersion = corpus.DispersionOf(places);
  }
  words->StoredListInfo().SetHasDispersionData(true);
  return true;
}

std::vector<std::u16string> SaveTempClusterWordlists(T_WholeWordlistHolder& holder, const std::u16string& folder) {
  std::vector<std::u16string> saved;
  TBatchProceduresRec& batch = BatchProcedures();
  // The batch folder decides where the lists go; the folder given stands
  // in for it only when the batch has none.
  struct TLentFolder {
    std::u16string& root;
    const bool lent;
    ~TLentFolder() {
      if (lent) root.clear();
    }
  } lent_folder{batch.BatchRootFolder, batch.BatchRootFolder.empty()};
  if (lent_folder.lent) batch.BatchRootFolder = folder;
  T_WholeWordlistHolder temp(nullptr, nullptr, nullptr, lt_wordlist, false, false, holder.TextTagHandler,
                             holder.TextTranslateTagHandler);
  temp.adding_cluster_wordlist_notes = true;
  const int32_t lists = static_cast<int32_t>(holder.temp_cluster_wordlists.size());
  for (int32_t i = 0; i < lists; ++i) {
    std::unique_ptr<TQSWordList>& list = holder.temp_cluster_wordlists[static_cast<size_t>(i)];
    if (!list || list->Count() == 0) continue;
    temp.StatsList().ClearButNotGridHeadings();
    TStatsEntry* text = holder.StatsList().Entry(i);
    const std::u16string full = text ? holder.StatsList().EntryFullFilename(i) : std::u16string();
    std::filesystem::path stem = std::filesystem::path(rt::Utf16ToUtf8(full)).stem();
    if (stem.empty()) stem = "text" + std::to_string(i + 1);
    if (text) {
      temp.StatsList().Overall_stats = text->BaseData();
      temp.StatsList().Add(std::make_unique<TStatsEntry>(text->BaseData(), &temp.StatsList(), false));
    }
    list->SetSortSettingsToDefault(false);
    list->DoASort(0, 0, list->Count() - 1);
    temp.SetWordList(lt_wordlist, std::move(list));
    temp.StartStandardNotes(i + 1, lt_wordlist, wltexts::kWordList,
                            QSFormat(wltexts::kBasedOnNmanyFiles, {QSNum(static_cast<long long>(lists))}));
    // Into the batch folder (or its group folder), under a new name when
    // one of that name is there, dated now when the batch keeps dates.
    const bool ok = temp.BatchSaveToTempDir(rt::Utf8ToUtf16(stem.string() + "_clusters.lst"), i + 1, lists,
                                            rt::UnixTimeToDateTime(std::time(nullptr)));
    // The list goes back to the holder.
    list = std::move(temp.fWLWords);
    temp.fWLWords = NewClusterList(temp);
    if (ok) saved.push_back(temp.OneBatchFname);
  }
  if (batch.Zip_Too && !saved.empty())
    temp.BatchZipFromTempDir(u".lst", u"%s cluster lists", static_cast<int32_t>(saved.size()));
  return saved;
}

TMovingWindowFNamesRec MakeAndSaveMovingWindow(T_WholeWordlistHolder& holder, int32_t window_size,
                                               int32_t planned_runs) {
  TMovingWindowFNamesRec names;
  TIndexHandler* x = OpenIndex(holder);
  if (!x) return names;
  settings::TMovingWindowSettingsRec ms{};
  GetMovingWindowSettings(&ms);
  // The grammar words: the top rows of the index word list by frequency.
  std::vector<std::u16string> grammar;
  if (TQSWordList* words = holder.GetWordList(lt_wordlist_index)) {
    words->EnsureFrequencyOrder();
    const std::vector<int32_t>& order = words->FrequencyNums();
    const size_t n = std::min(order.size(), static_cast<size_t>(std::max(ms.value4, 0)));
    for (size_t i = 0; i < n; ++i)
      if (const TQSBaseListObject* e = words->Get(order[i])) grammar.push_back(e->MainWordOnly());
  }
  std::unique_ptr<TMovingWindow> mw = x->ComputeMovingWindow(window_size, planned_runs, grammar);
  if (!mw || mw->NumberOfWindows() <= 1) return names;
  const std::filesystem::path opened(rt::Utf16ToUtf8(holder.OpenedFilename));
  const std::filesystem::path base = opened.parent_path() / (opened.stem().string() + "_moving_window");
  TMovingWindowFNamesRec out{rt::Utf8ToUtf16(base.string() + ".txt"), rt::Utf8ToUtf16(base.string() + ".plotdata")};
  // Names of files never written are not handed back.
  if (!mw->SaveToFiles(out)) return names;
  return out;
}

}  // namespace qs
