// The search engines: they find the items of a search-word list in a
// classified chunk of a text (chunk mode, for vedivarances) or in one line
// window they classify themselves (window mode, for context and exclusion
// words and for row selection).
//
// Chunk mode scans a chunk once for all items of a list (candidate positions
// come from an index of the items' first characters) and keeps every item's
// hits; SearchAndDo(item, i) then replays item i: the hit callback once per
// hit in text order, the process-wide unit-end hooks between hits, and the
// word-count callback at the end. The replay gives what a scan for item i
// alone would give.
//
// Text-unit figures (TSearchStatsRec, index 0 words, 1 sentences, 2
// paragraphs, 3 headings, 4 sections): a marker of level 2 or more ends a
// sentence, slots 17 and 21 a paragraph, 19 a heading, 21 a section. Only units
// with words count; unit numbers run on over the chunks of a text and restart
// with a chunk at byte 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchItems.h"
#include "search/SearchPattern.h"

namespace qs {

struct TSearchStatsRec {
  int32_t number[5] = {};
  int32_t position[5] = {};
  int32_t out_of[5] = {};
};
static_assert(sizeof(TSearchStatsRec) == 60);

struct TSearchFound_Rec {
  const void* text_start = nullptr;    // start of the searched text
  const void* buffer_start = nullptr;  // start of the buffer
  const void* hit = nullptr;           // the hit's first character
  float percent = 0;                   // place of the hit in the file (0 in window mode)
  int32_t index = 0;                   // the hit's index in characters
  int64_t chunk_byte_position = 0;     // file byte position of the chunk
  int32_t length = 0;                  // hit length in characters (gaps and tags counted)
  int32_t sw_number = 0;               // search-word number
  int32_t window_index = 0;            // window mode: the hit's index in the window
  TSearchStatsRec stats;
};

// Callbacks: a procedure and its context; the context comes first. Sender is
// the engine.
using TSearchFoundProc = bool (*)(void* context, void* sender, const TSearchFound_Rec& found);
using TWordCountProc = void (*)(void* context, void* sender, const TSearchStatsRec& word_count);
using TUnitEndProc = void (*)(void* context, int32_t unit_number, int32_t unit_length);
struct TSearchFoundEvent {
  TSearchFoundProc proc = nullptr;
  void* context = nullptr;
};
struct TWordCountEvent {
  TWordCountProc proc = nullptr;
  void* context = nullptr;
};
struct TUnitEndHook {
  TUnitEndProc proc = nullptr;
  void* context = nullptr;
};

// The process-wide unit-end hooks (installed by the vedivarance processor;
// they stay set until replaced). unit: 1 sentence, 2 paragraph, 3 heading, 4 section.
void SetUnitEndHook(int unit, TUnitEndHook hook);
TUnitEndHook UnitEndHook(int unit);
inline void SetHandleSentenceEndProc(TUnitEndHook h) { SetUnitEndHook(1, h); }
inline void SetHandleParagraphEndProc(TUnitEndHook h) { SetUnitEndHook(2, h); }
inline void SetHandleHeadingEndProc(TUnitEndHook h) { SetUnitEndHook(3, h); }
inline void SetHandleSectionEndProc(TUnitEndHook h) { SetUnitEndHook(4, h); }

// The process-wide lowest jump position (file bytes; 0 or less: none). Hits
// whose file byte position lies below it minus 1 are skipped.
int64_t LowestJumpPosition();
void SetLowestJumpPosition(int64_t position);

// Whether the scans may use 512-bit vectors where the processor has them (on
// by default); tests turn it off to run the 128-bit paths.
void AllowWideVectorsInSearch(bool allowed);

class TSearchAndDoEngine {
 public:
  // extra_word_characters: characters that count as word characters in a
  // window the engine classifies.
  TSearchAndDoEngine(bool unicode, bool whole_words, uint32_t lcid,
                     std::u16string_view extra_word_characters = {});
  virtual ~TSearchAndDoEngine();
  TSearchAndDoEngine(const TSearchAndDoEngine&) = delete;
  TSearchAndDoEngine& operator=(const TSearchAndDoEngine&) = delete;

  bool Unicode = true;                  // UTF-16 chunks; also tag mode in windows
  int32_t CurrentSearchWordNumber = 0;  // the item searched last

  void SetContext_exact_gap_required(int32_t gap) { context_exact_gap_required_ = gap; }
  int32_t Context_exact_gap_required() const { return context_exact_gap_required_; }

  // ---- chunk mode ----
  // The reader's counters of text markers found (slots 14..21); kept for the caller.
  void SetArrayOfTagsFound(const int32_t* counters) { tags_found_ = counters; }
  const int32_t* ArrayOfTagsFound() const { return tags_found_; }
  // text: the chunk (UTF-16 when Unicode, else 8-bit in the locale's code
  // page); kinds: one per character up to kinds_end; valid_characters: the
  // characters to search. False for a null text or kinds.
  bool PrepareForVedivarancing(const std::u16string& file_name, const void* text, const uint16_t* kinds,
                               const uint16_t* kinds_end, int64_t file_size, int64_t valid_characters,
                               int64_t chunk_byte_position, bool skip_punctuation, TSearchFoundEvent on_found,
                               TWordCountEvent on_word_count);
  void ClearChunkTextStats();
  // Calls the hit callback for each occurrence of the item (index i of its
  // list) in text order; True when a callback counted a hit.
  bool SearchAndDo(const TSearch_word_format_rec* item, int32_t i);
  // Called from a callback: the current search reports no more hits.
  void FoundEnough() { found_enough_ = true; }
  // A hit of chunk mode: its first character and its length.
  struct THit {
    int32_t start, length;
  };
  // Chunk mode: the hits of the item (index i of its list) that SearchAndDo
  // replays, in text order, before jumps and limits are applied; null for
  // an item without a pattern or in window mode.
  const std::vector<THit>* ChunkHits(const TSearch_word_format_rec* item, int32_t i);

  // Chunk mode: a caller with threads to spare may have the search words
  // looked for in up to `parts` parts of the chunk, which run(n, part)
  // runs (part(j) for each j below n, all done when it returns). The hits
  // are those of one pass over the whole. parts 1 (or no run): one pass.
  using TPartRunner = std::function<void(size_t n, const std::function<void(size_t)>& part)>;
  void SetPartRunner(size_t parts, TPartRunner run) {
    scan_parts_ = parts;
    part_runner_ = std::move(run);
  }

  // ---- window mode ----
  // The window text (length -1: up to its terminator); the engine keeps a
  // classified copy. start: the first character searched. sw_number: the
  // number finds carry (-1: the item's own index).
  void PrepareFirst(const char16_t* text, int32_t length, int32_t start, int32_t reserved,
                    TSearchFoundEvent on_found, int32_t sw_number);
  // Characters the reader allows inside words; they become word characters
  // of the window.
  void HandleAllowables(std::u16string_view allowed);

  const std::u16string& FileName() const { return file_name_; }
  uint32_t LCID() const { return lcid_; }

 private:
  struct TUnitEvent {
    int64_t pos;
    int32_t unit, number, words;
    int64_t chunk_words;  // words of the chunk before the event
  };
  struct TUnitState {
    int32_t number[5] = {0, 1, 1, 1, 1};
    int64_t start_words[5] = {};  // chunk word index where the open unit began (negative: carried over)
  };
  struct TIndex;

  void ClassifyWindow();
  // Word starts per block; with_units: also the unit ends (chunk mode).
  void CountWords(bool with_units);
  int64_t WordsBefore(int64_t pos) const;
  void ScanAllItems(const TBaseSearchItems* list, const TSearch_word_format_rec* single);
  const std::vector<THit>* HitsFor(const TSearch_word_format_rec* item, int32_t i);
  TMatchText MatchText(bool whole_words) const;

  bool whole_words_;
  [[maybe_unused]] uint32_t lcid_;
  const char16_t* fold_;
  std::u16string extra_word_chars_;
  int32_t context_exact_gap_required_ = 0;
  const int32_t* tags_found_ = nullptr;
  bool found_enough_ = false;

  // the chunk (or window)
  bool window_mode_ = false;
  std::u16string file_name_;
  const void* text_ = nullptr;
  const uint16_t* kinds_ = nullptr;
  int64_t count_ = 0;
  int64_t file_size_ = 0;
  int64_t chunk_byte_position_ = 0;
  bool skip_punctuation_ = false;
  TSearchFoundEvent on_found_;
  TWordCountEvent on_word_count_;
  uint64_t chunk_serial_ = 0;
  char16_t byte_map_[256] = {};

  // window copy
  std::u16string window_;
  std::vector<uint16_t> window_kinds_;
  int32_t window_start_ = 0;
  int32_t window_sw_number_ = -1;

  // chunk structure
  std::vector<int64_t> block_words_;    // words before each 64-character block
  std::vector<uint64_t> block_starts_;  // the block's word starts, one bit each
  std::vector<TUnitEvent> events_;
  int64_t chunk_words_ = 0;
  TUnitState start_state_, end_state_;
  bool have_end_state_ = false;
  std::vector<int32_t> text_hits_;  // per item: hits counted in this text

  // one-pass results
  const TBaseSearchItems* scanned_list_ = nullptr;
  uint64_t scanned_generation_ = 0;
  uint64_t scanned_chunk_ = 0;
  std::vector<std::vector<THit>> hits_;
  std::unique_ptr<TIndex> index_;
  TMatchScratch scratch_;
  size_t scan_parts_ = 1;
  TPartRunner part_runner_;
};

class TAdditionalSearchAndDoEngine : public TSearchAndDoEngine {
 public:
  using TSearchAndDoEngine::TSearchAndDoEngine;
};

}  // namespace qs
