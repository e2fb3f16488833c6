// The counting half of TWordlistTree: a chunk cut and counted on the reading
// thread (CutChunk), and the chunks cut on the workers counted in text order
// (CountJob): from the workers' order-free figures when the chunk allows it
// (CountPlainChunk), else by replaying their cuts token by token
// (ReplayCuts). See WordlistTree.h.
#include "wordlists/WordlistTreeReplay.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/process_state.h"
#include "wordlists/WordlistChunkWorkers.h"

namespace qs {

void TWordlistTree::Do_Found_Match(anything_ptr& item) {
  if (item != nullptr && item->this_ != nullptr) FoundAgain(*static_cast<Wordlist_tree_rec*>(item->this_));
}

void TWordlistTree::HandleMarker(int32_t slot, bool& in_heading, uint8_t& flags) {
  auto& c = Clearables.wd_contagems;
  // No end markers of the unit that a start slot opens in this text.
  auto no_ends = [&](int32_t start_slot) {
    return Arr_OfTextMarkersFound[static_cast<size_t>(start_slot + 1 - 14)] == 0;
  };
  switch (slot) {
    case 14:  // sentence start
      if (no_ends(14)) {
        rt::MaybeYield();
        if (!in_heading) AddUnitLength(c[0] - c[1], kUnitSentence);
      }
      c[1] = c[0];
      break;
    case 15:  // sentence end
      flags |= kTokenSentenceEnd;
      rt::MaybeYield();
      if (!in_heading) AddUnitLength(c[0] - c[1], kUnitSentence);
      c[1] = c[0];
      break;
    case 16:  // paragraph start
      if (no_ends(16)) {
        rt::MaybeYield();
        AddUnitLength(c[0] - c[2], kUnitParagraph);
      }
      c[2] = c[0];
      break;
    case 17:  // paragraph end
      flags |= kTokenUnitEnd;
      AddUnitLength(c[0] - c[2], kUnitParagraph);
      c[2] = c[0];
      break;
    case 18:  // heading start
      in_heading = true;
      if (no_ends(18)) {
        rt::MaybeYield();
        AddUnitLength(c[0] - c[3], kUnitHeading);
      }
      c[3] = c[0];
      break;
    case 19:  // heading end
      flags |= kTokenUnitEnd;
      AddUnitLength(c[0] - c[3], kUnitHeading);
      c[3] = c[0];
      in_heading = false;
      break;
    case 20:  // section start
      if (no_ends(20)) {
        rt::MaybeYield();
        AddUnitLength(c[0] - c[4], kUnitSection);
      }
      c[4] = c[0];
      break;
    case 21:  // section end
      flags |= kTokenUnitEnd;
      AddUnitLength(c[0] - c[4], kUnitSection);
      c[4] = c[0];
      break;
    default:
      break;
  }
}

template <class C>
void TWordlistTree::CutChunk(C* buf, uint16_t* kinds, int32_t len, const TTextPlaces& places) {
  TCountContext<C> x = CountContextFor(buf, kinds, places);
  int32_t stop = rt::StopState();

  // Tokens are cut a batch at a time, two batches ahead of the one being
  // counted, with the cache key of each plain spelling (the word as cut,
  // with no prefix). While the current batch is counted, each token counted
  // asks memory for the cache slot of a token two batches on and for the
  // type record named by the slot (asked for one batch ago) of a token one
  // batch on: the scattered reads of rare words arrive while other tokens
  // are counted, and only a few are under way at a time, which is what lets
  // the memory system keep every one of them. Counting looks every token up
  // again, so a type made meanwhile or a key that turns out different (a
  // number, a long word, a tag) costs nothing but the early read.
  constexpr int kBatch = 32;
  TCutToken<C> batches[3][kBatch];
  TSpellingKey hint_sets[3][kBatch];
  int counts[3] = {0, 0, 0};
  const bool counting = x.counting;
  // Words going to an index are read ahead in the index's own look-up the
  // same way.
  TWordlistIndexHandOver* const index = counting ? nullptr : WLH.index;
  uint64_t index_hints[3][kBatch];
  // The division counts are written when a type is seen in another division
  // than last time, which happens only with several divisions.
  const bool fetch_divisions = table_.Divisions() > 1;
  // Tokens without a marker or tag characters take CountPlainToken when no
  // rule of CountToken that it leaves out can apply in this chunk.
  const bool lean = counting && !fcontinuous_stoplist_processing &&
                    (tag_treatment == wltt_ignore_tags || tag_treatment == wltt_tag_as_prefix);
  // With numbers replaced, a number is counted as "#": its key is made once
  // here, so that the reading ahead asks for the type of "#" (nearly always
  // at hand) rather than for the spelling as cut, which is never stored.
  const uint16_t plain_tag = tag_treatment == wltt_ignore_tags ? kNoTagNumber : uint16_t{0};
  static constexpr C kNumberSign[2] = {C('#'), C(0)};
  const bool numbers_replaced = counting && !x.numbers_included;
  const TSpellingKey number_key = TWordTypeTable::KeyOf<C>(kNumberSign, 1, nullptr, 0, plain_tag);
  int32_t i = 0;
  bool more = true;
  TBlockCutter<C> cutter(buf, kinds, len);
  auto cut = [&](int b) {
    int n = 0;
    while (n < kBatch && more && (more = cutter.Next(&i, batches[b][n]))) ++n;
    // The keys are made once the whole batch is cut: a word's 16-byte load
    // right after the cutter wrote its terminator would wait for that store.
    for (int k = 0; k < n; ++k) {
      const TCutToken<C>& cut = batches[b][k];
      if (counting && cut.word != nullptr) {
        const uint16_t tag = tag_treatment == wltt_ignore_tags ? kNoTagNumber : cut.tag_number;
        if (numbers_replaced && cut.number && tag == plain_tag) {
          hint_sets[b][k] = number_key;
          continue;
        }
        const auto units = static_cast<uint32_t>(cut.taken);
        // 16 bytes can be read from a word that starts that far before the
        // chunk's terminator.
        hint_sets[b][k] = cut.word + kWordHeadBytes / sizeof(C) <= buf + len + 1
                              ? TWordTypeTable::PlainKeyOfPadded<C>(cut.word, units, tag)
                              : TWordTypeTable::KeyOf<C>(cut.word, units, nullptr, 0, tag);
      } else if (index != nullptr && cut.word != nullptr) {
        index_hints[b][k] = index->WordHint(cut.word, cut.taken);
      }
    }
    counts[b] = n;
  };
  cut(0);
  cut(1);
  for (int cur = 0; counts[cur] > 0; cur = (cur + 1) % 3) {
    const int next = (cur + 1) % 3;
    const int after = (cur + 2) % 3;
    counts[after] = 0;
    if (more) cut(after);
    const int n = counts[cur];
    TCutToken<C>* batch = batches[cur];
    const TSpellingKey* hints = hint_sets[cur];
    for (int k = 0; k < n; ++k) {
      if (counting) {
        // One step of the reading ahead per token counted, so that only a
        // few reads are under way at a time: the slot of the k-th token two
        // batches on, and the record named by the slot (read one batch ago)
        // of the k-th token of the next batch, with the copy of a long word.
        if (k < counts[after] && batches[after][k].word != nullptr) table_.PrefetchSlot(hint_sets[after][k].hash);
        if (k < counts[next] && batches[next][k].word != nullptr) {
          bool unknown = false;
          const TCutToken<C>& ahead = batches[next][k];
          if (const Wordlist_tree_rec* rec = table_.FirstSlotType(hint_sets[next][k].hash, &unknown)) {
            __builtin_prefetch(rec);
            if (fetch_divisions || static_cast<size_t>(ahead.taken) * sizeof(C) > kWordHeadBytes) {
              __builtin_prefetch(reinterpret_cast<const uint8_t*>(rec) + sizeof(Wordlist_tree_rec));
            }
          } else if (unknown && !(numbers_replaced && ahead.number)) {
            // A new type is entered in the index of types by word.
            table_.PrefetchWordIndex(TWordTypeTable::WordHash(ahead.word, static_cast<uint32_t>(ahead.taken)));
          }
        }
      } else if (index != nullptr) {
        if (k < counts[after] && batches[after][k].word != nullptr) index->PrefetchSlot(index_hints[after][k]);
        if (k < counts[next] && batches[next][k].word != nullptr) index->PrefetchRecord(index_hints[next][k]);
        if (batch[k].word != nullptr) {
          x.index_hint = index_hints[cur][k];
          x.index_hint_units = batch[k].taken;
        }
      }
      const TCutToken<C>& t = batch[k];
      if (lean && stop < 2 && t.word != nullptr && t.marker_slot == 0 && (t.blanked | t.kept) == 0) {
        CountPlainToken(x, t, hints[k]);
      } else if (!CountToken(x, t, &hints[k], nullptr, stop)) {
        return;
      }
    }
    // The host is given its turn once a batch (a stop request can only
    // arrive then): a stop ends the chunk after this batch's last token.
    stop = rt::MaybeYield();
  }
}

void TWordlistTree::CountJob(TChunkJob& job) {
  if (job.step) {
    job.step();
    return;
  }
  if (job.error) {
    try {
      std::rethrow_exception(job.error);
    } catch (const std::exception& e) {
      worker_failure_ = e.what();
    } catch (...) {
      worker_failure_ = "unknown failure";
    }
    if (worker_failure_.empty()) worker_failure_ = "failure";
    throw TChunkWorkerFailure(worker_failure_);
  }
  SetArrayOfTagsFound(job.markers_found);
  // As on one thread: a chunk met after a stop request is not counted,
  // unless its text was to be kept (see NoticeStop).
  const bool finish = behind_texts_ && keep_through_ >= 0 && job.text <= keep_through_;
  if ((rt::StopState() >= 2 && !finish) || job.cancelled.load(std::memory_order_relaxed)) {
    stop_seen_ = true;
    return;
  }
  const int32_t before = RunningWords();
  if (job.has_kinds) {
    if (job.unicode_in && !table_.Unicode()) {
      ConvertItemsToUnicode();
      TGeneral_Tree::SetTreeInUnicode(true);
    }
    if (job.unicode_out != table_.Unicode()) throw std::logic_error("a chunk was cut for another encoding");
    // The types the worker handed over hold only in the shape it knew.
    NoteTypesShape();
    if (job.slots.size() != job.keys.size() || job.types_epoch != types_epoch_) {
      job.slots.assign(job.keys.size(), nullptr);
    }
    if (job.unicode_out) {
      if (!CountPlainChunk<char16_t>(job, finish)) ReplayCuts<char16_t>(job, finish);
    } else {
      if (!CountPlainChunk<char>(job, finish)) ReplayCuts<char>(job, finish);
    }
    // The slots now hold the types of this shape (a switch to tags mode
    // during the chunk gives a new one, which the worker's cache is not).
    NoteTypesShape();
    job.counted_epoch = job.types_epoch == types_epoch_ ? types_epoch_ : 0;
  }
  fOverall_Stats.types = TypeCount();
  AddChunkRunningWords(before);
}

template <class C>
void TWordlistTree::ReplayCuts(TChunkJob& job, bool finish) {
  C* buf = job.Text<C>();
  TCountContext<C> x = CountContextFor(buf, job.kinds_in, job.places);
  const TTextPlaces& places = job.places;
  x.slots = job.slots.data();
  x.slot_count = static_cast<int32_t>(job.slots.size());
  // A chunk to finish (its text was read whole) is counted through a stop.
  int32_t stop = finish ? 0 : rt::StopState();
  const size_t n = job.cuts.size();
  size_t extra = 0;  // the next of job.extras
  // Most cuts are a plain word met before in the chunk: they are counted
  // here directly, as CountToken would count them, when nothing makes the
  // word more than its spelling (no marker, no tag characters, and tags
  // ignored or, as prefixes, none numbered), no stop was asked for, and it
  // is long enough (the worker left shorter ones without a spelling number).
  const bool ignore_tags = tag_treatment == wltt_ignore_tags;
  const bool direct = x.counting && !fcontinuous_stoplist_processing &&
                      (ignore_tags || tag_treatment == wltt_tag_as_prefix);
  const bool counting = x.counting;
  // Words going to the index take a direct path too, as CountToken would
  // hand them over: a plain word (no marker, no tag characters) long enough,
  // neither a number to be replaced nor a word to be shortened, whose
  // spelling the worker hashed as it stands.
  const bool index_direct = !counting && !fcontinuous_stoplist_processing;
  const bool drops_untagged = tag_treatment == wltt_tagged_only;
  const int32_t max_len = x.max_len;
  const bool exact_length = exact_word_length_;
  const size_t index_spellings = job.index_hints.size();
  if (!counting) index_types_.assign(index_spellings, nullptr);  // a chunk's spellings are its own
  if (chunk_counts_.size() < job.slots.size()) chunk_counts_.resize(job.slots.size());
  chunk_held_.clear();
  TChunkTypeCount* const held = chunk_counts_.data();
  Wordlist_tree_rec* const* const slots = job.slots.data();
  const TCutRecord* const cuts = job.cuts.data();
  const int32_t file_number = Clearables.file_number;
  const int32_t basis = x.basis;
  const int32_t min_len = x.min_len;
  const bool numbers_removed = !x.numbers_included;
  auto& word_lengths = ftemp_stats.word_lengths;

  // The running counters of the direct path live here (a store to a type
  // record could otherwise be a store to any of them) and are written back
  // before anything else reads them.
  auto& units = Clearables.wd_contagems;
  int32_t running, units0, token_counter, window_types, window_start, removed, files_entries, division;
  // The positions between which the direct path's division holds
  // (lo > hi: look it up at the next token).
  int64_t division_lo = INT64_MAX, division_hi = INT64_MIN;
  auto load = [&] {
    running = *running_words_;
    units0 = units[0];
    token_counter = Clearables.token_counter;
    window_types = Clearables.valid_type_token_ratio_types;
    window_start = Clearables.run_ws_atTokenStart;
    removed = Clearables.numbers_removed_count;
    files_entries = Clearables.this_files_entries;
    division = Clearables.division_num;
    division_lo = INT64_MAX;
    division_hi = INT64_MIN;
  };
  auto store = [&] {
    *running_words_ = running;
    units[0] = units0;
    Clearables.token_counter = token_counter;
    Clearables.valid_type_token_ratio_types = window_types;
    Clearables.run_ws_atTokenStart = window_start;
    Clearables.numbers_removed_count = removed;
    Clearables.this_files_entries = files_entries;
    Clearables.division_num = division;
  };
  load();
  // After a token counted on a direct path: the window it closed, and the
  // host's turn once 32 tokens, as on one thread.
  const auto end_direct_token = [&](bool window_full, size_t k) {
    if (window_full) {
      AddSTTRWindow(window_types);
      token_counter = 0;
      window_types = 0;
      window_start = running;
      if (!counting) WLH.index->WindowStartsAfter(running);
    }
    if ((k & 31) == 31) {
      store();
      stop = finish ? (rt::MaybeYield(), 0) : rt::MaybeYield();
    }
  };
  // Whether the counters were written back and CountToken may have moved
  // them since (then they are not written back again on a failure).
  bool stored = false;
  // What the chunk holds back of a spelling is asked for some tokens
  // ahead; the type record of a spelling not yet met in the chunk, or the
  // cache slot of a new one, a few tokens ahead.
  constexpr size_t kAhead = 12;
  try {
    for (size_t k = 0; k < n; ++k) {
      if (!counting) {
        ReadIndexAhead(job, k);
      } else if (k + 2 * kAhead < n) {
        const int32_t ahead = cuts[k + 2 * kAhead].local;
        if (ahead >= 0) __builtin_prefetch(&held[ahead]);
      }
      if (counting && k + kAhead < n) {
        const int32_t ahead = cuts[k + kAhead].local;
        if (ahead >= 0 && held[ahead].run_w < 0) {
          if (const Wordlist_tree_rec* rec = slots[ahead]) {
            __builtin_prefetch(rec);
          } else {
            table_.PrefetchSlot(job.keys[static_cast<size_t>(ahead)].hash);
          }
        }
      }
      const TCutRecord& r = cuts[k];
      if (index_direct && r.local >= 0 && static_cast<size_t>(r.local) < index_spellings &&
          (r.bits & (TCutRecord::kSlotMask | TCutRecord::kExtras)) == 0 && stop < 2 && r.taken >= min_len &&
          !(r.Number() && numbers_removed) && (r.taken <= max_len || exact_length) &&
          !(drops_untagged && ATextHasTags) && buf[r.at + r.taken] == C(0)) {
        ++units0;
        ++running;
        const bool window_full = ++token_counter == basis;
        if (r.taken < kWordLengthSlots) ++word_lengths[r.taken];
        const int64_t position = places.At(r.at);
        const auto l = static_cast<size_t>(r.local);
        // A spelling handed over before in the chunk is counted from the
        // index's record of it; else the word goes with the worker's hint
        // while it is the spelling the worker hashed.
        void*& known = index_types_[l];
        if (known == nullptr ||
            !WLH.index->HandleKnownWord(window_types, known, file_number, position, running, r.Flags())) {
          const bool as_cut = static_cast<int32_t>(job.spellings[l].second) == r.taken;
          WLH.index->HandleAWord(window_types, buf + r.at, nullptr, r.tag_number, r.taken, 0, file_number, position,
                                 running, files_entries, r.Flags(), as_cut ? r.taken : -1,
                                 as_cut ? job.index_hints[l] : 0, as_cut ? &known : nullptr);
        }
        end_direct_token(window_full, k);
        continue;
      }
      if (direct && r.local >= 0 && (r.bits & (TCutRecord::kSlotMask | TCutRecord::kExtras)) == 0 && stop < 2 &&
          r.taken >= min_len && (ignore_tags || r.tag_number == 0)) {
        TChunkTypeCount& e = held[r.local];
        // A spelling holding occurrences back has its type (its slot stays
        // while it holds them); else the type the chunk resolved, if any.
        Wordlist_tree_rec* rec = e.run_w >= 0 ? nullptr : slots[r.local];
        if (e.run_w >= 0 || rec != nullptr) {
          const int64_t position = file_bytes_done + places.At(r.at);
          if (position >= division_hi || position < division_lo) [[unlikely]] {
            SetDivisionOf(position);
            division = Clearables.division_num;
            const int32_t d = last_division_;
            if (d >= 0 && static_cast<size_t>(d) < byte_divisions.size()) {
              division_hi = byte_divisions[static_cast<size_t>(d)];
              division_lo = d > 0 ? byte_divisions[static_cast<size_t>(d) - 1] : INT64_MIN;
            } else {
              division_lo = INT64_MAX;
              division_hi = INT64_MIN;
            }
            // What is held back was met in one division.
            if (division != chunk_division_) {
              FoldChunkCounts();
              chunk_division_ = division;
              if (e.run_w < 0 && rec == nullptr) rec = slots[r.local];
            }
          }
          ++units0;
          ++running;
          const bool window_full = ++token_counter == basis;
          if (r.Number() && numbers_removed) {
            --units0;
            ++removed;
          }
          if (r.taken < kWordLengthSlots) ++word_lengths[r.taken];
          ++window_types;
          if (e.run_w >= 0) [[likely]] {
            // Met before in this chunk: in this text already, and the
            // window test against the occurrence held here.
            ++e.count;
            window_types -= static_cast<int32_t>(window_start < e.run_w);
            e.run_w = running;
          } else {
            // The first time in this chunk: counted into the record, as
            // FoundAgain does.
            if (rec->run_w < 0) FoldChunkCount(~rec->run_w, *rec);
            ++rec->f;
            if (division >= 0 && division < table_.Divisions()) CountInDivision(*rec, division);
            if (rec->file_number < file_number) {
              ++files_entries;
              rec->file_number = file_number;
              ++rec->n_files;
            } else {
              window_types -= static_cast<int32_t>(window_start < rec->run_w);
            }
            rec->run_w = ~r.local;
            e.run_w = running;
            e.count = 0;
            chunk_held_.emplace_back(r.local, rec);
          }
          end_direct_token(window_full, k);
          continue;
        }
      }
      TCutToken<C> t;
      t.word = r.at >= 0 ? buf + r.at : nullptr;
      t.taken = r.taken;
      if (r.HasExtras() && extra < job.extras.size()) {
        t.blanked = job.extras[extra].blanked;
        t.kept = job.extras[extra].kept;
        ++extra;
      }
      t.tag_number = r.tag_number;
      t.number = r.Number();
      t.flags = r.Flags();
      t.marker_slot = r.MarkerSlot();
      const bool local = r.local >= 0;
      const auto l = static_cast<size_t>(local ? r.local : 0);
      if (!counting) TakeIndexHint(x, job, k);
      store();
      stored = true;
      const bool had_tags = ATextHasTags;
      const bool counted = CountToken(x, t, local ? &job.keys[l] : nullptr, local ? &job.slots[l] : nullptr, stop);
      // Entering tags mode, the chunk's spellings are resolved again.
      if (ATextHasTags != had_tags) FoldChunkCounts();
      load();
      stored = false;
      if (!counted) break;
      // The host's turn once 32 tokens, as on one thread.
      if ((k & 31) == 31) stop = finish ? (rt::MaybeYield(), 0) : rt::MaybeYield();
    }
  } catch (...) {
    if (!stored) store();
    FoldChunkCounts();
    throw;
  }
  store();
  FoldChunkCounts();
  rt::MaybeYield();
}

void TWordlistTree::ReadIndexAhead(const TChunkJob& job, size_t k) {
  const size_t n = job.cuts.size();
  const size_t hints = job.index_hints.size();
  // As CutChunk reads ahead for the index: for spellings not yet handed
  // over in this chunk the slot two steps on, the record one step on.
  constexpr size_t kAhead = 16;
  const auto unknown = [&](size_t at) {
    const int32_t l = job.cuts[at].local;
    return l >= 0 && static_cast<size_t>(l) < hints && index_types_[static_cast<size_t>(l)] == nullptr ? l : -1;
  };
  if (k + 2 * kAhead < n) {
    if (const int32_t l = unknown(k + 2 * kAhead); l >= 0) WLH.index->PrefetchSlot(job.index_hints[static_cast<size_t>(l)]);
  }
  if (k + kAhead < n) {
    const int32_t l = job.cuts[k + kAhead].local;
    if (l >= 0 && static_cast<size_t>(l) < hints) {
      // A spelling handed over before: its record, which the index counts.
      if (const void* known = index_types_[static_cast<size_t>(l)]) {
        __builtin_prefetch(known, 1);
      } else {
        WLH.index->PrefetchRecord(job.index_hints[static_cast<size_t>(l)]);
      }
    }
  }
}

template <class C>
void TWordlistTree::TakeIndexHint(TCountContext<C>& x, const TChunkJob& job, size_t k) {
  const size_t hints = job.index_hints.size();
  // The hint holds for the word as the worker shaped it (CountToken hands
  // it over only when the word is still that spelling).
  const int32_t l = job.cuts[k].local;
  if (l >= 0 && static_cast<size_t>(l) < hints) {
    const auto at = static_cast<size_t>(l);
    x.index_hint = job.index_hints[at];
    x.index_hint_units = static_cast<int32_t>(job.spellings[at].second);
    x.index_type = &index_types_[at];
  } else {
    x.index_hint_units = -1;
    x.index_type = nullptr;
  }
}

namespace {

// How many of the n values at v are greater than limit.
inline int32_t CountAbove(const int32_t* v, int32_t n, int32_t limit) {
  int32_t above = 0;
  int32_t k = 0;
#if defined(__SSE2__)
  const __m128i lim = _mm_set1_epi32(limit);
  __m128i sum = _mm_setzero_si128();
  for (; k + 4 <= n; k += 4) {
    // Each lane greater than the limit adds -1.
    sum = _mm_add_epi32(sum, _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k)), lim));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  above = -(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#endif
  for (; k < n; ++k) above += v[k] > limit ? 1 : 0;
  return above;
}

}  // namespace

template <class C>
bool TWordlistTree::CountPlainChunk(TChunkJob& job, bool finish) {
  const size_t spellings = job.occurrences.size();
  const auto n = static_cast<int32_t>(job.earlier.size());
  const bool markers_alone = !job.word_cuts.empty();
  if (!job.plain_words || n == 0 || (markers_alone ? job.word_cuts.size() : job.cuts.size()) != job.earlier.size() ||
      job.slots.size() != spellings ||
      job.keys.size() != spellings || job.spellings.size() != spellings || job.first_at.size() != spellings ||
      job.last_at.size() != spellings || job.word_hashes.size() != spellings) {
    return false;
  }
  // As ReplayCuts counts its plain words directly (the rules it leaves out
  // cannot apply), and while a type is its spelling's alone: outside tags
  // mode the chunk's distinct spellings are distinct types.
  if (WLH.index != nullptr || fcontinuous_stoplist_processing ||
      (tag_treatment != wltt_ignore_tags && tag_treatment != wltt_tag_as_prefix) || ATextHasTags ||
      table_.TagsMode() || job.rules.min_len != MinWordLength(*settings_) || (!finish && rt::StopState() >= 2)) {
    return false;
  }
  C* const buf = job.Text<C>();
  const TCountContext<C> x = CountContextFor(buf, job.kinds_in, job.places);
  // The cut of the k-th word (from 0).
  const TCutRecord* const all_cuts = job.cuts.data();
  const int32_t* const word_cuts = job.word_cuts.data();
  const auto cut = [&](int32_t k) -> const TCutRecord& { return all_cuts[markers_alone ? word_cuts[k] : k]; };

  // The chunk's words by byte division (positions rise through a text):
  // the ordinal each division's words end before, and the division.
  auto position = [&](int32_t k) { return file_bytes_done + job.places.At(cut(k).at); };
  division_parts_.clear();
  for (int32_t from = 0; from < n;) {
    SetDivisionOf(position(from));
    const int32_t d = last_division_;
    int32_t to = n;
    if (d >= 0 && static_cast<size_t>(d) < byte_divisions.size()) {
      const int64_t limit = byte_divisions[static_cast<size_t>(d)];
      int32_t lo = from + 1, hi = n;  // the first word at or past the limit
      while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (position(mid) < limit) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      to = lo;
    }
    division_parts_.emplace_back(to, Clearables.division_num);
    from = to;
  }
  // Now as after the chunk's last word.
  SetDivisionOf(position(n - 1));
  const bool one_division = division_parts_.size() == 1;
  const int32_t division = Clearables.division_num;
  const bool in_division = one_division && division >= 0 && division < table_.Divisions();

  // Each spelling's type, in the order of first occurrence (so new types
  // are made in the order one thread makes them), takes the chunk's
  // occurrences at once. Its first occurrence's window test needs the
  // type's last occurrence before the chunk: it goes into `earlier` as an
  // ordinal relative to the chunk (INT32_MIN: new in this text, so new in
  // any window).
  const int32_t file_number = Clearables.file_number;
  const int32_t base = *running_words_;
  const uint16_t tag = tag_treatment == wltt_ignore_tags ? kNoTagNumber : uint16_t{0};
  static constexpr C kEmpty[1] = {C(0)};
  int32_t* const earlier = job.earlier.data();
  Wordlist_tree_rec** const slots = job.slots.data();
  const uint32_t* const word_hashes = job.word_hashes.data();
  int32_t new_in_text = 0;
  // The types lie scattered, as do the slots of the spellings looked up: a
  // spelling's slots are asked for far ahead, and its type, once its slot
  // has arrived, nearer.
  // Most spellings come resolved by the worker and take little time here,
  // so the distances are long.
  constexpr size_t kSlotsAhead = 32, kTypeAhead = 16;
  for (size_t l = 0; l < spellings; ++l) {
    if (l + kSlotsAhead < spellings && slots[l + kSlotsAhead] == nullptr) {
      table_.PrefetchSlot(job.keys[l + kSlotsAhead].hash);
      table_.PrefetchWordIndex(word_hashes[l + kSlotsAhead]);
    }
    if (l + kTypeAhead < spellings) {
      const Wordlist_tree_rec* ahead = slots[l + kTypeAhead];
      if (ahead == nullptr) ahead = table_.FirstSlotType(job.keys[l + kTypeAhead].hash);
      if (ahead != nullptr) __builtin_prefetch(ahead, 1);
    }
    Wordlist_tree_rec* rec = slots[l];
    if (rec == nullptr) {
      const C* w = buf + job.spellings[l].first;
      const uint32_t units = job.spellings[l].second;
      rec = table_.Find<C>(w, units, kEmpty, 0, tag, job.keys[l]);
      if (rec == nullptr) {
        // A spelling whose type the worker found has no word hash here (its
        // slot was emptied when the table changed shape).
        const uint32_t word_hash = word_hashes[l] != 0 ? word_hashes[l] : TWordTypeTable::WordHash<C>(w, units);
        rec = table_.Create<C>(w, units, kEmpty, 0, tag, false, job.keys[l].hash, word_hash);
        // Not met yet: counted below as a type's first occurrence is.
        rec->f = 0;
        rec->n_files = 0;
        rec->file_number = file_number - 1;
      }
      slots[l] = rec;
    }
    int32_t& first = earlier[job.first_at[l] - 1];
    if (rec->file_number < file_number) {
      ++new_in_text;
      rec->file_number = file_number;
      ++rec->n_files;
      first = INT32_MIN;
    } else {
      first = rec->run_w - base;
    }
    const int32_t occurrences = job.occurrences[l];
    rec->f += occurrences;
    if (in_division) CountInDivision(*rec, division, occurrences);
    rec->run_w = base + job.last_at[l];
  }
  if (!one_division) {
    // Each division's occurrences of each spelling, in order: those of every
    // division but the last counted word by word, the rest at once.
    division_left_.assign(job.occurrences.begin(), job.occurrences.end());
    division_seen_.assign(spellings, 0);
    int32_t from = 0;
    for (size_t p = 0; p + 1 < division_parts_.size(); ++p) {
      const auto [to, d] = division_parts_[p];
      for (int32_t k = from; k < to; ++k) ++division_seen_[static_cast<size_t>(cut(k).local)];
      for (size_t l = 0; l < spellings; ++l) {
        const int32_t seen = division_seen_[l];
        if (seen == 0) continue;
        if (d >= 0 && d < table_.Divisions()) CountInDivision(*slots[l], d, seen);
        division_left_[l] -= seen;
        division_seen_[l] = 0;
      }
      from = to;
    }
    const int32_t d = division_parts_.back().second;
    if (d >= 0 && d < table_.Divisions()) {
      for (size_t l = 0; l < spellings; ++l) CountInDivision(*slots[l], d, division_left_[l]);
    }
  }

  // The windows: a word is new in its window unless its type's previous
  // occurrence lies after the window's start.
  int32_t counter = Clearables.token_counter;
  int32_t window_types = Clearables.valid_type_token_ratio_types;
  int32_t window_start = Clearables.run_ws_atTokenStart;
  const int32_t basis = x.basis;
  for (int32_t j = 0; j < n;) {
    const int32_t room = basis - counter;  // words until the window is full
    const int32_t end = room > 0 && room <= n - j ? j + room : n;
    window_types += (end - j) - CountAbove(earlier + j, end - j, window_start - base);
    counter += end - j;
    j = end;
    if (counter == basis) {
      AddSTTRWindow(window_types);
      counter = 0;
      window_types = 0;
      window_start = base + j;
    }
  }
  Clearables.token_counter = counter;
  Clearables.valid_type_token_ratio_types = window_types;
  Clearables.run_ws_atTokenStart = window_start;

  // The markers, in order, each with the unit length as it stands there (a
  // marker's own word counted, numbers left out).
  if (!job.markers.empty()) {
    auto& units = Clearables.wd_contagems;
    const int32_t units0 = units[0];
    bool in_heading = x.in_heading;
    uint8_t flags = 0;
    for (const TChunkJob::TMarkerAt& m : job.markers) {
      units[0] = units0 + m.words - (x.numbers_included ? 0 : m.numbers);
      HandleMarker(m.slot, in_heading, flags);
    }
    units[0] = units0;
  }
  const int32_t removed = x.numbers_included ? 0 : job.numbers;
  *running_words_ = base + n;
  Clearables.wd_contagems[0] += n - removed;
  Clearables.numbers_removed_count += removed;
  Clearables.this_files_entries += new_in_text;
  for (size_t s = 0; s < job.lengths.size(); ++s) ftemp_stats.word_lengths[s] += job.lengths[s];
  ++plain_chunks_;
  rt::MaybeYield();
  return true;
}

void TWordlistTree::FoldChunkCount(int32_t local, Wordlist_tree_rec& rec) {
  TChunkTypeCount& e = chunk_counts_[static_cast<size_t>(local)];
  rec.f += e.count;
  if (chunk_division_ >= 0 && chunk_division_ < table_.Divisions()) CountInDivision(rec, chunk_division_, e.count);
  rec.run_w = e.run_w;
  e.run_w = -1;
  e.count = 0;
}

void TWordlistTree::FoldChunkCounts() {
  // The records lie scattered: ask for a few ahead of the one folded.
  constexpr size_t kAhead = 8;
  const size_t n = chunk_held_.size();
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(chunk_held_[k + kAhead].second);
    Wordlist_tree_rec* rec = chunk_held_[k].second;
    if (rec->run_w < 0) FoldChunkCount(~rec->run_w, *rec);
  }
  chunk_held_.clear();
}

template void TWordlistTree::CutChunk<char>(char*, uint16_t*, int32_t, const TTextPlaces&);
template void TWordlistTree::CutChunk<char16_t>(char16_t*, uint16_t*, int32_t, const TTextPlaces&);

}  // namespace qs
