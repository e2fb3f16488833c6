#include "wordlists/WordlistTree.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/BaseHolder.h"
#include "engine/MathsRoutines.h"
#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "lemmatix.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "platform/user_filter_library.h"
#include "setstore7.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListHolderLink.h"
#include "wordlists/WordlistChunkWorkers.h"
#include "wordlists/WordListEndThreads.h"

namespace qs {

namespace {

constexpr uint8_t kStopListKind = 2;

template <class C>
size_t StrLen(const C* s) {
  size_t n = 0;
  while (s[n] != C(0)) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------- parent

TWordlistParentTree::TWordlistParentTree(const TWordlistTreeHost& AWLH, const TOne_text_stats_rec& AnOverall_Stats)
    : TGeneral_Tree(nullptr), fOverall_Stats(AnOverall_Stats), WLH(AWLH) {
  if (WLH.holder != nullptr && WLH.holder->LCID() != 0) fLCID = WLH.holder->LCID();
  ftemp_stats = TOne_text_stats_rec{};
}

TWordlistParentTree::~TWordlistParentTree() {
  if (canUserFilter) rt::CloseLibraryFunction();
}

void TWordlistParentTree::SetTreeInUnicode(bool value) { TGeneral_Tree::SetTreeInUnicode(value); }

// ---------------------------------------------------------------- tree

TWordlistTree::TWordlistTree(const TWordlistTreeHost& AWLH, const TOne_text_stats_rec& AnOverall_Stats,
                             std::vector<int64_t> AByte_divisions)
    : TWordlistParentTree(AWLH, AnOverall_Stats) {
  running_words_ = WLH.running_words != nullptr ? WLH.running_words : &own_running_words_;
  if (WLH.wordlist_settings != nullptr) {
    settings_ = WLH.wordlist_settings;
  } else {
    GetWordlistSettings(&own_settings_);
    settings_ = &own_settings_;
  }
  settings::TTextsett_rec32 shared_text{};
  GetTextSettings(&shared_text);
  tag_treatment = shared_text.tag_treatment <= uint8_t{wltt_tagged_only} ? shared_text.tag_treatment : uint8_t{wltt_ignore_tags};
  ATextHasTags = false;
  byte_divisions = std::move(AByte_divisions);
  if (byte_divisions.empty()) byte_divisions.push_back(INT64_MAX);
  has_affixes = false;
  settings::TWordlist_settings_rec shared_wl{};
  GetWordlistSettings(&shared_wl);
  wordlist_case_sensitivity = CaseSensitive(shared_wl);

  // The user filter library: bound once for the run, released with the tree.
  canUserFilter = false;
  if (GetUseUserFilter(0) != 0) {
    const char16_t* name = GetUserDLLFileName();
    if (name != nullptr && name[0] != 0) {
      canUserFilter = rt::FindLibraryFunction(name, QS_USER_FILTER_FUNCTION_NAME);
    }
  } else {
    rt::CloseLibraryFunction();
  }

  const bool using_stoplist = WLH.holder != nullptr && WLH.holder->Using_Stoplist;
  fcontinuous_stoplist_processing = using_stoplist && ((GetStopListSettings(0) >> 8) & 0xFF) != 0;
  ftemp_stats.sttr_basis = TypeTokenBasis(*settings_);
  exact_word_length_ = GetExactWordLength() != 0;

  uint16_t cp = WLH.holder != nullptr ? WLH.holder->CodePage() : 0;
  if (cp == 0) cp = static_cast<uint16_t>(rt::AnsiCodePageForLCID(fLCID));
  table_.Reset(false, fLCID, cp, static_cast<int32_t>(std::min<size_t>(byte_divisions.size(), INT32_MAX)));
  CompareFunctionOfObject = [this](const void* a, const void* b) -> int32_t {
    return table_.Compare(*static_cast<const Wordlist_tree_rec*>(a), *static_cast<const Wordlist_tree_rec*>(b));
  };
  SetTreeInUnicode(false);
  Seed_Tree();
  threads_ = WordlistThreads();
}

TWordlistTree::~TWordlistTree() {
  table_.SetMemoryRunner(nullptr);
  workers_.reset();
  // The items are the type table's and go with it: the nodes are dropped
  // without visiting each item.
  ForgetAllNodes();
}

void TWordlistTree::SetTreeInUnicode(bool value) {
  if (!value && table_.Unicode()) {
    // A tree goes from 8-bit to UTF-16 once. One that holds only its seeds
    // starts again in 8-bit; one that holds UTF-16 words stays UTF-16.
    if (TypeCount() == 0) {
      ++types_epoch_;  // the types the workers know of go
      TGeneral_Tree::Clear();
      table_.Reset(false, fLCID, table_.CodePage(), table_.Divisions());
      table_.SetTagsMode(ATextHasTags);
      already_converted_to_Unicode = false;
      TWordlistParentTree::SetTreeInUnicode(false);
      SeedWith(false);
    } else {
      value = true;
    }
  }
  TWordlistParentTree::SetTreeInUnicode(value);
  if (value && !table_.Unicode()) ConvertItemsToUnicode();
  general_seedfunct = [this]() { SeedWith(table_.Unicode()); };
}

void TWordlistTree::ConvertItemsToUnicode() {
  if (already_converted_to_Unicode || table_.Unicode()) return;
  already_converted_to_Unicode = true;
  temp_codepage = table_.CodePage();
  table_.ConvertToUnicode();
}

void TWordlistTree::ChangeUnicodeSettingTo(bool NewIsUnicode) {
  // The chunks read before a switch are counted before it (the reader tells
  // of UTF-16 text at every chunk; only the first time changes the tree).
  if (!NewIsUnicode || !table_.Unicode()) CountQueuedChunks();
  if (NewIsUnicode) {
    if (WLH.index != nullptr) WLH.index->ConvertToUnicode();
    ConvertItemsToUnicode();
    if (WLH.word_list != nullptr) WLH.word_list->ConvertEntriesToUnicode(table_.CodePage());
  } else if (WLH.index != nullptr && WLH.holder != nullptr && WLH.holder->TextTagHandler != nullptr) {
    NewIsUnicode = WLH.holder->TextTagHandler->Use_Unicode();
  }
  if (WLH.holder != nullptr) {
    WLH.holder->SetUnicode(NewIsUnicode);
    SetTreeInUnicode(WLH.holder->Unicode());
  } else {
    SetTreeInUnicode(NewIsUnicode);
  }
}

bool TWordlistTree::IsASeed(const void* a) {
  return a != nullptr && static_cast<const Wordlist_tree_rec*>(a)->seed;
}

void TWordlistTree::SeedWith(bool unicode) {
  for (int k = 0; k < kSeedKeyCount; ++k) {
    Wordlist_tree_rec* rec;
    if (unicode) {
      const char16_t* key = SeedKeysW[k];
      const auto n = static_cast<uint32_t>(StrLen(key));
      rec = table_.Create<char16_t>(key, n, key, n, 0, true);
    } else {
      const char* key = SeedKeysA[k];
      const auto n = static_cast<uint32_t>(StrLen(key));
      rec = table_.Create<char>(key, n, key, n, 0, true);
    }
    current.this_ = rec;
    Add_One(current);
  }
}

void TWordlistTree::Seed_Tree() { SeedWith(table_.Unicode()); }

void TWordlistTree::Clear() {
  ++types_epoch_;  // the types the workers know of go
  ForgetAllNodes();  // the items go with the type table: none is visited
  table_.Clear();
  table_.SetTagsMode(ATextHasTags);
  rows_by_word_.clear();
}

void TWordlistTree::Do_Deleting(anything_ptr& item) {
  if (item == nullptr) return;
  auto* rec = static_cast<Wordlist_tree_rec*>(item->this_);
  item->this_ = nullptr;
  if (rec != nullptr) rec->released = true;  // its memory is the type table's
}

// ---------------------------------------------------------------- texts

void TWordlistTree::StartText(int32_t file_number) {
  Clearables = TWLTree_rec{};
  Clearables.file_number = file_number;
  ftemp_stats = TOne_text_stats_rec{};
  ftemp_stats.sttr_basis = TypeTokenBasis(*settings_);
}

void TWordlistTree::AddUnitLength(int32_t count, int kind) {
  if (count <= 0 || kind < kUnitSentence || kind > kUnitSection) return;
  AddRunningStat(UnitStats(ftemp_stats, kind), count);
  AddRunningStat(UnitStats(fOverall_Stats, kind), count);
}

void TWordlistTree::CloseOpenUnits() {
  auto& c = Clearables.wd_contagems;
  for (int kind : {kUnitSentence, kUnitParagraph, kUnitSection}) {
    AddUnitLength(std::max(0, c[0] - c[static_cast<size_t>(kind)]), kind);
  }
}

void TWordlistTree::AddSTTRWindow(double types) {
  AddRunningStat(ftemp_stats.sttr, types);
  AddRunningStat(fOverall_Stats.sttr, types);
}

void TWordlistTree::EndOfSTTRChunk() {
  AddSTTRWindow(Clearables.valid_type_token_ratio_types);
  Clearables.token_counter = 0;
  Clearables.valid_type_token_ratio_types = 0;
  Clearables.run_ws_atTokenStart = *running_words_;
  if (WLH.index != nullptr) WLH.index->WindowStartsAfter(*running_words_);
}

bool TWordlistTree::InContinuousStopList(const void* word, bool unicode) const {
  if (word == nullptr) return false;
  return FoundInTheList(rt::CurrentTool(), word, unicode ? -1 : 0, kStopListKind) != nullptr;
}

bool TWordlistTree::Processed_Buffer(void* buf, uint16_t* wchar_types, int32_t len_in_characters,
                                     int32_t start_of_buffer, bool is_Unicode) {
  TTextPlaces places;
  places.SetFixed(start_of_buffer, is_Unicode ? 2 : 1);
  return Processed_Buffer(buf, wchar_types, len_in_characters, places, is_Unicode);
}

bool TWordlistTree::Processed_Buffer(void* buf, uint16_t* wchar_types, int32_t len_in_characters,
                                     const TTextPlaces& places, bool is_Unicode) {
  if (buf != nullptr && wchar_types != nullptr && len_in_characters > 0) {
    const int32_t len = len_in_characters;
    wchar_types[len] = 0;  // the token that reaches the end stops at the terminator
    if (is_Unicode) {
      if (!table_.Unicode()) {
        ConvertItemsToUnicode();
        TGeneral_Tree::SetTreeInUnicode(true);
      }
      CutChunk(static_cast<char16_t*>(buf), wchar_types, len, places);
    } else if (!table_.Unicode()) {
      CutChunk(static_cast<char*>(buf), wchar_types, len, places);
    } else {
      // An 8-bit chunk for a tree that holds UTF-16 words: widened byte by
      // byte (the kinds stay aligned), positions still counted in bytes.
      const rt::CodePageMap* map = rt::GetCodePageMap(table_.CodePage());
      const auto* bytes = static_cast<const uint8_t*>(buf);
      widened_.resize(static_cast<size_t>(len) + 1);
      for (int32_t i = 0; i < len; ++i) {
        widened_[static_cast<size_t>(i)] = map != nullptr ? map->to_utf16[bytes[i]] : static_cast<char16_t>(bytes[i]);
      }
      widened_[static_cast<size_t>(len)] = 0;
      CutChunk(widened_.data(), wchar_types, len, places);
    }
  }
  fOverall_Stats.types = TypeCount();
  return true;
}

// ---------------------------------------------------------------- threads

void TWordlistTree::AddChunkRunningWords(int32_t running_before) {
  const int32_t grown = RunningWords() - running_before;
  ftemp_stats.tokens += grown;
  ftemp_stats.running_words_used.count += grown;
  fOverall_Stats.tokens += grown;
  fOverall_Stats.running_words_used.count += grown;
}

bool TWordlistTree::CountsInParallel() const { return threads_ > 1 && LeavesReaderPassesToChunks(); }

bool TWordlistTree::LeavesReaderPassesToChunks() const { return !fcontinuous_stoplist_processing; }

bool TWordlistTree::NothingQueued() const { return !workers_ || workers_->Empty(); }

void TWordlistTree::StartWorkers() {
  if (workers_) return;
  // The calling thread reads and counts; the others cut. One chunk per
  // worker and one more in flight keep every worker busy while the calling
  // thread counts the oldest (each chunk's memory is recycled).
  const int32_t workers = std::max(threads_ - 1, 1);
  workers_ = std::make_unique<TChunkWorkers>(workers, std::min(workers + 1, kMostQueuedChunks));
  if (WLH.index != nullptr) WLH.index->AllowThreads();
  // The table's fresh memory is made ready on the workers, off the thread
  // that counts.
  table_.SetMemoryRunner([w = workers_.get()](std::function<void()> task) { w->RunAside(std::move(task)); });
}

void TWordlistTree::SwapSpareChunkMemory(const std::function<void(TChunkBuffers&)>& swap, bool sized) {
  if (!CountsInParallel()) return;
  StartWorkers();
  workers_->SwapSpareBuffers(swap, sized);
}

bool TWordlistTree::RunPartsOnWorkers(size_t n, const std::function<void(size_t)>& part) {
  if (!workers_) return false;
  workers_->RunParts(n, part);
  return true;
}

bool TWordlistTree::QueueChunk(void* buf, uint16_t* wchar_types, int32_t len_in_characters, int32_t start_of_buffer,
                               bool is_Unicode, bool upper, uint32_t lcid, uint16_t code_page,
                               const TTagsFoundArray& found, const std::function<void(TChunkBuffers&)>* hand_over,
                               const TWordCharacterPass* word_characters, TTextPlaces* places) {
  StartWorkers();
  while (workers_->FrontDone()) CountFrontChunk();
  while (workers_->Full()) {
    if (!workers_->WaitFront()) {
      if (rt::MaybeYield() >= 2) CancelForStop();
      continue;
    }
    CountFrontChunk();
  }
  std::unique_ptr<TChunkJob> job = workers_->FreeJob();
  const int32_t len = std::max(len_in_characters, 0);
  job->unicode_in = is_Unicode;
  // The tree holds UTF-16 words by the time this chunk is counted when it
  // does now or a chunk before it is UTF-16.
  job->unicode_out = is_Unicode || table_.Unicode() || workers_->AnyQueuedUnicode();
  job->has_kinds = buf != nullptr && wchar_types != nullptr && len > 0;
  job->len = len;
  job->start_of_buffer = start_of_buffer;
  if (places != nullptr) {
    std::swap(job->places, *places);
  } else {
    job->places.SetFixed(start_of_buffer, is_Unicode ? 2 : 1);
  }
  job->text = queued_text_;
  job->markers_found = found;
  // The worker may hand this chunk's spellings the types it learnt from
  // the job's earlier chunks while the table keeps its shape: not in tags
  // mode (a spelling's type may depend on its tag then), and not when the
  // chunk is cut for another encoding than the table's.
  NoteTypesShape();
  job->types_epoch = types_epoch_;
  job->types_cache.reset();
  if (WLH.index == nullptr && !table_.TagsMode() && !ATextHasTags && job->unicode_out == table_.Unicode()) {
    if (!types_cache_ || types_cache_->Epoch() != types_epoch_) types_cache_ = std::make_shared<TSharedTypeCache>(types_epoch_);
    job->types_cache = types_cache_;
  }
  job->word_characters = word_characters != nullptr ? *word_characters : TWordCharacterPass{};
  job->index = WLH.index;
  TCutRules& r = job->rules;
  r.numbers_included = WLH.holder == nullptr || WLH.holder->TextSettings().numbers_included != 0;
  r.exact_word_length = GetExactWordLength() != 0;
  r.min_len = MinWordLength(*settings_);
  r.max_len = MaxWordLength(*settings_);
  r.tag_treatment = tag_treatment;
  r.upper = upper;
  r.lcid = lcid;
  r.code_page = code_page;
  r.table_code_page = table_.CodePage();
  // Room after the text and the kinds: the terminator and the zeros that
  // end the last token, and the cutter's 16-unit reads.
  constexpr size_t kPad = 32;
  const auto n = static_cast<size_t>(len);
  if (job->has_kinds && hand_over != nullptr && *hand_over) {
    // The reader's memory goes with the job (the pointers stay valid); the
    // reader reads its next chunk into the job's old buffers.
    const bool new_job = workers_->LastJobWasNew();
    (*hand_over)(job->buffers);
    job->text_in = buf;
    job->kinds_in = wchar_types;
    // A new job brought no buffers: the reader gets sized ones at once
    // (on large pages) rather than growing the empty ones page by page.
    if (new_job) {
      TChunkBuffers sized = workers_->NewJobBuffers(job->buffers);
      (*hand_over)(sized);
    }
  } else if (job->has_kinds) {
    if (is_Unicode) {
      const auto* w = static_cast<const char16_t*>(buf);
      job->text_w.assign(w, w + n);
      job->text_w.resize(n + kPad, u'\0');
    } else {
      const auto* a = static_cast<const char*>(buf);
      job->text_a.assign(a, a + n);
      job->text_a.resize(n + kPad, '\0');
    }
    job->kinds.assign(wchar_types, wchar_types + n);
    job->kinds.resize(n + kPad, 0);
    job->text_in = is_Unicode ? static_cast<void*>(job->text_w.data()) : static_cast<void*>(job->text_a.data());
    job->kinds_in = job->kinds.data();
  }
  workers_->Submit(std::move(job));
  return rt::StopState() < 2;
}

void TWordlistTree::CountFrontChunk() {
  std::unique_ptr<TChunkJob> job = workers_->PopFront();
  NoticeStop(read_through_);  // a stop asked for while reading
  CountJob(*job);
  // A stop asked for while this job was counted (by the host's yield, or
  // by the notice of a text's end).
  NoticeStop(job->step && job->text_end ? job->text : job->text - 1);
  workers_->Recycle(std::move(job));
}

bool TWordlistTree::CountQueuedChunks() {
  try {
    while (workers_ && !workers_->Empty()) {
      if (!workers_->WaitFront()) {
        if (rt::MaybeYield() >= 2) CancelForStop();
        continue;
      }
      CountFrontChunk();
    }
  } catch (...) {
    DropQueuedChunks();
    throw;
  }
  const bool whole = !stop_seen_;
  // Behind the reading, the end step of each text asks for it.
  if (!behind_texts_) stop_seen_ = false;
  return whole;
}

void TWordlistTree::DropQueuedChunks() {
  if (!workers_) return;
  if (behind_texts_ && worker_failure_.empty()) {
    workers_->CancelText(queued_text_);
    return;
  }
  workers_->DropAll();
  stop_seen_ = false;
}

void TWordlistTree::QueueStep(std::function<void()> step, bool text_end) {
  if (NothingQueued()) {
    NoticeStop(read_through_);
    step();
    NoticeStop(text_end ? queued_text_ : queued_text_ - 1);
    return;
  }
  std::unique_ptr<TChunkJob> job = std::make_unique<TChunkJob>();
  job->step = std::move(step);
  job->text = queued_text_;
  job->text_end = text_end;
  workers_->Submit(std::move(job));
}

void TWordlistTree::NoteTypesShape() {
  const auto shape = static_cast<uint8_t>((table_.Unicode() ? 1 : 0) | (table_.TagsMode() || ATextHasTags ? 2 : 0));
  if (shape == types_shape_) return;
  types_shape_ = shape;
  ++types_epoch_;
}

void TWordlistTree::NoticeStop(int32_t keep_through) {
  if (behind_texts_ && keep_through_ < 0 && rt::StopState() >= 2) keep_through_ = keep_through;
}

void TWordlistTree::CancelForStop() {
  if (!workers_) return;
  if (behind_texts_) {
    NoticeStop(read_through_);
    workers_->CancelTextsAfter(keep_through_);
  } else {
    workers_->CancelAll();
  }
}

bool TWordlistTree::TakeStopSeen() {
  const bool seen = stop_seen_;
  stop_seen_ = false;
  return seen;
}

// ---------------------------------------------------------------- order

namespace {

// Rows a thread makes at least when the walk makes rows in parts.
constexpr size_t kLeastRowsPerPart = 4096;
// Tree nodes a thread makes at least when the tree is rebuilt in parts.
constexpr size_t kLeastNodesPerPart = 8192;

// Writes each page of n bytes at p once, stopping early when stop becomes
// true. The memory is taken but not yet in use: nothing reads the zero
// written before the memory is written whole.
void TouchPages(char* p, size_t n, const std::atomic<bool>& stop) {
  constexpr size_t kSlice = 64 * 4096;
  for (size_t at = 0; at < n; at += kSlice) {
    if (stop.load(std::memory_order_relaxed)) return;
    rt::TouchLarge(p + at, std::min(kSlice, n - at));
  }
}

// A row's data from its type: the counts, the dispersion over the byte
// divisions (scratch holds their frequencies), copies of the word and the
// prefix, an empty suffix. Touches nothing but the type and the row.
void FillRow(TWordlistEntry& e, Wordlist_tree_rec& item, const void* word, uint32_t word_units, bool unicode,
             int32_t divisions, std::vector<int32_t>& scratch) {
  auto copy = [unicode](const void* p, uint32_t n) -> void* {
    if (unicode) return NewWordW(std::u16string_view(static_cast<const char16_t*>(p), n));
    return NewWordA(std::string_view(static_cast<const char*>(p), n));
  };
  e.data.n_texts = item.n_files;
  e.data.freq = item.f;
  FlushDivisionCount(item);
  scratch.assign(item.division_freqs, item.division_freqs + divisions);
  e.data.dispersion = DispersionValue(scratch);
  e.data.word = copy(word, word_units);
  e.data.prefix = copy(item.prefixo_or_tag, item.prefix_units);
  e.data.suffix = copy(nullptr, 0);  // type suffixes are always empty
}

// Whether a row of this type gets the category of its tag.
bool HasTagCategory(const TWordlistTreeHost& host, const Wordlist_tree_rec& item) {
  TTextTagHandler* handler = host.holder != nullptr ? host.holder->TextTagHandler : nullptr;
  const uint16_t tag = item.tag_number_1Based;
  return handler != nullptr && tag != 0 && tag <= handler->ArrayOfTagfileTags().size();
}

// Gives a row just added to the host's list the category of its tag.
void SetTagCategory(const TWordlistTreeHost& host, const Wordlist_tree_rec& item, int32_t row) {
  TQSWordList* list = host.word_list;
  const uint16_t tag = item.tag_number_1Based;
  TTextTagHandler* handler = host.holder->TextTagHandler;
  const TTagDisplay d = handler->TagToDisplay(tag - 1, host.holder->ReplaceTagsWithDescriptions);
  TQSEntryPrivate category;
  category.category = d.text;
  category.colour = static_cast<uint32_t>(d.foreground);
  category.tag_number = tag;
  list->SetACategoryAndColourAndTagnumber(row, tag, category);
}

// Adds a made row to the host's list, with the category of its tag.
void AppendRow(const TWordlistTreeHost& host, const Wordlist_tree_rec& item, std::unique_ptr<TWordlistEntry> e) {
  TQSWordList* list = host.word_list;
  list->WidenFreqRange(item.f);
  const int32_t row = list->Add(std::move(e));
  if (HasTagCategory(host, item)) SetTagCategory(host, item, row);
}

}  // namespace

int32_t TWordlistTree::CompareItems(const void* a, const void* b) const {
  const auto& x = *static_cast<const Wordlist_tree_rec*>(a);
  const auto& y = *static_cast<const Wordlist_tree_rec*>(b);
  auto cmp = [&](const void* p, uint32_t pn, const void* q, uint32_t qn) {
    return rt::CompareWithLocale(fLCID, table_.AsString(p, pn), table_.AsString(q, qn));
  };
  int r = cmp(x.w, x.w_units, y.w, y.w_units);
  if (!ATextHasTags) {
    if (r != 0) return r;
    r = cmp(x.prefixo_or_tag, x.prefix_units, y.prefixo_or_tag, y.prefix_units);
    return r;  // suffixes are always empty
  }
  if (r == 0 && x.tag_number_1Based != 0 && y.tag_number_1Based != 0 && x.tag_number_1Based != y.tag_number_1Based) {
    return x.tag_number_1Based < y.tag_number_1Based ? -1 : 1;
  }
  return r;
}

// ---------------------------------------------------------------- walk

void TWordlistTree::FlushDivisionCounts() {
  for (Wordlist_tree_rec* t : table_.Types()) FlushDivisionCount(*t);
}

void TWordlistTree::SettleTree() {
  // Every type is a tree item (seeds are inserted as they are made), so a
  // tree with as many nodes as types is complete.
  if (static_cast<size_t>(counter) == table_.Types().size()) return;
  TTreeArrayOfPointer items;
  TypesInTreeOrder(items);
}

void TWordlistTree::TypesInTreeOrder(TTreeArrayOfPointer& items) {
  table_.TypesInOrder(items, threads_);
  if (static_cast<size_t>(counter) != items.size()) RebuildInParts(items);
}

void TWordlistTree::RebuildInParts(const TTreeArrayOfPointer& items) {
  // The nodes in parts on the threads when the types are many.
  const size_t parts = EndPartsFor(items.size(), threads_, kLeastNodesPerPart);
  RebuildFromSorted(items, parts, [this](size_t count, const std::function<void(size_t)>& task) {
    RunEndParts(count, count, threads_, [&](size_t k, size_t, size_t) { task(k); });
  });
}

void TWordlistTree::StartSortKeysAhead() {
  if (threads_ > 1) table_.StartKeysAhead(threads_ - 1);
}

void TWordlistTree::WalkIntoRows() {
  // With rows made in parts, fresh memory is touched on a thread of its own
  // while the last chunks are counted and the types are put in order: first
  // the tree's nodes, then the row pool's room for as many rows as there
  // are types, so that neither waits for fresh pages when it is written.
  // The thread leaves the nodes when the tree is built, and stops where it
  // is when the rows begin.
  struct Toucher {
    std::atomic<bool> tree_begins{false}, tree_left{false}, rows_begin{false};
    std::thread thread;
    void LeaveTree() {
      tree_begins = true;
      if (thread.joinable()) tree_left.wait(false);
    }
    void Stop() {
      tree_begins = true;
      rows_begin = true;
      if (thread.joinable()) thread.join();
    }
    ~Toucher() { Stop(); }
  } toucher;
  if (threads_ > 1 && WLH.word_list != nullptr && !canUserFilter &&
      static_cast<size_t>(TypeCount()) >= 2 * kLeastRowsPerPart) {
    // Room for the types still to come from the chunks being counted.
    const size_t types = table_.Types().size();
    const std::pair<char*, size_t> nodes = ReserveRebuildNodes(types + types / 8);
    std::vector<TWordlistEntry::FreshRowMemory> rows = TWordlistEntry::ReserveRows(types);
    try {
      toucher.thread = std::thread([&toucher, nodes, rows = std::move(rows)] {
        TouchPages(nodes.first, nodes.second, toucher.tree_begins);
        toucher.tree_left = true;
        toucher.tree_left.notify_all();
        for (const TWordlistEntry::FreshRowMemory& m : rows) TouchPages(m.at, m.bytes, toucher.rows_begin);
      });
    } catch (const std::system_error&) {
      // No thread: the tree and the rows touch their pages themselves.
    }
  }
  StartSortKeysAhead();
  CountQueuedChunks();
  TTreeArrayOfPointer items;
  table_.TypesInOrder(items, threads_);
  toucher.LeaveTree();
  if (static_cast<size_t>(counter) != items.size()) RebuildInParts(items);
  toucher.Stop();
  if (WLH.word_list != nullptr) {
    const size_t most = std::min<size_t>(static_cast<size_t>(WLH.word_list->Count()) + items.size(), INT32_MAX);
    WLH.word_list->SetCapacity(static_cast<int32_t>(most));
    // Each row added appends to the frequency order: room for all at once.
    WLH.word_list->fFreqNums.reserve(most);
  }
  rows_by_word_.clear();
  // Without a user filter every row stands for its own type: the rows are
  // made in parts on several threads and added in order.
  const size_t parts =
      WLH.word_list != nullptr && !canUserFilter ? EndPartsFor(items.size(), threads_, kLeastRowsPerPart) : 1;
  if (parts > 1) {
    RowsInParts(items, parts);
    return;
  }
  // The records lie scattered in memory: ask for a few ahead of the one
  // being turned into a row.
  constexpr size_t kAhead = 8;
  anything node;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k + kAhead < items.size()) {
      const auto* ahead = static_cast<const uint8_t*>(items[k + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + sizeof(Wordlist_tree_rec));
    }
    node.this_ = items[k];
    anything_ptr item = &node;
    Do_In_Order(item);
  }
  rows_by_word_.clear();
}

void TWordlistTree::Do_In_Order(anything_ptr& node) {
  if (node == nullptr || node->this_ == nullptr) return;
  auto& item = *static_cast<Wordlist_tree_rec*>(node->this_);
  if (item.released) return;
  const settings::TWordlist_settings_rec& ws = *settings_;
  const int32_t max_texts = WLH.holder != nullptr ? WLH.holder->TextSettings().MaxTexts : INT32_MAX;
  // Seeds are never rows, whatever the limits.
  if (item.seed || item.f < MinFrequency(ws) || item.f > MaxFrequency(ws) || item.n_files < MinTexts(ws) ||
      item.n_files > max_texts) {
    Do_Deleting(node);
    return;
  }
  TQSWordList* list = WLH.word_list;
  if (list == nullptr) return;
  if (!canUserFilter) {
    AddRow(item, item.w, item.w_units);
    return;
  }
  const bool unicode = table_.Unicode();
  bool raised = false;
  const void* r = rt::CallUserWordFilter(item.w, fLCID, unicode, &raised);
  if (r == nullptr) {
    Do_Deleting(node);
    return;
  }
  const void* word = item.w;
  uint32_t units = item.w_units;
  if (r != item.w) {
    const size_t n = unicode ? StrLen(static_cast<const char16_t*>(r)) : StrLen(static_cast<const char*>(r));
    if (n != units || std::memcmp(r, item.w, n * (unicode ? 2 : 1)) != 0) {
      word = r;
      units = static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX));
    }
  }
  // A word that already has a row (made for an earlier word that the filter
  // replaced by it, or for it itself) takes only this frequency.
  std::u16string key = table_.AsString(word, units);
  auto found = rows_by_word_.find(key);
  if (found != rows_by_word_.end()) {
    if (TWordlistEntry* row = list->WordRow(found->second)) {
      row->data.freq += item.f;
      list->WidenFreqRange(row->data.freq);
    }
    return;
  }
  const int32_t row = static_cast<int32_t>(list->Count());
  AddRow(item, word, units);
  rows_by_word_.emplace(std::move(key), row);
}

void TWordlistTree::AddRow(Wordlist_tree_rec& item, const void* word, uint32_t word_units) {
  auto e = std::make_unique<TWordlistEntry>(WLH.word_list, WLH.holder);
  FillRow(*e, item, word, word_units, table_.Unicode(), table_.Divisions(), division_scratch_);
  AppendRow(WLH, item, std::move(e));
}

void TWordlistTree::RowsInParts(const TTreeArrayOfPointer& items, size_t parts) {
  // The same rows as Do_In_Order makes without a user filter: the limits
  // are checked and the rows filled on the threads; the calling thread
  // takes the rows' memory from the row pool (which is its own), and adds
  // the rows to the list in order, all at once.
  const settings::TWordlist_settings_rec& ws = *settings_;
  const int32_t max_texts = WLH.holder != nullptr ? WLH.holder->TextSettings().MaxTexts : INT32_MAX;
  const int32_t min_f = MinFrequency(ws), max_f = MaxFrequency(ws), min_texts = MinTexts(ws);
  const bool unicode = table_.Unicode();
  const int32_t divisions = table_.Divisions();
  const size_t n = items.size();
  // Per type: its row's memory, and whether a row was made there (1), with
  // its tag's category (2), or not (0).
  enum : uint8_t { kNoRow = 0, kRow = 1, kRowWithCategory = 2 };
  std::unique_ptr<void*[]> memory(new void*[n]);
  std::unique_ptr<uint8_t[]> made(new uint8_t[n]());
  std::unique_ptr<TQSBaseListObject*[]> rows(new TQSBaseListObject*[n]);
  // Per part: the range of the rows' frequencies, and whether a row gets
  // its tag's category. The calling thread then reads no type.
  std::vector<int32_t> lowest(parts, INT32_MAX), highest(parts, INT32_MIN);
  std::vector<uint8_t> any_category(parts, 0);
  size_t allocated = 0;
  auto give_back = [&] {
    for (size_t k = 0; k < allocated; ++k) {
      if (made[k] != kNoRow)
        delete static_cast<TWordlistEntry*>(memory[k]);
      else
        TWordlistEntry::operator delete(memory[k], sizeof(TWordlistEntry));
    }
    allocated = 0;
  };
  try {
    // Memory for every type (without reading the types here); what the
    // limits leave unused goes back to the pool below.
    for (; allocated < n; ++allocated) memory[allocated] = TWordlistEntry::operator new(sizeof(TWordlistEntry));
    // A failure in a part is thrown here once every part has ended; the
    // rows the parts made are then given back.
    RunEndParts(n, parts, threads_, [&](size_t part, size_t first, size_t last) {
      std::vector<int32_t> scratch;
      int32_t low = INT32_MAX, high = INT32_MIN;
      constexpr size_t kAhead = 8;
      for (size_t k = first; k < last; ++k) {
        if (k + kAhead < last) {
          const auto* ahead = static_cast<const uint8_t*>(items[k + kAhead]);
          __builtin_prefetch(ahead);
          __builtin_prefetch(ahead + 64);
          __builtin_prefetch(ahead + sizeof(Wordlist_tree_rec));
        }
        if (items[k] == nullptr) continue;
        auto& item = *static_cast<Wordlist_tree_rec*>(items[k]);
        if (item.released) continue;
        // Seeds are never rows, whatever the limits.
        if (item.seed || item.f < min_f || item.f > max_f || item.n_files < min_texts || item.n_files > max_texts) {
          item.released = true;  // as Do_Deleting
          continue;
        }
        auto* e = ::new (memory[k]) TWordlistEntry(WLH.word_list, WLH.holder);
        made[k] = kRow;
        FillRow(*e, item, item.w, item.w_units, unicode, divisions, scratch);
        low = std::min(low, item.f);
        high = std::max(high, item.f);
        if (HasTagCategory(WLH, item)) {
          made[k] = kRowWithCategory;
          any_category[part] = 1;
        }
      }
      lowest[part] = low;
      highest[part] = high;
    });
  } catch (...) {
    give_back();
    throw;
  }
  TQSWordList* list = WLH.word_list;
  for (size_t part = 0; part < parts; ++part) {
    if (lowest[part] <= highest[part]) {
      list->WidenFreqRange(lowest[part]);
      list->WidenFreqRange(highest[part]);
    }
  }
  // The rows in order, side by side; the memory no row took goes back.
  size_t count = 0;
  for (size_t k = 0; k < n; ++k) {
    if (made[k] != kNoRow)
      rows[count++] = static_cast<TWordlistEntry*>(memory[k]);
    else
      TWordlistEntry::operator delete(memory[k], sizeof(TWordlistEntry));
  }
  int32_t row = 0;
  try {
    row = list->AddRows(rows.get(), count);
  } catch (...) {
    for (size_t i = 0; i < count; ++i) delete rows[i];
    throw;
  }
  if (row < 0 || std::find(any_category.begin(), any_category.end(), 1) == any_category.end()) return;
  for (size_t k = 0; k < n && row < list->Count(); ++k) {
    if (made[k] == kNoRow) continue;
    if (made[k] == kRowWithCategory) SetTagCategory(WLH, *static_cast<const Wordlist_tree_rec*>(items[k]), row);
    ++row;
  }
}

}  // namespace qs
