// The vedivarance search in a text: see HitlinerBufferProcessor.h.
#include "vedivarance/HitlinerBufferProcessor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "engine/ParallelLoop.h"
#include "engine/Progress.h"
#include "platform/cpu_features.h"
#include "platform/encodings.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "platform/user_filter_library.h"
#include "reader/TextPlaces.h"
#include "results/PartHelpers.h"
#include "setstore7.h"
#include "texts/ChosenTextsRecords.h"
#include "vedivarance/HitlinerFilenames.h"
#include "vedivarance/LineMemory.h"
#include "vedivarance/LineText.h"
#include "vedivarance/LineWordLength.h"
#include "vedivarance/TagPositions.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

constexpr char16_t kSearchCopyProblem[] = u"Problem copying a line of the vedivarance";
constexpr int32_t kUtf8Block = 64;
// A chunk's classification and allowed-character passes are split into
// this many parts at most.
constexpr int32_t kMostAllowablesParts = 4;

uint32_t g_sampling_seed = 0;

bool Logging() { return rt::RuntimeLog().Keeping(); }
void Log(const std::u16string& text) { rt::AddToLogFile(text); }

std::u16string Num(int64_t n) { return rt::Utf8ToUtf16(std::to_string(n)); }

// UTF-8 length of kUtf8Block units, as Utf8UnitBytes counts them.
uint32_t Utf8BlockBytes(const char16_t* t) {
#if defined(__SSE2__)
  const __m128i m_ff80 = _mm_set1_epi16(static_cast<short>(0xFF80)), m_f800 = _mm_set1_epi16(static_cast<short>(0xF800)),
                d800 = _mm_set1_epi16(static_cast<short>(0xD800)), fffd = _mm_set1_epi16(static_cast<short>(0xFFFD)),
                zero = _mm_setzero_si128(), ones = _mm_set1_epi16(-1);
  // Each lane counts the units' bytes beyond the first (masks are -1).
  __m128i extra = zero;
  for (int32_t i = 0; i < kUtf8Block; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, m_ff80), zero);
    const __m128i high = _mm_and_si128(v, m_f800);
    const __m128i replacement = _mm_cmpeq_epi16(v, fffd);  // one byte: the reader's mark of a damaged byte
    const __m128i two_at_most =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(high, zero), _mm_cmpeq_epi16(high, d800)), replacement);
    extra = _mm_sub_epi16(extra, _mm_andnot_si128(replacement, _mm_xor_si128(ascii, ones)));
    extra = _mm_sub_epi16(extra, _mm_xor_si128(two_at_most, ones));
  }
  alignas(16) uint16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), extra);
  uint32_t bytes = kUtf8Block;
  for (uint16_t l : lanes) bytes += l;
  return bytes;
#else
  uint32_t bytes = 0;
  for (int32_t i = 0; i < kUtf8Block; ++i) bytes += Utf8UnitBytes(t[i]);
  return bytes;
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QS_UTF8_COUNT_AVX512 1
// The UTF-8 bytes beyond one each of the units in `lanes` of v: one more
// for each unit from 0x80 on but U+FFFD, and one more again for those from
// 0x800 on that are not surrogate halves (as Utf8UnitBytes counts them).
__attribute__((target("avx512f,avx512bw,popcnt"))) inline uint32_t Utf8ExtraBytes32(__m512i v, __mmask32 lanes) {
  const __mmask32 wide = _mm512_mask_cmpge_epu16_mask(lanes, v, _mm512_set1_epi16(0x80)) &
                         static_cast<__mmask32>(~_mm512_cmpeq_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(0xFFFD))));
  const __mmask32 surrogate = _mm512_cmpge_epu16_mask(v, _mm512_set1_epi16(static_cast<short>(0xD800))) &
                              _mm512_cmple_epu16_mask(v, _mm512_set1_epi16(static_cast<short>(0xDFFF)));
  const __mmask32 three =
      _mm512_mask_cmpge_epu16_mask(wide, v, _mm512_set1_epi16(0x800)) & static_cast<__mmask32>(~surrogate);
  return static_cast<uint32_t>(__builtin_popcount(wide) + __builtin_popcount(three));
}

// UTF-8 length of n units (any n), 32 at a time.
__attribute__((target("avx512f,avx512bw,popcnt"))) uint32_t Utf8Bytes512(const char16_t* t, int32_t n) {
  uint32_t bytes = n > 0 ? static_cast<uint32_t>(n) : 0;
  for (int32_t i = 0; i < n; i += 32) {
    const __mmask32 lanes = n - i >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << (n - i)) - 1);
    bytes += Utf8ExtraBytes32(_mm512_maskz_loadu_epi16(lanes, t + i), lanes);
  }
  return bytes;
}

// Fills table[b] with the UTF-8 bytes of blocks [b0, b) for each block b
// in [b0, b1) (blocks of kUtf8Block units), as Utf8Bytes512 counts; returns
// the bytes of blocks [b0, b1).
__attribute__((target("avx512f,avx512bw,popcnt"))) uint32_t Utf8BlockTable512(const char16_t* t, int32_t b0,
                                                                             int32_t b1, uint32_t* table) {
  static_assert(kUtf8Block % 32 == 0);
  uint32_t bytes = 0;
  for (int32_t b = b0; b < b1; ++b) {
    table[b] = bytes;
    uint32_t extra = 0;
    for (int32_t i = b * kUtf8Block; i < (b + 1) * kUtf8Block; i += 32) {
      extra += Utf8ExtraBytes32(_mm512_loadu_si512(t + i), ~__mmask32{0});
    }
    bytes += kUtf8Block + extra;
  }
  return bytes;
}
#endif

}  // namespace

THitlinerUnitState& HitlinerUnitState() {
  static THitlinerUnitState state;
  return state;
}

void SetHitlinerSamplingSeed(uint32_t seed) { g_sampling_seed = seed; }

// ---- construction ----------------------------------------------------------------------------

THitlinerBufferProcessor::THitlinerBufferProcessor(
    T_WholeHitlinerHolder* aQSHolder, bool aIsFirstFile, THitlinerShowIndividualProgress aHitlinerShowIndividualProgress,
    TSearchWordItems* Asearchworditems, TContextWordItems* aContextWordItems, TExclusionWordItems* aExclusionWordItems,
    TTagContextWordItems* aTagContextWordItems, TSearchAndDoEngine* aSearchAndDoEngine, TTextoriumList AlistType,
    bool aRequiringPrecomposedCharacters, bool ADoingSWsOneAtATime, const TChosenFileDetailsFullRec& d,
    TTextTagHandler* aTextTagHandler)
    : TBufferProcessor(
          aQSHolder, aIsFirstFile, GetMaySaveQSBufferFile() != 0, aRequiringPrecomposedCharacters, AlistType, d,
          aTextTagHandler, [this](bool u) { UnicodeChangeTo(u); },
          [aQSHolder](const TFileHandledRec& info, bool first) {
            if (aQSHolder) aQSHolder->UpdateAllFileHandledInfo(info, first);
          }),
      QSHolder(aQSHolder),
      fSearchWordItems(Asearchworditems),
      fContextWordItems(aContextWordItems),
      fExclusionWordItems(aExclusionWordItems),
      fTagContextWordItems(aTagContextWordItems),
      fSearchAndDoEngine(aSearchAndDoEngine),
      scan_state_(std::make_unique<TLineScanState>()) {
  last_hit_word_num = -1000;
  DoingSWsOneAtATime = ADoingSWsOneAtATime;
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  allowed_last_word_gap = shared.AvoidHitsWithin;
  Checking_avoid_hits_within_X_chars = allowed_last_word_gap >= 0;
  fThis_text_file = d;
  if (aHitlinerShowIndividualProgress) fHitlinerShowIndividualProgress = std::move(aHitlinerShowIndividualProgress);

  THitlinerUnitState& st = HitlinerUnitState();
  st.list = &QSHolder->VedivaranceList();
  st.line_added.fill(false);
  st.counts.fill(st.list->Count());
  st.open_from.fill(-1);
  st.tag_handler = aTextTagHandler;
  st.tag_file_tag_met = false;
  SetHandleSentenceEndProc({[](void*, int32_t n, int32_t len) { StoreUnitLengthInNewLines(1, n, len); }, nullptr});
  SetHandleParagraphEndProc({[](void*, int32_t n, int32_t len) { StoreUnitLengthInNewLines(2, n, len); }, nullptr});
  SetHandleHeadingEndProc({[](void*, int32_t n, int32_t len) { StoreUnitLengthInNewLines(3, n, len); }, nullptr});
  SetHandleSectionEndProc({[](void*, int32_t n, int32_t len) { StoreUnitLengthInNewLines(4, n, len); }, nullptr});

  fRandomising = GetRandomising() != 0;
  random_.seed(g_sampling_seed != 0
                   ? g_sampling_seed
                   : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  fRandomRange = static_cast<uint16_t>(GetRandomRange());
  fTempSortPositionsArray.assign(102, TSortInfoRec{});
  // With threads to spare, the reader's allowed-character passes run in
  // the chunk step, a part of the chunk on each thread.
  parts_wanted_ = static_cast<size_t>(std::clamp(CorpusThreads(), 1, kMostAllowablesParts));
  DeferAllowables = parts_wanted_ > 1;
  // So do the decoding and classification of a text read whole.
  PrepareInParts = parts_wanted_ > 1;

  // The user filter is bound once per run, by the holder.
  fCanUserFilter = QSHolder->UserFilterBound();

  const settings::TConcSettingsRec32& cs = QSHolder->fSettings;
  SetCharactersToSaveOnDisk(cs.CharactersToSaveOnDisk);
  entries_wanted_ = cs.EntriesWantedPerSW;
  context_spans = CollocSpan(cs.ContextHorizons[0], cs.ContextHorizons[1]);
  colloc_spans = CollocSpan(cs.CollocHorizons[0], cs.CollocHorizons[1]);
  const uint32_t lcid = static_cast<uint32_t>(QSHolder->TextSettings().lang.lcid);
  if (cs.WithContext) {
    fContextEngine = std::make_unique<TAdditionalSearchAndDoEngine>(false, true, lcid);
    fContextEngine->SetContext_exact_gap_required(cs.ContextExactGap);
  }
  if (cs.WithExclusion) fExclusionEngine = std::make_unique<TAdditionalSearchAndDoEngine>(false, true, lcid);
  if (fSearchAndDoEngine) UnicodeChangeTo(fusing_Unicode);

  // Hits kept without lines: a line is still built where a check reads it
  // (user filter, context or exclusion words, re-marked tags) or while the
  // hits are few enough for the plot to show their contexts.
  positions_only_ = QSHolder->VedivaranceList().hit_positions.active;
  lines_for_checks_ = fCanUserFilter || cs.WithContext || cs.WithExclusion || (fTagHandler && GetTagsWanted() > 0);
  const settings::TGeneralPlotSettings& ps = QSHolder->plot_settings;
  plot_context_length_ = ps.include_plot_contexts != 0 ? ps.plot_context_length : 0;
  plot_contexts_most_ = ps.max_plot_contexts;
}

THitlinerBufferProcessor::~THitlinerBufferProcessor() {
  // Lines still being built ahead are waited for before they go.
  try {
    EndPreparedLines();
    // The text's strip is whole: to the scratch file, or it keeps only the
    // memory it fills.
    if (text_strip_ &&
        !SpillLineStrip(*text_strip_, QSHolder->Unicode() ? 2 : 1, QSHolder->VedivaranceList().StripFile()))
      text_strip_->bytes.shrink_to_fit();
  } catch (...) {
  }
  fContextWordDetails.clear();
  fContextEngine.reset();
  fExclusionEngine.reset();
  ftemp_wchar_kinds.clear();
  fTempSortPositionsArray.clear();
  HitlinerUnitState().list = nullptr;
}

// ---- slots -----------------------------------------------------------------------------------

bool THitlinerBufferProcessor::SetupTheBuffer() {
  const bool result = TBufferProcessor::SetupTheBuffer();
  if (fSearchAndDoEngine) fSearchAndDoEngine->ClearChunkTextStats();
  if (fContextEngine) fContextEngine->ClearChunkTextStats();
  if (fExclusionEngine) fExclusionEngine->ClearChunkTextStats();
  if (fSearchWordItems) fSearchWordItems->ClearHits();
  Retaining_Section_Starts = TextHasSectionOrMediaTags();
  const settings::TTextsett_rec32& ts = QSHolder->TextSettings();
  Marking_IgnoreTags = ts.ignore_tags.start_symbol[0] != 0 && ts.ignore_tags.end_symbol[0] != 0;
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  fSkipPunctuation = shared.SkipPunctuation != 0;
  Removing_IgnoreTags = false;
  Retaining_TagFileTags = false;
  Removing_Punctuation = false;
  return result;
}

void THitlinerBufferProcessor::HandleTextStatsAtEndOfBuffer(int32_t chunk_number, int32_t chunk_count) {
  if (Logging())
    Log(u"End of buffer " + Num(chunk_number) + u" of " + Num(chunk_count) + u": hits so far = " +
        Num(QSHolder->VedivaranceList().Count()));
}

void THitlinerBufferProcessor::RunParts(size_t n, const std::function<void(size_t)>& part) {
  if (parts_wanted_ < 2 || n < 2) {
    TBufferProcessor::RunParts(n, part);
    return;
  }
  if (!part_helpers_) part_helpers_ = std::make_unique<TPartHelpers>(parts_wanted_ - 1);
  part_helpers_->Run(n, part);
}

void THitlinerBufferProcessor::HandleAllowablesInParts() {
  const size_t count = static_cast<size_t>(std::max(ValidBufferCharacters(), 0));
  uint16_t* kinds = Wchar_Kinds();
  if (!kinds || count == 0 || !StartOfText) return;
  const TWordCharacterSettings s = WordCharacterSettings();
  const bool wide = ChunkIsUnicode();
  const std::vector<size_t> cuts = WordCharacterCuts(wide, StartOfText, kinds, count, s, parts_wanted_);
  const char* const text = static_cast<const char*>(StartOfText);
  const size_t unit = wide ? 2 : 1;
  const size_t n_parts = cuts.size() - 1;
  RunParts(n_parts, [&](size_t j) {
    const size_t end = j + 1 < n_parts ? cuts[j + 1] + 1 : count;
    HandleAllowablesIn(wide, text + cuts[j] * unit, kinds + cuts[j], end - cuts[j], s);
  });
}

void THitlinerBufferProcessor::NoteChunkEdges() {
  const int32_t valid = ValidBufferCharacters();
  if (valid <= 0) return;
  // A line takes up to its whole width of characters on one side of its hit.
  const int32_t reach = std::min(std::max(fCharactersToSaveonDisk, 0) + 2, valid);
  // An edge that meets the one before (the end side of the chunk before,
  // or this chunk's start side) is joined to it.
  const auto note = [this](uint32_t from, uint32_t to) {
    if (!chunk_edges_.empty() && chunk_edges_.back().second >= from)
      chunk_edges_.back().second = std::max(chunk_edges_.back().second, to);
    else
      chunk_edges_.emplace_back(from, to);
  };
  if (ChunkStartByte() > 0) note(static_cast<uint32_t>(ChunkStartByte()), BytePositionOfIndex(reach));
  if (!FinalChunk()) note(BytePositionOfIndex(valid - reach), static_cast<uint32_t>(LastChunkEndedAt()));
}

bool THitlinerBufferProcessor::ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) {
  if (AllowablesDeferred()) HandleAllowablesInParts();
  if (rt::StopState() >= 2) {
    if (Logging()) Log(u"**** stop requested = " + Num(rt::StopState()));
    return true;
  }
  utf8_blocks_of_ = nullptr;
  marked_blocks_.Reset(nullptr, 0);
  if (filenum < 0 && (fKnownHitlinerEntryPtr || !KnownLines.empty())) {
    ReReadKnownLine();
    return true;
  }
  if (!fSearchAndDoEngine || !fSearchWordItems) return false;
  NoteChunkEdges();
  TVedivaranceList& list = QSHolder->VedivaranceList();
  fCurrent_filenum = QSHolder->TextFilesWithSearchWord().Count();
  // The lines are in the holder's encoding (the switch to UTF-16 converted any 8-bit ones).
  list.SetTextFormat(QSHolder->Unicode());
  fSearchAndDoEngine->Unicode = ChunkIsUnicode();
  fSearchAndDoEngine->SetArrayOfTagsFound(BufferDetails.Arr_OfTextMarkersFound.data());
  const int32_t valid = ValidBufferCharacters();
  if (!fSearchAndDoEngine->PrepareForVedivarancing(FullFilename(), StartOfText, Wchar_Kinds(), Wchar_Kinds() + valid,
                                                   FileHandledInfo.FileSize, valid, ChunkStartByte(),
                                                   fSkipPunctuation, {&OnFound, this}, {&OnWordCount, this}))
    return true;
  chunk_words_counted_ = -1;
  // The engine looks for the search words in parts of the chunk on the
  // helpers, through this processor for the chunk's search only.
  struct TRunnerScope {
    TSearchAndDoEngine* engine;
    ~TRunnerScope() { engine->SetPartRunner(1, nullptr); }
  } runner_scope{fSearchAndDoEngine};
  if (parts_wanted_ > 1)
    fSearchAndDoEngine->SetPartRunner(parts_wanted_,
                                      [this](size_t n, const std::function<void(size_t)>& part) { RunParts(n, part); });
  const int32_t rows_at_chunk_start = list.LinesFound();
  const int32_t n_sw = fSearchWordItems->Count();
  if (static_cast<int32_t>(list.sws_found_counter.size()) < n_sw) list.sws_found_counter.resize(n_sw, 0);
  const int32_t selector = fSearchWordItems->Options().selector;
  for (int32_t p = 0; p < n_sw; ++p) {
    if (rt::StopState() != 0) continue;
    if (selector >= 0 && selector != p) continue;
    fSearchAndDoEngine->CurrentSearchWordNumber = p;
    rt::MaybeYield();
    if (list.sws_found_counter[static_cast<size_t>(p)] < entries_wanted_) {
      const int32_t rows_before = list.LinesFound();
      last_hit_word_num = -1000;
      current_sw_ = p;
      fSearchAndDoEngine->ClearChunkTextStats();
      BeginPreparedLines(p);
      fSearchAndDoEngine->SearchAndDo(fSearchWordItems->GetPtr(p), p);
      EndPreparedLines();
      if (Checking_avoid_hits_within_X_chars && p > 0)
        RemoveHitsTooCloseToEarlierWords(rows_at_chunk_start, rows_before, list.LinesFound());
    }
    if (n_sw > 10)
      LibraryProgress().ProgressShortMessageOutOf(fSearchWordItems->TypedInWord(p), p, n_sw);
  }
  // The running words of the text grow by the chunk's.
  if (chunk_words_counted_ > 0) GlobalOneTextStats().number[0] += static_cast<int32_t>(chunk_words_counted_);
  return true;
}

// ---- byte positions --------------------------------------------------------------------------

uint32_t THitlinerBufferProcessor::BytePositionOfIndex(int32_t index) {
  MakeUtf8BlockTable();
  return BytePositionAt(index);
}

void THitlinerBufferProcessor::MakeUtf8BlockTable() {
  if (FileHandledInfo.IsUnicode || !ChunkIsUnicode() || !FileHandledInfo.ConvertedFromUTF8) return;
  if (utf8_blocks_of_ == StartOfText) return;
  // Bytes before each block of the chunk, made once per chunk.
  const char16_t* t = TextW();
  const int32_t valid = ValidBufferCharacters();
#if defined(QS_UTF8_COUNT_AVX512)
  const bool wide_vectors = rt::HasWideVectors();
#else
  constexpr bool wide_vectors = false;
#endif
  const int32_t whole = std::max(valid, 0) / kUtf8Block;
  utf8_block_bytes_.assign(static_cast<size_t>(whole) + 1, 0);
  uint32_t* const table = utf8_block_bytes_.data();
  // Blocks [b0, b1): each entry the bytes from b0 on; their bytes returned.
  const auto run = [t, table, wide_vectors](int32_t b0, int32_t b1) -> uint32_t {
#if defined(QS_UTF8_COUNT_AVX512)
    if (wide_vectors) return Utf8BlockTable512(t, b0, b1, table);
#endif
    uint32_t bytes = 0;
    for (int32_t b = b0; b < b1; ++b) {
      table[b] = bytes;
      bytes += Utf8BlockBytes(t + static_cast<ptrdiff_t>(b) * kUtf8Block);
    }
    return bytes;
  };
  // A large chunk is counted in parts on the helpers, each part's entries
  // then moved up by the bytes of the parts before it.
  constexpr int32_t kLeastBlocksAPart = 4096;
  const size_t parts = std::min(parts_wanted_, static_cast<size_t>(whole / kLeastBlocksAPart) + 1);
  std::vector<uint32_t> part_bytes(parts, 0);
  const auto cut = [&](size_t j) {
    return static_cast<int32_t>(static_cast<int64_t>(whole) * static_cast<int64_t>(j) / static_cast<int64_t>(parts));
  };
  RunParts(parts, [&](size_t j) { part_bytes[j] = run(cut(j), cut(j + 1)); });
  uint32_t before = 0;
  for (size_t j = 0; j < parts; ++j) {
    if (before != 0)
      for (int32_t b = cut(j); b < cut(j + 1); ++b) table[b] += before;
    before += part_bytes[j];
  }
  table[whole] = before;
  utf8_blocks_of_ = StartOfText;
}

uint32_t THitlinerBufferProcessor::BytePositionAt(int32_t index) const {
  int64_t pos = ChunkStartByte();
  const bool first_chunk = ChunkStartByte() == 0;
  if (index < 0) index = 0;
  if (FileHandledInfo.IsUnicode) {
    if (first_chunk) pos += FileSignatureBytes;
    pos += int64_t{index} * 2;
  } else if (ChunkDecodedAsUtf8()) {
    if (first_chunk && FileHandledInfo.HasUTF8Signature) pos += 3;
    const char16_t* t = TextW();
    const int32_t valid = ValidBufferCharacters();
    if (index > valid) index = std::max(valid, 0);
    const int32_t block = index / kUtf8Block;
    uint32_t bytes = utf8_block_bytes_[static_cast<size_t>(block)];
    const int32_t block_start = block * kUtf8Block;
#if defined(QS_UTF8_COUNT_AVX512)
    if (rt::HasWideVectors()) {
      bytes += Utf8Bytes512(t + block_start, index - block_start);
    } else
#endif
    {
      for (int32_t i = block_start; i < index; ++i) bytes += Utf8UnitBytes(t[i]);
    }
    pos += bytes;
  } else {
    pos += index;  // one byte a character
  }
  pos += ChunkPlaceShifts().At(index);  // entities and units of other lengths before it
  return static_cast<uint32_t>(std::clamp<int64_t>(pos, 0, UINT32_MAX));
}

// ---- one hit ---------------------------------------------------------------------------------

bool THitlinerBufferProcessor::OnFound(void* ctx, void*, const TSearchFound_Rec& r) {
  return static_cast<THitlinerBufferProcessor*>(ctx)->DoSearchFound(r);
}
void THitlinerBufferProcessor::OnWordCount(void* ctx, void*, const TSearchStatsRec& w) {
  static_cast<THitlinerBufferProcessor*>(ctx)->DoWordCount(w);
}
bool THitlinerBufferProcessor::OnContext(void* ctx, void*, const TSearchFound_Rec& r) {
  return static_cast<THitlinerBufferProcessor*>(ctx)->DoContextWordFound(r);
}
bool THitlinerBufferProcessor::OnExclusion(void* ctx, void*, const TSearchFound_Rec& r) {
  return static_cast<THitlinerBufferProcessor*>(ctx)->DoExclusionWordFound(r);
}
bool THitlinerBufferProcessor::OnTagContext(void* ctx, void*, const TSearchFound_Rec& r) {
  return static_cast<THitlinerBufferProcessor*>(ctx)->DoTagContextWordFound(r);
}

bool THitlinerBufferProcessor::DoSearchFound(const TSearchFound_Rec& SearchFound) {
  TVedivaranceList& list = QSHolder->VedivaranceList();
  if (list.VedivaranceLimitReached(entries_wanted_)) return false;
  if (fRandomising && fRandomRange > 1 &&
      std::uniform_int_distribution<int32_t>(0, fRandomRange - 1)(random_) != 0)
    return false;
  if (positions_only_ && !LineWantedForHit()) return KeepHitPosition(SearchFound);
  const int32_t sw = SearchFound.sw_number;
  // A dropped candidate releases everything the record owns when it goes.
  THitlinerEntryRec rec;
  try {
    rec.base.extras = SearchFound.stats;
    rec.base.ExtraHitlinerEntryDatNum = kExtraHitlinerEntryDatNum;
    rec.base.byte_size_of_file = FileHandledInfo.FileSize;
    const TSearch_word_format_rec* fmt = fSearchWordItems->GetPtr(sw);
    rec.base.sw_contains_a_tag = fmt ? fmt->contains_paired_tags : 0;
    // The line and its byte position built ahead, or built here.
    const bool built_ahead = TakePreparedLine(SearchFound, rec);
    if (!built_ahead) rec.base.byte_position = BytePositionOfIndex(SearchFound.index);
    // The position in the file's own bytes: the engine's figure counts the buffer's
    // characters, two bytes each once an 8-bit text was widened, against the file's size.
    rec.base.percent_of_file =
        FileHandledInfo.FileSize > 0
            ? static_cast<float>(100.0 * static_cast<double>(rec.base.byte_position) /
                                 static_cast<double>(FileHandledInfo.FileSize))
            : SearchFound.percent;
    rec.base.has_percent = 1;
    rec.base.word_num = GlobalOneTextStats().number[0] + SearchFound.stats.number[0] + 1;
    rec.base.filename_num_original = fCurrent_filenum;
    rec.base.hit_characters = SearchFound.length;
    if (!built_ahead) BuildLine(SearchFound, rec, fSearchWordItems->GetSpacesInSW(sw), true);
    if (!PassesContextAndExclusion(rec, sw)) return false;
    // A line without a tag, marker or kept-tag kind has no tag runs.
    if (!line_unmarked_) BuildTagPositions(rec);
    ComputeTagContext(rec);
  } catch (const std::exception&) {
    throw std::runtime_error(rt::Utf16ToUtf8(kSearchCopyProblem));
  }
  if (Checking_avoid_hits_within_X_chars && last_hit_word_num >= 0 &&
      rec.base.word_num - last_hit_word_num <= allowed_last_word_gap)
    return false;
  if (fCanUserFilter) {
    const int32_t keep = rt::CallUserLineFilter(
        rec.conc_line.get(), rec.base.midpoint, rec.base.hit_characters, rec.base.byte_position,
        static_cast<uint32_t>(QSHolder->TextSettings().lang.lcid), QSHolder->Unicode(), FullFilename().c_str());
    if (keep == 0) return false;
  }
  return AcceptCandidateLine(rec, sw);
}

void THitlinerBufferProcessor::BuildLine(const TSearchFound_Rec& found, THitlinerEntryRec& rec, int32_t spaces_in_sw,
                                         bool with_positions) {
  TContextLineParams p;
  ChunkLineParams(p);
  p.hit_index = found.index;
  p.hit_length = found.length;
  p.spaces_in_search_word = spaces_in_sw;
  TContextLine out;
  if (!p.kinds || !BuildContextLine(p, ftemp_wchar_kinds, out)) {
    out = TContextLine{};
    ftemp_wchar_kinds.assign(2, 0);
  }
  TakeBuiltLine(out, rec);
  if (!with_positions) return;
  const TSortPositionBounds b = LineSortPositionBounds();
  ComputeSortPositions(ftemp_wchar_kinds.data(), out.midpoint, out.blanks, out.length, found.length, b.lo, b.hi,
                       rec.base.sw_contains_a_tag != 0, fTempSortPositionsArray.data(), *scan_state_);
  StoreSortPositions(fTempSortPositionsArray.data(), b.lo, b.hi, rec);
}

void THitlinerBufferProcessor::TakeBuiltLine(TContextLine& out, THitlinerEntryRec& rec) {
  rec.conc_line = std::move(out.line);
  if (!rec.conc_line) rec.conc_line.reset(QSHolder->NewWordFromString(u""));
  rec.base.midpoint = out.midpoint;
  current_line_length_ = out.length;
  line_unmarked_ = out.unmarked;
  rec.base.conc_line_chars = std::min(out.length, fCharactersToSaveonDisk);
}

void THitlinerBufferProcessor::ChunkLineParams(TContextLineParams& p) {
  p.text = StartOfText;
  p.kinds = Wchar_Kinds();
  p.kinds_count = int64_t{ValidBufferCharacters()} + 2;
  p.wide = ChunkIsUnicode();
  p.characters_to_save = fCharactersToSaveonDisk;
  p.heap_words = QSHolder->VedivaranceList().WholeLineBytesLeft() <= 0;
  const settings::TTextsett_rec32& ts = QSHolder->TextSettings();
  p.ignore_tags = ts.ignore_tags.start_symbol[0] != 0 && ts.ignore_tags.end_symbol[0] != 0;
  if (fTagHandler && GetTagsWanted() > 0) {
    p.remark_tags = [this](int64_t start, int32_t count) { RemarkTags(start, count); };
  } else if (p.kinds) {
    // The chunk's kinds stay as they are through its search: where they
    // carry tags and markers is found once for all its lines.
    if (marked_blocks_.Kinds() != p.kinds) {
      const int64_t n = p.kinds_count;
      marked_blocks_.Reset(p.kinds, n);
      // A large chunk is looked through in parts on the helpers, each part
      // whole words of the blocks' bits.
      const size_t parts = std::min(parts_wanted_, static_cast<size_t>(n >> 18) + 1);
      if (parts < 2) {
        marked_blocks_.Mark(0, n);
      } else {
        const auto cut = [&](size_t j) {
          if (j >= parts) return n;
          const int64_t at = n * static_cast<int64_t>(j) / static_cast<int64_t>(parts);
          return at - at % TMarkedBlocks::kPartKinds;
        };
        RunParts(parts, [&](size_t j) { marked_blocks_.Mark(cut(j), cut(j + 1)); });
      }
    }
    p.marked_blocks = &marked_blocks_;
  }
}

// ---- lines built ahead -----------------------------------------------------------------------

namespace {
// Hits whose lines one batch builds at most, the bytes of their texts at
// most, and hits one part of it takes.
constexpr size_t kLinesAhead = 1024;
constexpr size_t kAheadTextBytes = size_t{2} << 20;
constexpr size_t kLinesAPart = 64;
// Fewer hits than this in a chunk are left to the plain path.
constexpr size_t kLeastHitsAhead = 16;
}  // namespace

struct THitlinerBufferProcessor::TPreparedLine {
  int32_t index = 0;   // the hit's first character in the chunk
  int32_t length = 0;  // the hit's characters
  int32_t line_length = 0;
  uint32_t byte_position = 0;
  int16_t midpoint = 0;
  // Built (a window without a character is left to the plain path).
  bool usable = false;
  // Its tag runs, found on the line's kinds (a window without a tag,
  // marker or kept-tag kind has none).
  std::vector<TLineTagRun> tag_runs;
  // A line kept short at once (its word the short part): where the part
  // starts, and the whole line's units and hash; -1 a whole line. The
  // part is narrow when it holds one byte a unit (KeptPartWord).
  int32_t kept_from = -1;
  bool kept_narrow = false;
  int32_t whole_units = 0;
  uint32_t whole_hash = 0;
  // Its whole text in the strip of its part's short lines (null: none).
  uint32_t strip_at = 0;
  TLineStripRef strip;
  std::array<TSortInfoRec, kSpanPositions> positions;
  // The line's own word, made in line memory by the helper that built it
  // (null when not usable); a line taken moves it into its record, one
  // passed over or left at the end releases it.
  THolderWord word;
};

struct THitlinerBufferProcessor::TPreparedLines {
  using Line = TPreparedLine;
  // Lines of consecutive hits: its first `size` elements, in hit order.
  struct Batch {
    std::vector<Line> lines;
    size_t size = 0;
    // Releases the words of lines [from, size) and forgets the lines.
    void Release(size_t from) {
      for (size_t k = from; k < size; ++k) lines[k].word.reset();
      size = 0;
    }
  };
  bool active = false;
  int32_t sw = 0;
  const std::vector<TSearchAndDoEngine::THit>* hits = nullptr;
  size_t next_hit = 0;  // the first hit no batch has taken
  // Lines the next batch builds at most: the first batch of a search word
  // in a chunk, built while the calling thread waits, is one part a thread;
  // each after it, built while the lines before are taken, twice the last.
  size_t batch_lines = kLinesAPart;
  // The batch lines are taken from, and the one the helpers build meanwhile.
  Batch batches[2];
  int current = 0;
  size_t next = 0;      // the first line of the current batch not taken or passed
  bool ahead = false;   // the other batch is being built
  TContextLineParams params;
  bool contains_tag = false;
  // Lines are kept short as they are built (the list's budget of whole
  // lines is spent), and whether the search word's span is covered too.
  bool cut_short = false;
  bool start_and_finish = false;
  size_t stride = 0;  // UTF-16 units a line's text may take while built
  TSortPositionBounds bounds;
  // Each part's line kinds, scan state and text buffer (one batch is built
  // at a time).
  std::vector<std::vector<uint16_t>> kinds;
  std::vector<TLineScanState> states;
  std::vector<std::vector<char16_t>> texts;

  Batch& Current() { return batches[current]; }
  // Releases the lines not taken (the batch ahead must be finished).
  void ReleaseLines() {
    batches[current].Release(next);
    batches[current ^ 1].Release(0);
    next = 0;
  }
};

TSortPositionBounds THitlinerBufferProcessor::LineSortPositionBounds() const {
  const THitlinerUnitState& st = HitlinerUnitState();
  TSpanPositions exclusion;
  exclusion.left = static_cast<uint8_t>(st.exclusion_left);
  exclusion.right = static_cast<uint8_t>(st.exclusion_right);
  return SortPositionBounds(context_spans, exclusion, colloc_spans);
}

void THitlinerBufferProcessor::BeginPreparedLines(int32_t sw) {
  EndPreparedLines();
  // Lines are built ahead only where the plain path reads nothing but the
  // chunk: no re-marked tags, no sampling, no context or exclusion words.
  // Nor when the hits are kept without lines.
  if (parts_wanted_ < 2 || fKnownHitlinerEntryPtr || !KnownLines.empty() || fRandomising ||
      fCharactersToSaveonDisk < 1 || positions_only_)
    return;
  if ((fTagHandler && GetTagsWanted() > 0) || !StartOfText || !Wchar_Kinds() || !fSearchAndDoEngine) return;
  const settings::TConcSettingsRec32& cs = QSHolder->fSettings;
  if (cs.WithContext || cs.WithExclusion) return;
  const TSearch_word_format_rec* fmt = fSearchWordItems ? fSearchWordItems->GetPtr(sw) : nullptr;
  if (!fmt || fmt->own_context_words) return;
  const std::vector<TSearchAndDoEngine::THit>* hits = fSearchAndDoEngine->ChunkHits(fmt, sw);
  if (!hits || hits->size() < kLeastHitsAhead) return;
  if (!prepared_) prepared_ = std::make_unique<TPreparedLines>();
  if (!part_helpers_) part_helpers_ = std::make_unique<TPartHelpers>(parts_wanted_ - 1);
  TPreparedLines& b = *prepared_;
  b.active = true;
  b.sw = sw;
  b.hits = hits;
  b.next_hit = 0;
  b.batch_lines = kLinesAPart * parts_wanted_;
  b.params = TContextLineParams{};
  ChunkLineParams(b.params);
  b.params.spaces_in_search_word = fSearchWordItems->GetSpacesInSW(sw);
  b.contains_tag = fmt->contains_paired_tags != 0;
  b.start_and_finish = fmt->start_and_finish_wanted;
  b.stride = static_cast<size_t>(EffectiveCharactersToSave(fCharactersToSaveonDisk)) + 3;
  MakeUtf8BlockTable();  // the parts look byte positions up in it
  b.bounds = LineSortPositionBounds();
}

void THitlinerBufferProcessor::EndPreparedLines() {
  if (!prepared_) return;
  TPreparedLines& b = *prepared_;
  if (b.ahead) {
    b.ahead = false;
    part_helpers_->Finish();  // its lines are released below
  }
  b.ReleaseLines();
  b.active = false;
  b.hits = nullptr;
}

void THitlinerBufferProcessor::PrepareLines(int32_t index, bool ahead) {
  TPreparedLines& b = *prepared_;
  TPreparedLines::Batch& batch = b.batches[ahead ? b.current ^ 1 : b.current];
  batch.size = 0;
  const std::vector<TSearchAndDoEngine::THit>& hits = *b.hits;
  while (b.next_hit < hits.size() && hits[b.next_hit].start < index) ++b.next_hit;
  size_t count = std::min({b.batch_lines, std::max<size_t>(kAheadTextBytes / (2 * b.stride), 1),
                           hits.size() - b.next_hit});
  // No more than the search word may still add.
  const TVedivaranceList& list = QSHolder->VedivaranceList();
  const int32_t found = static_cast<size_t>(b.sw) < list.sws_found_counter.size()
                            ? list.sws_found_counter[static_cast<size_t>(b.sw)]
                            : 0;
  int64_t room = int64_t{entries_wanted_} - found;
  if (ahead) room -= static_cast<int64_t>(b.Current().size - b.next);
  if (room < static_cast<int64_t>(count)) count = static_cast<size_t>(std::max<int64_t>(room, ahead ? 0 : 1));
  if (count == 0) return;
  b.batch_lines = std::min(2 * b.batch_lines, kLinesAhead);
  b.params.heap_words = list.WholeLineBytesLeft() <= 0;
  // A user's line filter is given whole lines.
  b.cut_short = b.params.heap_words && !fCanUserFilter && b.params.wide == QSHolder->Unicode();
  if (batch.lines.size() < count) batch.lines.resize(count);
  const size_t parts = (count + kLinesAPart - 1) / kLinesAPart;
  if (b.kinds.size() < parts) b.kinds.resize(parts);
  if (b.states.size() < parts) b.states.resize(parts);
  if (b.texts.size() < parts) b.texts.resize(parts);
  const size_t first = b.next_hit;
  batch.size = count;
  b.next_hit = first + count;
  TPreparedLines* const pb = &b;
  TPreparedLines::Batch* const out = &batch;
  auto part = [this, pb, out, first, count](size_t j) {
    TPreparedLines& b = *pb;
    std::vector<uint16_t>& kinds = b.kinds[j];
    TLineScanState& state = b.states[j];
    // The part's lines are built in its buffer, then copied into words
    // of their own, whose memory is taken for all at once.
    std::vector<char16_t>& text = b.texts[j];
    if (text.size() < kLinesAPart * b.stride) text.resize(kLinesAPart * b.stride);
    std::array<int32_t, kLinesAPart> lengths;
    std::array<THolderWord, kLinesAPart> words;
    // The lines kept short: their line in the part, and the units kept.
    std::array<size_t, kLinesAPart> short_line, short_from, short_units;
    size_t shorts = 0;
    TContextLineParams p = b.params;
    const size_t from = j * kLinesAPart;
    const size_t end = std::min(count, from + kLinesAPart);
    for (size_t k = from; k < end; ++k) {
      const TSearchAndDoEngine::THit& h = (*b.hits)[first + k];
      TPreparedLines::Line& line = out->lines[k];
      line.index = h.start;
      line.length = h.length;
      line.usable = false;
      line.word.reset();
      line.kept_from = -1;
      line.kept_narrow = false;
      line.strip.reset();
      lengths[k - from] = -1;
      line.byte_position = BytePositionAt(h.start);
      p.hit_index = h.start;
      p.hit_length = h.length;
      TContextLine built;
      line.tag_runs.clear();
      if (!BuildContextLineInto(p, kinds, text.data() + (k - from) * b.stride, built)) continue;
      if (!built.unmarked) FindTagRuns(kinds.data(), static_cast<int32_t>(kinds.size()), line.tag_runs);
      lengths[k - from] = built.length;
      line.line_length = built.length;
      line.midpoint = built.midpoint;
      ComputeSortPositions(kinds.data(), built.midpoint, built.blanks, built.length, h.length, b.bounds.lo,
                           b.bounds.hi, b.contains_tag, line.positions.data(), state);
      line.usable = true;
      if (b.cut_short &&
          CutPreparedLineShort(line, text.data() + (k - from) * b.stride, short_from[shorts], short_units[shorts])) {
        short_line[shorts++] = k - from;
        lengths[k - from] = -1;  // no whole word for it
      }
    }
    if (shorts > 0 && QSHolder->VedivaranceList().StripBytesLeft())
      StripPartLines(out->lines.data() + from, text.data(), short_line.data(), shorts);
    // The short parts' words are cut from the line memory together, as the
    // whole lines' are: those of one byte a unit (KeptPartWord), then the others.
    std::array<void*, kLinesAPart> parts;
    std::array<size_t, kLinesAPart> narrow_units, wide_units, narrow_of, wide_of;
    size_t narrows = 0, wides = 0;
    const size_t unit = b.params.wide ? 2 : 1;
    for (size_t i = 0; i < shorts; ++i) {
      TPreparedLines::Line& line = out->lines[from + short_line[i]];
      line.kept_narrow =
          b.params.wide && UnitsFitOneByte(text.data() + short_line[i] * b.stride + short_from[i], short_units[i]);
      if (line.kept_narrow) {
        narrow_of[narrows] = i;
        narrow_units[narrows++] = short_units[i];
      } else {
        wide_of[wides] = i;
        wide_units[wides++] = short_units[i];
      }
    }
    if (narrows > 0) AllocLineWords(narrow_units.data(), narrows, 1, parts.data());
    for (size_t j = 0; j < narrows; ++j) {
      const size_t i = narrow_of[j];
      NarrowUnits(text.data() + short_line[i] * b.stride + short_from[i], short_units[i], static_cast<char*>(parts[j]));
      words[short_line[i]].reset(parts[j]);
    }
    if (wides > 0) AllocLineWords(wide_units.data(), wides, unit, parts.data());
    for (size_t j = 0; j < wides; ++j) {
      const size_t i = wide_of[j];
      const char* built = reinterpret_cast<const char*>(text.data() + short_line[i] * b.stride);
      std::memcpy(parts[j], built + short_from[i] * unit, short_units[i] * unit);
      words[short_line[i]].reset(parts[j]);
    }
    LineWordsFromBuilt(text.data(), b.stride, lengths.data(), end - from, b.params.wide, words.data(),
                       b.params.heap_words);
    for (size_t k = from; k < end; ++k) out->lines[k].word = std::move(words[k - from]);
  };
  if (ahead) {
    part_helpers_->Start(parts, part);
    b.ahead = true;
  } else {
    part_helpers_->Run(parts, part);
  }
}

bool THitlinerBufferProcessor::TakePreparedLine(const TSearchFound_Rec& found, THitlinerEntryRec& rec) {
  if (!prepared_ || !prepared_->active || found.sw_number != prepared_->sw) return false;
  TPreparedLines& b = *prepared_;
  for (;;) {
    TPreparedLines::Batch& c = b.Current();
    // Lines of hits the search passed over (jumps, limits) go.
    while (b.next < c.size && c.lines[b.next].index < found.index) c.lines[b.next++].word.reset();
    if (b.next < c.size) break;
    c.size = b.next = 0;
    if (b.ahead) {
      // The batch built meanwhile becomes the current one; the helpers go on with the next.
      b.ahead = false;
      part_helpers_->Finish();
      b.current ^= 1;
    } else {
      PrepareLines(found.index, false);
      if (b.Current().size == 0) return false;
    }
    PrepareLines(0, true);
  }
  TPreparedLines::Batch& c = b.Current();
  TPreparedLines::Line& line = c.lines[b.next];
  if (line.index != found.index || line.length != found.length) return false;
  ++b.next;
  // The helpers wrote the lines: the one after next is fetched while this
  // one is used (its hit, its inline sort positions and its word).
  if (b.next + 1 < c.size) {
    const TPreparedLines::Line& ahead = c.lines[b.next + 1];
    __builtin_prefetch(&ahead.index);
    __builtin_prefetch(&ahead.positions[45]);
    __builtin_prefetch(&ahead.positions[55]);
    __builtin_prefetch(&ahead.word);
  }
  if (!line.usable) return false;
  rec.conc_line = std::move(line.word);
  rec.base.midpoint = line.midpoint;
  rec.base.byte_position = line.byte_position;
  current_line_length_ = line.line_length;
  line_unmarked_ = true;
  rec.base.conc_line_chars = std::min(line.line_length, fCharactersToSaveonDisk);
  StoreSortPositions(line.positions.data(), b.bounds.lo, b.bounds.hi, rec);
  AddTagPositions(line.tag_runs, rec);
  if (line.kept_from >= 0) {
    // Kept short as it was built: as KeepShortPastBudget would have kept it.
    rec.kept_from = static_cast<int16_t>(line.kept_from);
    rec.kept_narrow = line.kept_narrow;
    rec.whole_units = line.whole_units;
    rec.whole_hash = line.whole_hash;
    rec.text_units = std::clamp(line.line_length, 0, line.whole_units);
    rec.strip = std::move(line.strip);
    rec.strip_at = line.strip_at;
    QSHolder->VedivaranceList().short_line_characters = fCharactersToSaveonDisk;
  }
  return true;
}

void THitlinerBufferProcessor::StripPartLines(TPreparedLine* lines, const char16_t* text, const size_t* short_line,
                                              size_t shorts) {
  const TPreparedLines& b = *prepared_;
  const size_t unit = b.params.wide ? 2 : 1;
  TLineStripRef strip(new TLineStrip);
  TStripTail tail;
  std::vector<uint32_t> at(shorts);
  std::vector<bool> held(shorts, false);
  for (size_t i = 0; i < shorts; ++i) {
    const TPreparedLine& line = lines[short_line[i]];
    // Its text, not the spaces that pad it (a line padded otherwise is read again).
    const char16_t* built = text + short_line[i] * b.stride;
    const size_t units = static_cast<size_t>(std::clamp(line.line_length, 0, line.whole_units));
    if (!UnitsAreSpaces(built, units, static_cast<size_t>(line.whole_units), unit)) continue;
    at[i] = static_cast<uint32_t>(AddLineToStrip(strip->bytes, unit, tail, built, units));
    held[i] = true;
  }
  // Most text needs no more than a byte a unit: half the memory.
  std::vector<char>& bytes = strip->bytes;
  const size_t count = bytes.size() / unit;
  if (unit == 2 && UnitsFitOneByte(reinterpret_cast<const char16_t*>(bytes.data()), count)) {
    std::vector<char> narrow(count);
    NarrowUnits(reinterpret_cast<const char16_t*>(bytes.data()), count, narrow.data());
    bytes = std::move(narrow);
    strip->narrow = true;
  } else {
    bytes.shrink_to_fit();
  }
  TVedivaranceList& list = QSHolder->VedivaranceList();
  if (!list.TakeStripBytes(static_cast<int64_t>(strip->bytes.size()))) return;
  // Whole: out of memory (kept there when the file cannot take it).
  SpillLineStrip(*strip, unit, list.StripFile());
  for (size_t i = 0; i < shorts; ++i) {
    if (!held[i]) continue;
    TPreparedLine& line = lines[short_line[i]];
    line.strip = strip;
    line.strip_at = at[i];
  }
}

bool THitlinerBufferProcessor::CutPreparedLineShort(TPreparedLine& line, const char16_t* built, size_t& part_from,
                                                    size_t& part_units) const {
  const TPreparedLines& b = *prepared_;
  const bool wide = b.params.wide;
  // The units of the word the whole line would have been (up to its first zero).
  const size_t units = wide ? WordCharsUpTo(built, true, static_cast<size_t>(line.line_length) + 2)
                            : std::strlen(reinterpret_cast<const char*>(built));
  // What KeepLineShort covers: the stored span positions, the hit, the search word's span.
  TShortLineCover cover(static_cast<int64_t>(units), line.midpoint);
  const int32_t lo = std::clamp(b.bounds.lo, 0, 45);
  const int32_t hi = std::clamp(b.bounds.hi, 55, kSpanPositions - 1);
  for (int32_t q = lo; q <= hi; ++q) cover.Word(line.positions[static_cast<size_t>(q)]);
  cover.Hit(line.length);
  if (b.start_and_finish) {
    const TSortInfoRec& at = line.positions[50];
    const int16_t starts = static_cast<int16_t>(line.midpoint + at.start_position);
    cover.Span(starts, static_cast<int16_t>(starts + at.coll_length));
  }
  int64_t from = 0, to = 0;
  cover.Range(from, to);
  // A line record holds where a short part starts in 16 bits.
  if (units > static_cast<size_t>(INT16_MAX) || !ShortPartRange(units, from, to, part_from, part_units)) return false;
  line.kept_from = static_cast<int32_t>(part_from);
  line.whole_units = static_cast<int32_t>(units);
  line.whole_hash = WholeLineHash(built, units, wide);
  return true;
}

bool THitlinerBufferProcessor::AcceptCandidateLine(THitlinerEntryRec& rec, int32_t sw) {
  TVedivaranceList& list = QSHolder->VedivaranceList();
  last_hit_word_num = rec.base.word_num;
  if (sw < 0) sw = 0;
  if (static_cast<int32_t>(list.sws_found_counter.size()) <= sw) list.sws_found_counter.resize(static_cast<size_t>(sw) + 1, 0);
  int32_t& counter = list.sws_found_counter[static_cast<size_t>(sw)];
  ++counter;
  if (counter > entries_wanted_) {
    rec.Clear();
    list.sw_limit_reached = true;
    return false;
  }
  if (LowestJumpPosition() > 0) {
    rec.base.extras = TSearchStatsRec{};
    rec.base.word_num = 0;
    const int32_t next = NextJumpPosition(fThis_text_file);
    SetLowestJumpPosition(next);
    if (next <= 0 && fSearchAndDoEngine) fSearchAndDoEngine->FoundEnough();
  }
  rec.base.sw_number = sw;
  rec.base.textfile_date = fThis_text_file.julian_date;
  const TSearch_word_format_rec* fmt = fSearchWordItems ? fSearchWordItems->GetPtr(sw) : nullptr;
  if (fmt && fmt->start_and_finish_wanted) {
    const TSortInfoRec info = SortInfoAtPosition(rec, 50);
    rec.base.sw_starts = static_cast<int16_t>(rec.base.midpoint + info.start_position);
    rec.base.sw_finishes = static_cast<int16_t>(rec.base.sw_starts + info.coll_length);
  }
  THitlinerUnitState& st = HitlinerUnitState();
  st.line_added.fill(true);
  if (rec.tag_positions_in_line.Count() > 0) list.fHasTagFileData = true;
  FindTagSortNumbers(rec);
  rec.tag_positions_in_line.extrainfo.centre_sw_position = SortInfoAtPosition(rec, 50).start_position + rec.base.midpoint;
  if (positions_only_) {
    AddHitPosition(rec.base.filename_num_original, sw, rec.base.word_num, &rec);
    return true;
  }
  rec.by_code_page = DecodedByCodePage();
  rec.chunk_from = static_cast<uint32_t>(ChunkStartByte());
  rec.chunk_to = static_cast<uint32_t>(LastChunkEndedAt());
  KeepShortPastBudget(rec, list);
  const int32_t row = list.AddLine(std::move(rec));
  if (fSearchWordItems && (fSearchWordItems->Count() > 1 || DoingSWsOneAtATime))
    list.SetACategoryString(row, list.PredefinedSetColumnNumber(), fSearchWordItems->TypedInWord(sw));
  return true;
}

void THitlinerBufferProcessor::KeepShortPastBudget(THitlinerEntryRec& rec, TVedivaranceList& list) {
  if (!rec.conc_line || rec.kept_from >= 0) return;
  const bool unicode = QSHolder->Unicode();
  const size_t units = WholeLineUnits(rec, unicode);
  rec.text_units = static_cast<int32_t>(std::clamp<int64_t>(current_line_length_, 0, static_cast<int64_t>(units)));
  if (list.TakeWholeLineBytes(static_cast<int64_t>(units + 1) * (unicode ? 2 : 1))) return;
  list.short_line_characters = fCharactersToSaveonDisk;
  // A strip gives spaces after a line's text: a line padded otherwise is read again.
  const size_t unit = unicode ? 2 : 1;
  if (!list.StripBytesLeft() ||
      !UnitsAreSpaces(rec.conc_line.get(), static_cast<size_t>(rec.text_units), units, unit)) {
    KeepLineShort(rec, unicode);
    return;
  }
  // The whole text goes on the text's strip, over the end of the line
  // before; taken off again when the line stays whole or the strips are spent.
  // A strip grown large is moved to the scratch file and another begun, so
  // that a long text's strip does not stay in memory while it is read.
  if (text_strip_ && text_strip_->bytes.size() >= kTextStripSpillBytes &&
      SpillLineStrip(*text_strip_, unit, list.StripFile()))
    text_strip_.reset();
  if (!text_strip_) {
    text_strip_ = TLineStripRef(new TLineStrip);
    text_strip_tail_ = {};
  }
  std::vector<char>& bytes = text_strip_->bytes;
  const size_t before = bytes.size();
  const TStripTail tail_before = text_strip_tail_;
  const size_t at = AddLineToStrip(bytes, unit, text_strip_tail_, rec.conc_line.get(),
                                   static_cast<size_t>(rec.text_units));
  if (!KeepLineShort(rec, unicode) || !list.TakeStripBytes(static_cast<int64_t>(bytes.size() - before))) {
    bytes.resize(before);
    text_strip_tail_ = tail_before;
    return;
  }
  rec.strip = text_strip_;
  rec.strip_at = static_cast<uint32_t>(at);
}

// ---- later search words close to earlier ones -----------------------------------------------

void THitlinerBufferProcessor::RemoveHitsTooCloseToEarlierWords(int32_t first_of_chunk, int32_t first_of_sw,
                                                                int32_t count) {
  TVedivaranceList& list = QSHolder->VedivaranceList();
  if (first_of_sw >= count || first_of_chunk >= first_of_sw || allowed_last_word_gap < 0) return;
  // The earlier rows' word numbers, sorted: each later row needs one search.
  std::vector<int64_t> earlier;
  earlier.reserve(static_cast<size_t>(first_of_sw - first_of_chunk));
  if (positions_only_) {
    THitPositionStore& store = list.hit_positions;
    for (int32_t q = first_of_chunk; q < first_of_sw; ++q) earlier.push_back(store.hits[static_cast<size_t>(q)].word_num);
    std::sort(earlier.begin(), earlier.end());
    store.RemoveFrom(first_of_sw, [&](int32_t k) {
      if (k >= count) return false;
      const int64_t w = store.hits[static_cast<size_t>(k)].word_num;
      const auto it = std::lower_bound(earlier.begin(), earlier.end(), w - allowed_last_word_gap);
      return it != earlier.end() && *it <= w;
    });
    return;
  }
  for (int32_t q = first_of_chunk; q < first_of_sw; ++q)
    if (const THitlinerEntryRec* rq = list.HitlinerData(q)) earlier.push_back(rq->base.word_num);
  std::sort(earlier.begin(), earlier.end());
  bool removed = false;
  for (int32_t r = first_of_sw; r < count; ++r) {
    const THitlinerEntryRec* rec = list.HitlinerData(r);
    if (!rec) continue;
    const int64_t w = rec->base.word_num;
    const auto it = std::lower_bound(earlier.begin(), earlier.end(), w - allowed_last_word_gap);
    if (it != earlier.end() && *it <= w) {
      list.Extract(r);  // freed; the slot is packed away below
      removed = true;
    }
  }
  if (removed) list.Pack();
}

// ---- context and exclusion words ------------------------------------------------------------

std::u16string THitlinerBufferProcessor::WindowText(const THitlinerEntryRec& rec, int32_t left, int32_t right,
                                                    TLineWindow& window) {
  window = ContextSpanInLine(fTempSortPositionsArray.data(), rec.base.midpoint, current_line_length_,
                             QSHolder->fSettings.ContextStopAt, left, right);
  const int32_t start = std::clamp(window.start, 0, current_line_length_);
  const int32_t end = std::clamp(window.end, start, current_line_length_);
  if (!rec.conc_line) return {};
  if (QSHolder->Unicode())
    return std::u16string(static_cast<const char16_t*>(rec.conc_line.get()) + start, static_cast<size_t>(end - start));
  std::u16string out;
  rt::CodePageToUtf16(QSHolder->CodePage(),
                      std::string_view(static_cast<const char*>(rec.conc_line.get()) + start,
                                       static_cast<size_t>(end - start)),
                      out);
  return out;
}

bool THitlinerBufferProcessor::PassesContextAndExclusion(THitlinerEntryRec& rec, int32_t sw) {
  const settings::TConcSettingsRec32& cs = QSHolder->fSettings;
  const TSearch_word_format_rec* fmt = fSearchWordItems ? fSearchWordItems->GetPtr(sw) : nullptr;
  const bool own_context = fmt && fmt->own_context_words && !fmt->own_context.empty();
  const bool check_exclusion = cs.WithExclusion && fExclusionWordItems && fExclusionEngine;
  const bool check_context =
      own_context || (cs.WithContext && fContextWordItems && fContextWordItems->Count() > 0 && fContextEngine);
  if (Logging())
    Log(std::u16string(u"context ") + (cs.WithContext ? u"yes" : u"no") + u" " + (check_context ? u"yes" : u"no"));
  if (!check_exclusion && !check_context) return true;
  fRequiring_all_context_words = false;
  fContextWordDetails.clear();
  const std::u16string& allowables = Wide_Allowables();
  struct JumpSaver {
    int64_t saved = LowestJumpPosition();
    JumpSaver() { SetLowestJumpPosition(0); }
    ~JumpSaver() { SetLowestJumpPosition(saved); }
  };

  if (check_exclusion) {
    JumpSaver jump;
    const THitlinerUnitState& st = HitlinerUnitState();
    TLineWindow w;
    std::u16string window = WindowText(rec, st.exclusion_left, st.exclusion_right, w);
    fExclusionWordFound = false;
    bool tags = false;
    for (int32_t i = 0; i < fExclusionWordItems->Count(); ++i)
      if (const TSearch_word_format_rec* e = fExclusionWordItems->GetPtr(i); e && e->contains_paired_tags) tags = true;
    fExclusionEngine->Unicode = tags;
    if (tags) window = CleanToTagOnOff(window + u" ");
    fExclusionEngine->PrepareFirst(window.c_str(), static_cast<int32_t>(window.size()), 0, 0, {&OnExclusion, this},
                                   -1);
    fExclusionEngine->HandleAllowables(allowables);
    for (int32_t i = 0; i < fExclusionWordItems->Count() && !fExclusionWordFound; ++i) {
      fExclusionEngine->ClearChunkTextStats();
      fExclusionEngine->SearchAndDo(fExclusionWordItems->GetPtr(i), i);
    }
    if (fExclusionWordFound) return false;
  }
  if (!check_context) return true;

  JumpSaver jump;
  TLineWindow w;
  const int32_t left = context_spans.left, right = context_spans.right;
  if (Logging()) Log(u"context " + Num(left) + u"L " + Num(right) + u"R");
  fEnoughContextWordsFound = false;
  fAContextWordFound = false;
  // The search word's own context words, or the run's.
  TContextWordItems own(static_cast<uint32_t>(QSHolder->TextSettings().lang.lcid));
  const TBaseSearchItems* words = fContextWordItems;
  TSearchAndDoEngine* engine = fContextEngine.get();
  std::unique_ptr<TAdditionalSearchAndDoEngine> own_engine;
  if (own_context) {
    own.AddedSearchWords(fmt->own_context);
    words = &own;
    own_engine = std::make_unique<TAdditionalSearchAndDoEngine>(false, true, own.Options().lcid);
    engine = own_engine.get();
  } else {
    fRequiring_all_context_words = fContextWordItems->Options().all_required;
  }
  std::u16string window = WindowText(rec, left, right, w);
  fRequiringExactPosition = words->Options().exact_position;
  const int32_t gap = fContextEngine ? fContextEngine->Context_exact_gap_required() : 0;
  if (fRequiringExactPosition) {
    const int32_t pos = 50 + gap;
    fRequiringExactPosition = gap != 0 && pos >= 0 && pos <= 101;
    if (fRequiringExactPosition)
      expected_context_position_ = fTempSortPositionsArray[static_cast<size_t>(pos)].start_position + w.hit_distance;
  }
  bool tags = false;
  for (int32_t i = 0; i < words->Count(); ++i)
    if (const TSearch_word_format_rec* e = words->GetPtr(i); e && e->contains_paired_tags) tags = true;
  engine->Unicode = tags;
  if (tags) window = CleanToTagOnOff(window);
  active_context_engine_ = engine;
  engine->PrepareFirst(window.c_str(), static_cast<int32_t>(window.size()), 0, 0, {&OnContext, this}, -1);
  engine->HandleAllowables(allowables);
  const int32_t n = words->Count();
  for (int32_t i = 0; i < n; ++i) {
    fAContextWordFound = false;
    if (!fEnoughContextWordsFound) {
      engine->ClearChunkTextStats();
      engine->SearchAndDo(words->GetPtr(i), i);
    }
    if (!fAContextWordFound && fRequiring_all_context_words) break;
    if (fAContextWordFound && fRequiring_all_context_words && i == n - 1) fEnoughContextWordsFound = true;
  }
  active_context_engine_ = nullptr;
  if (Logging()) Log(std::u16string(fEnoughContextWordsFound ? u"*** FOUND in " : u"not found in ") + window);
  if (!fEnoughContextWordsFound) {
    fContextWordDetails.clear();
    return false;
  }
  RecordContextWordPositions(rec, w);
  fContextWordDetails.clear();
  return true;
}

bool THitlinerBufferProcessor::DoContextWordFound(const TSearchFound_Rec& found) {
  if (fRequiringExactPosition && std::abs(found.window_index - expected_context_position_) > 1) return false;
  fAContextWordFound = true;
  if (!fRequiring_all_context_words) {
    if (active_context_engine_) active_context_engine_->FoundEnough();
    fEnoughContextWordsFound = true;
  }
  fContextWordDetails.push_back({found.window_index, found.length});
  return true;
}

bool THitlinerBufferProcessor::DoExclusionWordFound(const TSearchFound_Rec&) {
  fExclusionWordFound = true;
  if (fExclusionEngine) fExclusionEngine->FoundEnough();
  return true;
}

bool THitlinerBufferProcessor::DoTagContextWordFound(const TSearchFound_Rec&) {
  fTagContextWordFound = true;
  return true;
}

void THitlinerBufferProcessor::RecordContextWordPositions(THitlinerEntryRec& rec, const TLineWindow& window) {
  // n: the word starts (a word character after one that is not) between
  // the hit and the find, counted on the line's kinds; a find more than 101
  // words away is not kept. A kept one is stored, like every word of the
  // line, as its character offset from the midpoint, which is what the sort
  // key, the colour spans and the marker read back.
  const uint16_t* k = ftemp_wchar_kinds.data();
  const int32_t limit = static_cast<int32_t>(ftemp_wchar_kinds.size());
  const int32_t hit = rec.base.midpoint;
  for (const TContextFind& f : fContextWordDetails) {
    const int32_t at = window.start + f.position;
    const int32_t from = std::clamp(std::min(hit, at), 0, limit);
    const int32_t to = std::clamp(std::max(hit, at), 0, limit);
    int32_t n = 0;
    for (int32_t i = from + 1; i <= to && i < limit; ++i)
      if (IsWordKind(k[i]) && !IsWordKind(k[i - 1])) ++n;
    if (n > 101) continue;
    TSortInfoRec info{};
    info.start_position = static_cast<int16_t>(std::clamp(at - hit, int32_t{INT16_MIN}, int32_t{INT16_MAX}));
    info.coll_length = static_cast<int16_t>(f.length);
    rec.MutableRare().other_context_words.Add(info);
  }
}

// ---- text-unit figures ----------------------------------------------------------------------

void THitlinerBufferProcessor::DoWordCount(const TSearchStatsRec& Word_count) {
  chunk_words_counted_ = Word_count.number[0];
  // StoreUnitLengthInNewLines for the four kinds of unit in one walk back
  // over the new lines: each line is fetched once, not once a kind.
  THitlinerUnitState& st = HitlinerUnitState();
  if (!st.list) return;
  TVedivaranceList& list = *st.list;
  const int32_t n = list.Count();
  bool active[5] = {};
  bool walking[5] = {};
  int32_t lowest = n;
  for (int k = 1; k <= 4; ++k) {
    if (!st.line_added[k]) continue;
    st.line_added[k] = false;
    active[k] = walking[k] = true;
    lowest = std::min(lowest, st.counts[k]);
  }
  int32_t left = static_cast<int32_t>(walking[1]) + walking[2] + walking[3] + walking[4];
  int32_t first_open[5] = {-1, -1, -1, -1, -1};  // the first new row of the unit still open
  for (int32_t r = n - 1; left > 0 && r >= lowest && r >= 0; --r) {
    THitlinerEntryRec* rec = list.MutableHitlinerData(r);
    if (!rec) continue;
    for (int k = 1; k <= 4; ++k) {
      if (!walking[k]) continue;
      if (r < st.counts[k] || rec->base.extras.number[k] < Word_count.number[k]) {
        walking[k] = false;
        --left;
      } else if (rec->base.extras.number[k] == Word_count.number[k]) {
        rec->base.extras.out_of[k] = Word_count.out_of[k];
        first_open[k] = r;
      }
    }
  }
  // The unit open at the chunk's end goes on into the next chunk: its
  // lines hold its length so far until it ends (StoreUnitLengthInNewLines)
  // or the text does (its last chunk's figures are whole).
  const bool text_ends = FinalChunk();
  for (int k = 1; k <= 4; ++k) {
    if (active[k]) st.counts[k] = n;
    if (first_open[k] >= 0 && (st.open_from[k] < 0 || st.open_number[k] != Word_count.number[k])) {
      st.open_from[k] = first_open[k];
      st.open_number[k] = Word_count.number[k];
    }
    if (text_ends && st.open_from[k] >= 0) {
      StoreOpenUnitLength(k, st.open_number[k], Word_count.out_of[k]);
    }
  }
}

void THitlinerBufferProcessor::StoreOpenUnitLength(int k, int32_t unit_number, int32_t unit_length) {
  THitlinerUnitState& st = HitlinerUnitState();
  if (!st.list || st.open_from[k] < 0 || st.open_number[k] != unit_number) return;
  TVedivaranceList& list = *st.list;
  const int32_t end = std::min(st.counts[k], list.Count());
  for (int32_t r = st.open_from[k]; r < end; ++r) {
    THitlinerEntryRec* rec = list.MutableHitlinerData(r);
    if (rec && rec->base.extras.number[k] == unit_number) rec->base.extras.out_of[k] = unit_length;
  }
  st.open_from[k] = -1;
}

void THitlinerBufferProcessor::StoreUnitLengthInNewLines(int k, int32_t unit_number, int32_t unit_length) {
  THitlinerUnitState& st = HitlinerUnitState();
  if (k < 1 || k > 4 || !st.list) return;
  // Lines of this unit from earlier chunks get its whole length.
  StoreOpenUnitLength(k, unit_number, unit_length);
  if (!st.line_added[k]) return;
  st.line_added[k] = false;
  TVedivaranceList& list = *st.list;
  const int32_t n = list.Count();
  for (int32_t r = n - 1; r >= st.counts[k] && r >= 0; --r) {
    THitlinerEntryRec* rec = list.MutableHitlinerData(r);
    if (!rec) continue;
    if (rec->base.extras.number[k] < unit_number) break;
    if (rec->base.extras.number[k] == unit_number) rec->base.extras.out_of[k] = unit_length;
  }
  st.counts[k] = n;
}

// ---- hits kept without lines -----------------------------------------------------------------

bool THitlinerBufferProcessor::LineWantedForHit() const {
  if (lines_for_checks_) return true;
  const THitPositionStore& store = QSHolder->VedivaranceList().hit_positions;
  return plot_context_length_ > 0 && store.contexts_kept && store.Count() < plot_contexts_most_;
}

bool THitlinerBufferProcessor::KeepHitPosition(const TSearchFound_Rec& found) {
  // What the line path decides without the line's text, in its order.
  const int32_t word_num = GlobalOneTextStats().number[0] + found.stats.number[0] + 1;
  if (Checking_avoid_hits_within_X_chars && last_hit_word_num >= 0 && word_num - last_hit_word_num <= allowed_last_word_gap)
    return false;
  TVedivaranceList& list = QSHolder->VedivaranceList();
  last_hit_word_num = word_num;
  const int32_t sw = std::max(found.sw_number, 0);
  if (static_cast<int32_t>(list.sws_found_counter.size()) <= sw) list.sws_found_counter.resize(static_cast<size_t>(sw) + 1, 0);
  int32_t& counter = list.sws_found_counter[static_cast<size_t>(sw)];
  ++counter;
  if (counter > entries_wanted_) {
    list.sw_limit_reached = true;
    return false;
  }
  int32_t kept_word_num = word_num;
  if (LowestJumpPosition() > 0) {
    kept_word_num = 0;
    const int32_t next = NextJumpPosition(fThis_text_file);
    SetLowestJumpPosition(next);
    if (next <= 0 && fSearchAndDoEngine) fSearchAndDoEngine->FoundEnough();
  }
  HitlinerUnitState().line_added.fill(true);
  AddHitPosition(fCurrent_filenum, sw, kept_word_num, nullptr);
  return true;
}

void THitlinerBufferProcessor::AddHitPosition(int32_t filenum, int32_t sw, int32_t word_num,
                                              const THitlinerEntryRec* rec) {
  THitPositionStore& store = QSHolder->VedivaranceList().hit_positions;
  store.hits.push_back({filenum, sw, word_num});
  if (!store.contexts_kept) return;
  if (plot_context_length_ <= 0 || store.Count() > plot_contexts_most_) {
    // More hits than the plot shows contexts for (removing hits too close to
    // others can only take that back while lines are built for the checks).
    if (Checking_avoid_hits_within_X_chars && lines_for_checks_ && plot_context_length_ > 0 && rec) {
      store.contexts.push_back(PlotContextOfLine(*rec));
      return;
    }
    store.contexts.clear();
    store.contexts.shrink_to_fit();
    store.contexts_kept = false;
    return;
  }
  store.contexts.push_back(rec ? PlotContextOfLine(*rec) : std::u16string());
}

std::u16string THitlinerBufferProcessor::PlotContextOfLine(const THitlinerEntryRec& rec) const {
  // The characters around the midpoint that the line's entry would give.
  if (!rec.conc_line || plot_context_length_ <= 0) return {};
  const std::u16string line =
      TQSBaseHolder::DataPointerToString(rec.conc_line.get(), QSHolder->CodePage(), QSHolder->Unicode());
  const int32_t start = std::max(0, rec.base.midpoint - plot_context_length_ / 2 - 1);
  if (static_cast<size_t>(start) >= line.size()) return {};
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(plot_context_length_));
}

// ---- re-read mode ----------------------------------------------------------------------------

namespace {
// Known lines of one chunk from which their texts are built on the helpers.
constexpr size_t kLeastKnownLinesInParts = 32;
}  // namespace

void THitlinerBufferProcessor::ReReadKnownLine() {
  if (KnownLines.empty()) {
    ReReadOneLine(*fKnownHitlinerEntryPtr, static_cast<uint32_t>(KnownBytePosition), KnownHitText);
    return;
  }
  // Re-marked tags change the chunk as lines are built: those are built one by one.
  if (KnownLines.size() >= kLeastKnownLinesInParts && parts_wanted_ >= 2 && !(fTagHandler && GetTagsWanted() > 0) &&
      !KnownLineWithPositions) {
    ReReadKnownLinesInParts();
    return;
  }
  for (TKnownLine& k : KnownLines) ReReadOneLine(*k.rec, k.rec->base.byte_position, k.hit_text);
}

bool THitlinerBufferProcessor::KnownHit(const THitlinerEntryRec& rec, uint32_t byte_position,
                                        const std::u16string& hit_text, TSearchFound_Rec& f) {
  // The known position is the hit's byte offset in the file, as the search
  // gave it: the hit is the first character of the window at or after it.
  const int32_t valid = ValidBufferCharacters();
  if (valid <= 0) return false;
  int32_t lo = 0, hi = valid;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (BytePositionOfIndex(mid) < byte_position)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t index = std::min(lo, valid - 1);
  // A byte position counted past a character the search could not count
  // truly (a U+FFFD in the text) lies a few characters off its hit: the hit
  // is then the nearest place that holds its text.
  const size_t known = hit_text.size();
  if (known > 0 && ChunkIsUnicode()) {
    const char16_t* t = TextW();
    auto holds = [&](int64_t at) {
      return at >= 0 && at + static_cast<int64_t>(known) <= valid &&
             std::equal(hit_text.begin(), hit_text.end(), t + at);
    };
    for (int32_t d = 0; d <= kHitDrift && !holds(index); ++d) {
      if (holds(int64_t{index} - d)) {
        index -= d;
        break;
      }
      if (holds(int64_t{index} + d)) {
        index += d;
        break;
      }
    }
  }
  const size_t unit = ChunkIsUnicode() ? 2 : 1;
  f.text_start = StartOfText;
  f.buffer_start = Buffer();
  f.hit = static_cast<const uint8_t*>(StartOfText) + index * unit;
  f.index = index;
  f.chunk_byte_position = ChunkStartByte();
  f.length = rec.base.hit_characters;
  f.sw_number = rec.base.sw_number;
  f.stats.number[0] = rec.base.word_num;
  return true;
}

void THitlinerBufferProcessor::ReReadOneLine(THitlinerEntryRec& rec, uint32_t byte_position,
                                             const std::u16string& hit_text) {
  TSearchFound_Rec f;
  if (!KnownHit(rec, byte_position, hit_text, f)) return;
  rt::MaybeYield();
  rec.conc_line.reset();
  rec.tag_positions_in_line.Clear();
  BuildLine(f, rec, QSHolder->SearchWords().GetSpacesInSW(rec.base.sw_number), KnownLineWithPositions);
  BuildTagPositions(rec);
  if (!rec.tag_context() || QSHolder->WordLength(rec.tag_context().get()) == 0) ComputeTagContext(rec);
}

void THitlinerBufferProcessor::ReReadKnownLinesInParts() {
  // As ReReadOneLine for each known line: the hits are found and the
  // records filled here, the lines and their tag runs built on the helpers
  // (which touch nothing but the chunk, read only, and their own buffers).
  const size_t n = KnownLines.size();
  TContextLineParams common;
  ChunkLineParams(common);
  struct TBuilt {
    bool built = false;
    TContextLineParams params;
    TContextLine line;
    std::vector<TLineTagRun> runs;
  };
  std::vector<TBuilt> built(n);
  for (size_t i = 0; i < n; ++i) {
    const TKnownLine& k = KnownLines[i];
    TSearchFound_Rec f;
    if (!KnownHit(*k.rec, k.rec->base.byte_position, k.hit_text, f)) return;  // the chunk holds nothing
    TBuilt& b = built[i];
    b.params = common;
    b.params.hit_index = f.index;
    b.params.hit_length = f.length;
    b.params.spaces_in_search_word = QSHolder->SearchWords().GetSpacesInSW(k.rec->base.sw_number);
  }
  const size_t parts = std::min(parts_wanted_ * 4, (n + kLeastKnownLinesInParts - 1) / kLeastKnownLinesInParts);
  RunParts(parts, [&](size_t j) {
    std::vector<uint16_t> kinds;
    for (size_t i = n * j / parts; i < n * (j + 1) / parts; ++i) {
      TBuilt& b = built[i];
      b.built = b.params.kinds && BuildContextLine(b.params, kinds, b.line);
      if (b.built) FindTagRuns(kinds.data(), static_cast<int32_t>(kinds.size()), b.runs);
    }
  });
  for (size_t i = 0; i < n; ++i) {
    TBuilt& b = built[i];
    THitlinerEntryRec& rec = *KnownLines[i].rec;
    rt::MaybeYield();
    rec.conc_line.reset();
    rec.tag_positions_in_line.Clear();
    // A line that could not be built is empty, as BuildLine leaves it.
    if (!b.built) b.line = TContextLine{};
    TakeBuiltLine(b.line, rec);
    AddTagPositions(b.runs, rec);
    if (!rec.tag_context() || QSHolder->WordLength(rec.tag_context().get()) == 0) ComputeTagContext(rec);
  }
}

// ---- encoding and size -----------------------------------------------------------------------

void THitlinerBufferProcessor::UnicodeChangeTo(bool NewIsUnicode) {
  fusing_Unicode = NewIsUnicode;
  // The holder's switch to UTF-16 converts its registered lists' 8-bit lines.
  if (QSHolder && NewIsUnicode && !QSHolder->Unicode()) QSHolder->SetUnicode(true);
  if (fSearchAndDoEngine) fSearchAndDoEngine->Unicode = NewIsUnicode;
}

void THitlinerBufferProcessor::SetCharactersToSaveOnDisk(int32_t n) {
  n = std::clamp(EffectiveCharactersToSave(n), 0, kMaxCharactersToSave);
  fCharactersToSaveonDisk = n;
  ftemp_wchar_kinds.assign(static_cast<size_t>(n) + 2, 0);
}

}  // namespace qs
