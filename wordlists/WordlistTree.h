// TWordlistTree: cuts the classified characters of a text chunk into words
// and counts them, with the unit statistics (sentences, paragraphs,
// headings, sections), the standardised type/token windows and the word
// lengths; after the last text an in-order walk turns each counted word
// type that passes the frequency and text limits (and the optional user
// filter library) into a row of the holder's word list, with its dispersion
// over the byte divisions of the run.
//
// Counting: the word types live in a TWordTypeTable (a cache keyed by the
// exact spelling in front of the types, no allocation for a word seen
// again). The tree's nodes, ordered by collation sort keys (word, tag
// number, prefix), are made from the types in one sort when they are needed
// (SettleTree, which the walk runs) rather than by one insertion per new
// type. The 19 seed items are tree items too, but they are never rows and
// never counted as types (TypeCount).
//
// When the holder builds an index the running words go to the index
// hand-over (TWordlistIndexHandOver) instead of the counting.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/GeneralTree.h"
#include "reader/TextPlaces.h"
#include "settings/SettingsBlock.h"
#include "wordlists/WordCutter.h"
#include "wordlists/WordlistIndexHandOver.h"
#include "wordlists/WordlistTreeStats.h"
#include "wordlists/WordlistTreeTypes.h"

namespace qs {

class TTextoriumholder;
class TQSWordList;
class TChunkWorkers;
struct TChunkJob;
class TSharedTypeCache;
struct TChunkBuffers;
struct TWordCharacterPass;

// The tree's per-text counters, zeroed at the start of every text.
struct TWLTree_rec {
  int32_t division_num = -1;  // byte division of the token being added; -1 none
  int32_t this_files_entries = 0;  // distinct types seen in the current text
  int32_t valid_type_token_ratio_types = 0;  // distinct types in the current window
  int32_t file_number = 0;  // 1-based number of the current text
  int32_t old_run_ws_atFileStart = 0;  // carried, not used here
  int32_t run_ws_atTokenStart = 0;  // running words when the current window began
  int32_t token_counter = 0;  // tokens in the current window
  int32_t numbers_removed_count = 0;  // tokens of the text replaced by "#"
  // [0] words of the text counted for the unit statistics; [1]..[4] its value
  // at the last sentence, paragraph, heading and section boundary.
  std::array<int32_t, 5> wd_contagems{};
};

// Text markers found in the current text, per slot 14..21 (non-zero: some).
using TTagsFoundArray = std::array<int32_t, 8>;

// What the tree uses of the word-list holder that runs it (not owned).
struct TWordlistTreeHost {
  // Encoding, locale, text settings, tag handler, stop-list use. Required.
  TTextoriumholder* holder = nullptr;
  // The run's running-word count (the holder's WordlistCounts); the tree
  // keeps its own when none is given.
  int32_t* running_words = nullptr;
  // The holder's word-list settings (WordlistSettings); the shared settings
  // are copied when none is given.
  const settings::TWordlist_settings_rec* wordlist_settings = nullptr;
  // The list that receives the rows of the walk (the holder's list 0).
  TQSWordList* word_list = nullptr;
  // The index hand-over; nullptr when the holder has no index handler.
  TWordlistIndexHandOver* index = nullptr;
};

class TWordlistParentTree : public TGeneral_Tree {
 public:
  TWordlistParentTree(const TWordlistTreeHost& AWLH, const TOne_text_stats_rec& AnOverall_Stats);
  // Releases the user filter library when this tree bound it.
  ~TWordlistParentTree() override;

  void SetTreeInUnicode(bool value) override;

  // The run's statistics and the current text's. The tree grows in both:
  // per unit kind the count, mean and sum of squared deviations of the unit
  // lengths, and the same for the types per type/token window; the running
  // words (tokens and tokens used, chunk by chunk). In the run's record:
  // the types (seeds left out, after every chunk) and the text sizes; in the
  // text's: the word-length counts and the window size.
  TOne_text_stats_rec fOverall_Stats;
  TOne_text_stats_rec ftemp_stats;
  int32_t temp_codepage = 0;      // code page of the conversion to UTF-16
  TWordlistTreeHost WLH;
  bool fcontinuous_stoplist_processing = false;
  bool canUserFilter = false;  // the user filter library's word function is bound
  uint32_t fLCID = 0x0409;
  uint8_t wordlist_case_sensitivity = 0;  // case_sensitive of the settings
  TWLTree_rec Clearables;
  TTagsFoundArray Arr_OfTextMarkersFound{};
  bool has_affixes = false;
};

class TWordlistTree : public TWordlistParentTree {
 public:
  // The tree of one run, in the 8-bit encoding with its 19 seeds. Empty
  // byte divisions give one division holding every position.
  TWordlistTree(const TWordlistTreeHost& AWLH, const TOne_text_stats_rec& AnOverall_Stats,
                std::vector<int64_t> AByte_divisions);
  ~TWordlistTree() override;

  // ---- reading texts ----
  // Cuts and counts one chunk: buf holds len_in_characters characters
  // (char16_t when is_Unicode, else 8-bit), followed by a terminator;
  // wchar_types their kinds followed by two zeros. Terminating zeros are
  // written into buf. places tells where each unit lies in the text's file
  // (the word's place); the form with start_of_buffer counts one byte a
  // unit of 8-bit text and two of UTF-16 from there. Always True; a stop
  // request (stop state 2 or more) ends the chunk after the current token.
  bool Processed_Buffer(void* buf, uint16_t* wchar_types, int32_t len_in_characters, const TTextPlaces& places,
                        bool is_Unicode);
  bool Processed_Buffer(void* buf, uint16_t* wchar_types, int32_t len_in_characters, int32_t start_of_buffer,
                        bool is_Unicode);
  void SetArrayOfTagsFound(const TTagsFoundArray& anArrayOfTagsFound) { Arr_OfTextMarkersFound = anArrayOfTagsFound; }
  // Adds the running words counted since running_before to the tokens of
  // both statistics records (after each chunk).
  void AddChunkRunningWords(int32_t running_before);

  // ---- counting on several threads (WordlistChunkWorkers.h) ----
  // Whether chunks are cut on worker threads: more than one thread allowed
  // and no continuous stop list (it must see each word as cut).
  bool CountsInParallel() const;
  // Whether the reader's passes are left to the chunk step: on the worker
  // that cuts a chunk when chunks are counted in parallel, else on the
  // calling thread, where they walk the chunk in stripes with the
  // upper-casing (no continuous stop list). Words going to an index are
  // cut on the workers too and handed over in order as the chunks are
  // replayed.
  bool LeavesReaderPassesToChunks() const;
  // No chunk is queued (every chunk read so far has been counted).
  bool NothingQueued() const;
  // Queues a classified chunk (as for Processed_Buffer, not yet upper-cased:
  // upper with the locale lcid and, for 8-bit text, code_page) with the text
  // markers found so far; chunks done are counted meanwhile, in order. The
  // chunk is copied, or, given hand_over, its memory is taken from the
  // reader (swapped with a spare job's). False once a stop was asked for.
  // places, when given, is swapped into the job (else places are counted
  // from start_of_buffer as for Processed_Buffer).
  bool QueueChunk(void* buf, uint16_t* wchar_types, int32_t len_in_characters, int32_t start_of_buffer, bool is_Unicode,
                  bool upper, uint32_t lcid, uint16_t code_page, const TTagsFoundArray& found,
                  const std::function<void(TChunkBuffers&)>* hand_over = nullptr,
                  const TWordCharacterPass* word_characters = nullptr, TTextPlaces* places = nullptr);
  // Swaps a reader's chunk memory with a spare one (see TChunkBuffers):
  // sized buffers for a reader about to read, or a done reader's buffers
  // kept. Nothing unless chunks are counted on several threads.
  void SwapSpareChunkMemory(const std::function<void(TChunkBuffers&)>& swap, bool sized);
  // Runs a reader's parts (see TChunkWorkers::RunParts) on the calling
  // thread and the free workers. False, running nothing, without workers.
  bool RunPartsOnWorkers(size_t n, const std::function<void(size_t)>& part);
  // Counts every queued chunk, in order, with its running words. False when
  // a stop request left chunks uncounted. A worker's failure is thrown here,
  // after the remaining chunks were dropped.
  bool CountQueuedChunks();
  // Drops the queued chunks uncounted (their text failed): every queued
  // chunk, or, while texts are counted behind the reading, those of the
  // text being read (the earlier texts are still counted).
  void DropQueuedChunks();
  // ---- texts counted behind the reading (several threads) ----
  // With several threads, a text's chunks may stay queued when its reading
  // ends, and the next texts are read meanwhile: the steps that change the
  // tree at the start and the end of a text are then queued with the chunks
  // (QueueStep) and run in text order on the calling thread.
  void SetCountingBehindTexts(bool behind) { behind_texts_ = behind && CountsInParallel(); }
  bool CountsBehindTexts() const { return behind_texts_; }
  // Runs the step now when nothing is queued, else after the chunks queued
  // so far (on the calling thread, while it counts). text_end: the step
  // ends the text being queued.
  void QueueStep(std::function<void()> step, bool text_end = false);
  // The text the chunks queued from now on belong to.
  void SetQueuedText(int32_t text) { queued_text_ = text; }
  // Whether a chunk was left uncounted for a stop since the last call.
  bool TakeStopSeen();
  // Text number `text` has been read whole. A stop keeps the texts one
  // thread would have kept: asked for while reading, the texts read whole
  // before it (their queued chunks are still counted); asked for while
  // counting, those counted before it.
  void SetTextRead(int32_t text) { read_through_ = std::max(read_through_, text); }
  // What failed on a worker thread during the run (empty: nothing). Such a
  // failure is thrown where the tree counts, possibly wrapped by the reader.
  const std::string& WorkerFailure() const { return worker_failure_; }
  // The reader's event for a text that turns out to be UTF-16 (see the .cpp).
  void ChangeUnicodeSettingTo(bool NewIsUnicode);
  // Starts text number file_number (1-based): the per-text counters and the
  // per-text statistics restart.
  void StartText(int32_t file_number);
  // Closes the open units at the end of a text: sentences, paragraphs and
  // sections (not headings) measure the words since their last boundary.
  void CloseOpenUnits();
  // Adds a unit length (nothing when count <= 0) of a kind to both records.
  void AddUnitLength(int32_t count, int kind);
  // Closes the current type/token window.
  void EndOfSTTRChunk();
  // Adds a full window's type count to the text's and the run's figures.
  void AddSTTRWindow(double types);
  // The continuous stop list of the current tool holds the word.
  bool InContinuousStopList(const void* word, bool unicode) const;

  // ---- after the last text ----
  // Walks the tree in order into rows of the host's word list (Do_In_Order).
  void WalkIntoRows();
  // With several threads, starts making the sort keys of the types made so
  // far on threads of their own, for a caller about to count the last
  // chunks it queued (the walk needs the keys; their spellings no longer
  // change).
  void StartSortKeysAhead();
  // Completes every type's division_freqs (see Wordlist_tree_rec); rows of
  // the walk are complete without it.
  void FlushDivisionCounts();
  // Word types counted so far (the seeds left out).
  int32_t TypeCount() const { return static_cast<int32_t>(table_.Types().size()) - table_.SeedCount(); }
  // Makes the tree's nodes hold every type counted so far, in order. Walks
  // and searches of the base tree see the new types only after it.
  void SettleTree();
  // The comparison of two items by the word tree's rules: word and prefix
  // (and suffix) until a text has tags, then word and tag number (0 matches
  // any).
  int32_t CompareItems(const void* a, const void* b) const;

  // ---- tree slots ----
  void ConvertItemsToUnicode() override;
  void SetTreeInUnicode(bool value) override;
  bool IsASeed(const void* a) override;
  void Do_Found_Match(anything_ptr& item) override;
  void Do_In_Order(anything_ptr& item) override;
  void Do_Deleting(anything_ptr& item) override;
  // Inserts the 19 seed items of the current encoding.
  void Seed_Tree() override;
  // Empties the tree and its types (seeds too; Seed_Tree puts them back).
  void Clear() override;

  // ---- fields ----
  bool ATextHasTags = false;
  int64_t file_bytes_done = 0;        // bytes of the run's earlier texts
  std::vector<int64_t> byte_divisions;  // upper byte limits of the dispersion divisions
  uint8_t tag_treatment = wltt_ignore_tags;
  const TWordTypeTable& Types() const { return table_; }
  // Chunks counted from their workers' order-free figures (for tests).
  int64_t PlainChunksCounted() const { return plain_chunks_; }
  int32_t RunningWords() const { return *running_words_; }

 private:
  // What every token of a chunk is counted with.
  template <class C>
  struct TCountContext {
    C* buf = nullptr;
    uint16_t* kinds = nullptr;
    const TTextPlaces* places = nullptr;  // where the chunk's units lie in the file
    int32_t basis = 0;
    int32_t min_len = 0;
    int32_t max_len = 0;
    bool numbers_included = true;
    bool counting = true;  // false: the words go to the index hand-over
    uint64_t index_hint = 0;  // the hand-over's WordHint of the token as cut
    int32_t index_hint_units = -1;  // the units index_hint is for (-1: none)
    void** index_type = nullptr;    // the index's record of that spelling in this chunk
    bool in_heading = false;
    // The chunk's spellings resolved to types (counting on other threads).
    Wordlist_tree_rec** slots = nullptr;
    int32_t slot_count = 0;
  };
  template <class C>
  TCountContext<C> CountContextFor(C* buf, uint16_t* kinds, const TTextPlaces& places);
  // A counted token's number, long-word and short-word rules: a number is
  // left out of the unit length and may become "#", a long word is cut with
  // "+"; false when the word is too short (then it is no running word).
  // rewritten: a character of the word was replaced.
  template <class C>
  bool TokenRulesKeep(TCountContext<C>& x, C* word, bool number, int32_t w_len, int32_t* live, bool* rewritten);
  // Counts one cut (a token, a marker or both) of the chunk; false when a
  // stop request ends the chunk. hint is the key of the spelling as cut;
  // slot, when given, the type that spelling resolved to in this chunk.
  template <class C>
  bool CountToken(TCountContext<C>& x, const TCutToken<C>& t, const TSpellingKey* hint, Wordlist_tree_rec** slot,
                  int32_t stop);
  // CountToken for a token without a marker, kept or blanked tag characters,
  // counted into the table without a continuous stop list, with tags
  // ignored or as prefix: the same counts, without the rules that cannot
  // apply (stop requests are CountToken's).
  template <class C>
  void CountPlainToken(TCountContext<C>& x, const TCutToken<C>& t, const TSpellingKey& hint);
  template <class C>
  void CutChunk(C* buf, uint16_t* kinds, int32_t len, const TTextPlaces& places);
  // held: the chunk being replayed may hold occurrences of the type back
  // (CountToken); false where no chunk is replayed (CountPlainToken).
  template <class C, bool held = true>
  bool AddAToken(C* word, int32_t word_units, const C* tag, int32_t tag_units, uint16_t tag_number,
                 int32_t kept, int64_t position, const TSpellingKey* plain_key, Wordlist_tree_rec** slot);
  template <bool held = true>
  void FoundAgain(Wordlist_tree_rec& item);
  // Folds the occurrences of a chunk's spelling held back by ReplayCuts
  // (see TChunkTypeCount) into its type record; the second folds every one.
  void FoldChunkCount(int32_t local, Wordlist_tree_rec& rec);
  void FoldChunkCounts();
  // The byte division of a token at this position in the run
  // (Clearables.division_num).
  void SetDivisionOf(int64_t position);
  // Every type in the tree's order, from one sort; the tree's nodes are made
  // from it when they are not complete.
  void TypesInTreeOrder(TTreeArrayOfPointer& items);
  // Rebuilds the tree from the types in order (in parts on the threads).
  void RebuildInParts(const TTreeArrayOfPointer& items);
  void HandleMarker(int32_t slot, bool& in_heading, uint8_t& flags);
  template <class C>
  const C* TagDisplayText(uint16_t tag_number, int32_t* units);
  void SeedWith(bool unicode);
  void AddRow(Wordlist_tree_rec& item, const void* word, uint32_t word_units);
  // The walk's rows without a user filter, made in `parts` parts on threads
  // (items: every type in the tree's order).
  void RowsInParts(const TTreeArrayOfPointer& items, size_t parts);

  void StartWorkers();
  void CountFrontChunk();
  void CountJob(TChunkJob& job);
  template <class C>
  void ReplayCuts(TChunkJob& job, bool finish);
  // Counts a chunk of plain words (TChunkJob::plain_words) from the
  // worker's order-free figures: each spelling's type is read and written
  // once, and the windows are counted from the ordinals of earlier
  // occurrences. False (nothing counted) when the chunk needs ReplayCuts:
  // its words span two byte divisions, a text had tags, the rules changed,
  // or a stop was asked for.
  template <class C>
  bool CountPlainChunk(TChunkJob& job, bool finish);
  // For ReplayCuts of a chunk whose words go to the index: the index's
  // slots and records of the cuts some way ahead of cut k asked for.
  void ReadIndexAhead(const TChunkJob& job, size_t k);
  // The hint of cut k's spelling (made by the worker) in x, for CountToken.
  template <class C>
  void TakeIndexHint(TCountContext<C>& x, const TChunkJob& job, size_t k);
  // By the chunk's local spelling number: the index's record of it, once
  // handed over (see TWordlistIndexHandOver::HandleAWord).
  std::vector<void*> index_types_;
  // Numbers the shape of the type table (see TSharedTypeCache): a new number
  // when it switched to UTF-16 or to tags mode since the last call.
  void NoteTypesShape();
  // A stop request: the queued chunks not to be counted are dropped.
  void CancelForStop();
  // A stop asked for and not yet noticed: the texts up to keep_through are
  // kept (behind the reading).
  void NoticeStop(int32_t keep_through);

  // What ReplayCuts holds back of a type met again in the chunk it counts,
  // by the chunk's local spelling number, so that a word that recurs in a
  // chunk reads and writes its type record once rather than per token: the
  // record's first occurrence in the chunk is counted into the record (the
  // text, the window, the division), the later ones here (all in the
  // division chunk_division_), and they are folded into the record at the
  // chunk's end, when the division changes, or before anything else counts
  // the record. While it holds occurrences back, the record's run_w holds
  // ~local (negative), so that FoundAgain folds them first. Eight bytes a
  // spelling, so that a chunk's spellings stay near the processor.
  struct TChunkTypeCount {
    int32_t run_w = -1;  // running words at the last occurrence; -1: nothing held
    int32_t count = 0;   // occurrences not yet in the record
  };
  std::vector<TChunkTypeCount> chunk_counts_;
  // CountPlainChunk's scratch: the chunk's parts by byte division (the
  // ordinal each ends before, the division), and per spelling the
  // occurrences not yet given a division and those of the current part.
  std::vector<std::pair<int32_t, int32_t>> division_parts_;
  std::vector<int32_t> division_left_;
  std::vector<int32_t> division_seen_;
  // The spellings that hold occurrences back, with their records.
  std::vector<std::pair<int32_t, Wordlist_tree_rec*>> chunk_held_;
  int32_t chunk_division_ = -1;

  TWordTypeTable table_;
  int32_t own_running_words_ = 0;
  int32_t* running_words_ = nullptr;
  settings::TWordlist_settings_rec own_settings_{};
  const settings::TWordlist_settings_rec* settings_ = nullptr;
  bool exact_word_length_ = false;
  // Display texts of tag-file tags by tag number, in each encoding.
  std::vector<std::u16string> tag_text_w_;
  std::vector<std::string> tag_text_a_;
  std::vector<uint8_t> tag_text_known_;
  std::vector<char16_t> widened_;  // an 8-bit chunk widened for a UTF-16 tree
  std::vector<int32_t> division_scratch_;
  int32_t last_division_ = -1;  // division of the last token added
  // Rows of the walk by word, kept while the user filter may merge rows.
  std::unordered_map<std::u16string, int32_t> rows_by_word_;
  int32_t threads_ = 1;
  int64_t plain_chunks_ = 0;
  bool stop_seen_ = false;  // a queued chunk was left uncounted for a stop
  bool behind_texts_ = false;
  int32_t queued_text_ = 0;
  int32_t read_through_ = 0;  // texts up to this number were read whole
  int32_t keep_through_ = -1;  // after a stop: texts up to this number are kept
  std::string worker_failure_;
  // The type table's shape number (see NoteTypesShape; a Clear gives a new
  // one) and what it was last seen as: UTF-16 1, tags mode 2.
  uint64_t types_epoch_ = 1;
  uint8_t types_shape_ = 0;
  std::shared_ptr<TSharedTypeCache> types_cache_;  // of types_epoch_
  // Last, so that the workers stop before anything they read goes.
  std::unique_ptr<TChunkWorkers> workers_;
};

}  // namespace qs
