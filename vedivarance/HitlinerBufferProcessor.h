// THitlinerBufferProcessor: the text reader of a vedivarance run. The base
// reader (results/BufferProcessor.h) loads, decodes, classifies and
// pre-processes each chunk of a text; this processor's chunk step has the
// run's search engine find the search words in it, turns each hit into a
// candidate line (its text, sort positions, tags and text-unit figures),
// and keeps the candidate when it passes, in this order, the line limit,
// random sampling, the context- and exclusion-word checks, the avoid-hits
// check and the user filter library; kept lines go into the holder's
// vedivarance list. In re-read mode it rebuilds one known line from its
// text instead.
//
// One processor reads one text; only one may search at a time (the unit
// state below, the search engine's unit-end hooks and the user filter slot
// are process-wide).
//
// byte_position of a line is the hit's byte offset in its file, whatever
// the encoding: the chunk's file position, the signature bytes in the first
// chunk only, and the raw length of the chunk text before the hit (two
// bytes a unit for UTF-16, the UTF-8 length for a text decoded from UTF-8,
// one byte a character for 8-bit text).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "results/BufferProcessor.h"
#include "search/SearchEngine.h"
#include "search/SearchItems.h"
#include "vedivarance/CollocSpan.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/HitlinerUnitState.h"
#include "vedivarance/LineText.h"
#include "vedivarance/RunProgress.h"

namespace qs {

class T_WholeHitlinerHolder;
class TPartHelpers;
class TVedivaranceList;
struct TContextLineParams;
struct TContextLine;
struct TSortPositionBounds;
struct TLineScanState;
struct TLineWindow;


// Seeds the sampling generator of the processors made afterwards (tests);
// seed 0 goes back to a clock seed.
void SetHitlinerSamplingSeed(uint32_t seed);

class THitlinerBufferProcessor : public TBufferProcessor {
 public:
  THitlinerBufferProcessor(T_WholeHitlinerHolder* aQSHolder, bool aIsFirstFile,
                           THitlinerShowIndividualProgress aHitlinerShowIndividualProgress,
                           TSearchWordItems* Asearchworditems, TContextWordItems* aContextWordItems,
                           TExclusionWordItems* aExclusionWordItems, TTagContextWordItems* aTagContextWordItems,
                           TSearchAndDoEngine* aSearchAndDoEngine, TTextoriumList AlistType,
                           bool aRequiringPrecomposedCharacters, bool ADoingSWsOneAtATime,
                           const TChosenFileDetailsFullRec& d, TTextTagHandler* aTextTagHandler);
  ~THitlinerBufferProcessor() override;

  // ---- slots of the reader ----
  void HandleTextStatsAtEndOfBuffer(int32_t chunk_number, int32_t chunk_count) override;
  bool SetupTheBuffer() override;
  bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override;
  size_t PartsWanted() const override { return parts_wanted_; }
  void RunParts(size_t n, const std::function<void(size_t)>& part) override;

  // ---- engine callbacks ----
  bool DoSearchFound(const TSearchFound_Rec& SearchFound);
  void DoWordCount(const TSearchStatsRec& Word_count);
  bool DoContextWordFound(const TSearchFound_Rec& found);
  bool DoExclusionWordFound(const TSearchFound_Rec& found);
  bool DoTagContextWordFound(const TSearchFound_Rec& found);

  // The reader's encoding event.
  void UnicodeChangeTo(bool NewIsUnicode);
  void SetCharactersToSaveOnDisk(int32_t n);
  int32_t CharactersToSaveOnDisk() const { return fCharactersToSaveonDisk; }
  bool SkipPunctuation() const { return fSkipPunctuation; }
  void SetSkipPunctuation(bool v) { fSkipPunctuation = v; }
  const std::u16string& CurrentTagContext() const { return fCurrent_tag_Context; }
  bool CanUserFilter() const { return fCanUserFilter; }

  // The hit's byte offset in the file for a character index of the current chunk.
  uint32_t BytePositionOfIndex(int32_t index);

  // ---- steps (public for the tests) ----
  // False when the candidate fails the context or exclusion words.
  bool PassesContextAndExclusion(THitlinerEntryRec& rec, int32_t sw);
  // Rebuilds a known line from the current chunk (re-read mode).
  void ReReadOneLine(THitlinerEntryRec& rec, uint32_t byte_position, const std::u16string& hit_text);
  // Past the list's budget of whole lines, keeps the line short (its
  // whole text to be read again when shown, saved or exported).
  void KeepShortPastBudget(THitlinerEntryRec& rec, TVedivaranceList& list);
  // Adds the candidate; False when the search word's limit was passed.
  bool AcceptCandidateLine(THitlinerEntryRec& rec, int32_t sw);
  // Deletes rows [first_of_sw, count) whose word number lies 0..gap words
  // after a row of [first_of_chunk, first_of_sw); the list is then packed.
  void RemoveHitsTooCloseToEarlierWords(int32_t first_of_chunk, int32_t first_of_sw, int32_t count);
  // Tag runs of the line's kinds (ftemp_wchar_kinds) into its tag positions.
  void BuildTagPositions(THitlinerEntryRec& rec);
  // A run of a line's kinds that becomes a tag position.
  struct TLineTagRun {
    int32_t position = 0;
    int32_t length = 0;
    int32_t number = 0;  // the tag's number; 0 a blanked tag kept
  };
  // The runs of kinds k[0..n) up to the first 0 (any thread).
  static void FindTagRuns(const uint16_t* k, int32_t n, std::vector<TLineTagRun>& runs);
  // The runs as the line's tag positions, with their colours.
  void AddTagPositions(const std::vector<TLineTagRun>& runs, THitlinerEntryRec& rec);
  // The tag context of a line; its tag number (0 when none).
  int32_t ComputeTagContext(THitlinerEntryRec& rec);
  // A text unit of kind k ended: the lines added since it began get its length.
  static void StoreUnitLengthInNewLines(int k, int32_t unit_number, int32_t unit_length);
  // The lines of unit `unit_number` of kind k that was open at an earlier
  // chunk's end get its length (nothing when that unit is not the open one).
  static void StoreOpenUnitLength(int k, int32_t unit_number, int32_t unit_length);
  // Notes the current chunk's edges (ChunkEdges).
  void NoteChunkEdges();

  // ---- re-read mode ----
  // The line to rebuild (not owned); with it set, a negative file argument
  // rebuilds it from the window read instead of searching.
  THitlinerEntryRec* fKnownHitlinerEntryPtr = nullptr;
  // Re-read mode: the hit's text as the line holds it (empty: not known);
  // the hit is looked for up to kHitDrift characters from its byte position.
  std::u16string KnownHitText;
  static constexpr int32_t kHitDrift = 16;
  // Re-read mode: the line is built with its sort and collocate positions,
  // as the search builds it.
  bool KnownLineWithPositions = false;
  // The bytes [first, second) of the text, in order, where a hit lies so
  // near a chunk's start (not the text's) or end (not the text's) that its
  // line may have been cut there: a line's width on either side of each
  // chunk edge, the two sides of one edge joined.
  const std::vector<std::pair<uint32_t, uint32_t>>& ChunkEdges() const { return chunk_edges_; }
  // Re-read mode, many lines of one window at once (in place of the line above).
  struct TKnownLine {
    THitlinerEntryRec* rec = nullptr;
    std::u16string hit_text;
  };
  std::vector<TKnownLine> KnownLines;

  // ---- fields ----
  bool Checking_avoid_hits_within_X_chars = false;
  bool DoingSWsOneAtATime = false;
  int32_t allowed_last_word_gap = -1;
  int32_t last_hit_word_num = -1000;
  int32_t fCurrent_filenum = 0;
  THitlinerShowIndividualProgress fHitlinerShowIndividualProgress;
  TSpanPositions context_spans;
  TSpanPositions colloc_spans;
  bool fRequiring_all_context_words = false;
  std::vector<std::pair<uint32_t, uint32_t>> chunk_edges_;
  bool fRequiringExactPosition = false;
  bool fCanUserFilter = false;
  bool fRandomising = false;
  bool fExclusionWordFound = false;
  bool fTagContextWordFound = false;
  bool fAContextWordFound = false;
  bool fEnoughContextWordsFound = false;
  bool fSkipPunctuation = false;
  bool fusing_Unicode = false;
  int32_t fRandomRange = 0;
  int32_t fCurrent_tag_context_sw_nearness = 0;
  int32_t fCurrent_tag_context_Ptrpos = 0;

 private:
  struct TContextFind {
    int32_t position;  // index in the window
    int32_t length;
  };
  // Builds the line of a hit into rec (text, midpoint; with sort positions
  // unless only the text is rebuilt).
  void BuildLine(const TSearchFound_Rec& found, THitlinerEntryRec& rec, int32_t spaces_in_sw, bool with_positions);
  // The line parameters of the chunk (all but the hit's own).
  void ChunkLineParams(TContextLineParams& p);
  // The span positions a line gets (context, exclusion and collocate spans).
  TSortPositionBounds LineSortPositionBounds() const;
  // Lines built ahead: a batch of the search word's next hits is built in
  // parts on the helper threads (text and sort positions), then taken in
  // turn by DoSearchFound; a hit whose line the plain path must build
  // (a marked kind, context checks) is left to BuildLine.
  struct TPreparedLines;
  struct TPreparedLine;
  // Starts building ahead for search word sw in this chunk, when it can.
  void BeginPreparedLines(int32_t sw);
  // Releases the lines not taken.
  void EndPreparedLines();
  // Moves the line built ahead for this hit into rec (text, midpoint and
  // sort positions, as BuildLine with positions gives them); false when
  // there is none.
  bool TakePreparedLine(const TSearchFound_Rec& found, THitlinerEntryRec& rec);
  // Keeps a prepared line built in `built` short: the units of `built` its
  // short part keeps, [part_from, part_from + part_units), and the line's
  // whole units and hash; false (nothing changed) when it cannot be shorter.
  bool CutPreparedLineShort(TPreparedLine& line, const char16_t* built, size_t& part_from, size_t& part_units) const;
  // The whole texts of the short lines of one part of a batch (their places
  // among the part's lines and in its buffer text, in hit order) in one
  // strip, while the list's strips are not spent.
  void StripPartLines(TPreparedLine* lines, const char16_t* text, const size_t* short_line, size_t shorts);
  // Builds the next batch, from the first hit at or after index: at once
  // (the current batch, the calling thread helping), or started on the
  // helpers alone (ahead: the batch after the current one).
  void PrepareLines(int32_t index, bool ahead);
  // The UTF-8 lengths of the chunk's blocks, made once a chunk (a text
  // decoded from UTF-8); BytePositionAt then only reads.
  void MakeUtf8BlockTable();
  uint32_t BytePositionAt(int32_t index) const;
  void RecordContextWordPositions(THitlinerEntryRec& rec, const TLineWindow& window);
  // The window of the current line between two sort positions, as UTF-16.
  std::u16string WindowText(const THitlinerEntryRec& rec, int32_t left, int32_t right, TLineWindow& window);
  void ReReadKnownLine();
  // The hit of a known line in this chunk (false: the chunk holds no text).
  bool KnownHit(const THitlinerEntryRec& rec, uint32_t byte_position, const std::u16string& hit_text,
                TSearchFound_Rec& f);
  // The known lines of a chunk, their texts built on the helpers.
  void ReReadKnownLinesInParts();
  // A built line into the record (an empty word when none was built), with
  // its midpoint and saved characters; its length and marks kept for the
  // steps after.
  void TakeBuiltLine(TContextLine& out, THitlinerEntryRec& rec);
  // Hits kept without lines (the list's hit_positions active): whether
  // this hit still needs its line built, the hit kept from the search alone,
  // and a hit (with its line, when built) added to the store.
  bool LineWantedForHit() const;
  bool KeepHitPosition(const TSearchFound_Rec& found);
  void AddHitPosition(int32_t filenum, int32_t sw, int32_t word_num, const THitlinerEntryRec* rec);
  std::u16string PlotContextOfLine(const THitlinerEntryRec& rec) const;
  // The reader's allowed-character passes on the chunk, in parts on threads.
  void HandleAllowablesInParts();
  // Re-marks the tag-file tags of characters [start, start + count) of the chunk.
  void RemarkTags(int64_t start, int32_t count);
  bool TextHasSectionOrMediaTags() const;
  static bool OnFound(void* ctx, void* sender, const TSearchFound_Rec& r);
  static void OnWordCount(void* ctx, void* sender, const TSearchStatsRec& w);
  static bool OnContext(void* ctx, void* sender, const TSearchFound_Rec& r);
  static bool OnExclusion(void* ctx, void* sender, const TSearchFound_Rec& r);
  static bool OnTagContext(void* ctx, void* sender, const TSearchFound_Rec& r);

  T_WholeHitlinerHolder* QSHolder;
  TSearchWordItems* fSearchWordItems;
  TContextWordItems* fContextWordItems;
  TExclusionWordItems* fExclusionWordItems;
  TTagContextWordItems* fTagContextWordItems;
  TSearchAndDoEngine* fSearchAndDoEngine;
  std::unique_ptr<TAdditionalSearchAndDoEngine> fContextEngine;
  std::unique_ptr<TAdditionalSearchAndDoEngine> fExclusionEngine;
  std::vector<TContextFind> fContextWordDetails;
  int32_t fCharactersToSaveonDisk = 0;
  // The kinds of the line being built (n + 2 elements, reused).
  std::vector<uint16_t> ftemp_wchar_kinds;
  std::vector<TSortInfoRec> fTempSortPositionsArray;
  std::u16string fCurrent_tag_Context;
  TChosenFileDetailsFullRec fThis_text_file;
  std::mt19937 random_;
  int32_t entries_wanted_ = 0;
  int32_t current_sw_ = 0;
  int32_t expected_context_position_ = 0;
  int32_t current_line_length_ = 0;  // characters of the line being built
  std::unique_ptr<TLineScanState> scan_state_;
  TSearchAndDoEngine* active_context_engine_ = nullptr;
  int64_t chunk_words_counted_ = 0;  // running words of the current chunk (DoWordCount)
  // UTF-8 lengths of the chunk: bytes before each block of 64 characters.
  std::vector<uint32_t> utf8_block_bytes_;
  const void* utf8_blocks_of_ = nullptr;
  // The blocks of the chunk's kinds with a tag, marker or kept-tag bit
  // (made at the chunk's first line).
  TMarkedBlocks marked_blocks_;
  // Threads that run the allowed-character passes on parts of the chunk
  // (made at the first chunk that needs them).
  std::unique_ptr<TPartHelpers> part_helpers_;
  // The strip of the whole texts of the short lines this text's plain path
  // keeps (the lines built ahead have one a part).
  TLineStripRef text_strip_;
  TStripTail text_strip_tail_;
  static constexpr size_t kTextStripSpillBytes = size_t{1} << 20;
  size_t parts_wanted_ = 1;  // parts of a chunk on the helpers and this thread
  std::unique_ptr<TPreparedLines> prepared_;
  bool line_unmarked_ = false;  // the line taken last has its tag positions (or none to find)
  bool positions_only_ = false;    // the hits go to the list's hit_positions
  bool lines_for_checks_ = false;  // a check reads each hit's line
  int32_t plot_context_length_ = 0;  // characters of a plot context (0: none shown)
  int32_t plot_contexts_most_ = 0;   // the most hits a plot shows contexts for
};

}  // namespace qs
