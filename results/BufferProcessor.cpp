// The reader's life and its chunk loop: creation, set-up from the shared
// settings, measuring the text, the loop over chunks, and the allocation
// step of each chunk (encoding decision, cut-back, conversion, count and
// character kinds). The pre-processing pipeline is in
// BufferProcessorPipeline.cpp, the processed-buffer stream in
// BufferProcessorStream.cpp.
#include "results/BufferProcessor.h"
#include "engine/ExportText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "reader/BufferProcessorChunks.h"
#include "reader/BufferProcessorEncoding.h"
#include "reader/EntityTable.h"
#include "engine/Progress.h"
#include "engine/SmallRoutines.h"
#include "reader/TagHandler.h"
#include "platform/cpu_features.h"
#include "platform/large_memory.h"
#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace qs {
namespace {

constexpr int64_t kMaxTextBytes = std::numeric_limits<int32_t>::max();
// Bytes of the text's start that decide the encoding in window mode.
constexpr size_t kEncodingProbeBytes = 65536;

bool Logging() { return rt::RuntimeLog().Keeping(); }

void Log(const std::u16string& text) {
  if (Logging()) rt::AddToLogFile(text);
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string TimeText() {
  char b[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(b, sizeof b, "%H:%M:%S", &tm);
  return Ascii(b);
}

const settings::TTextsett_rec32& NoTextSettings() {
  static const settings::TTextsett_rec32 zero{};
  return zero;
}

// NUL characters of the data become spaces (sixteen bytes at a time).
template <class C>
void ReplaceNulsBySpaces(C* t, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  constexpr size_t kPer = 16 / sizeof(C);
  const __m128i zero = _mm_setzero_si128();
  const __m128i space = sizeof(C) == 2 ? _mm_set1_epi16(' ') : _mm_set1_epi8(' ');
  for (; i + kPer <= n; i += kPer) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i nul = sizeof(C) == 2 ? _mm_cmpeq_epi16(v, zero) : _mm_cmpeq_epi8(v, zero);
    if (_mm_movemask_epi8(nul) == 0) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i),
                     _mm_or_si128(_mm_andnot_si128(nul, v), _mm_and_si128(nul, space)));
  }
#endif
  for (; i < n; ++i)
    if (t[i] == C(0)) t[i] = C(' ');
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QS_ASCII_KINDS_AVX512 1
// From i on, runs of 32 ASCII units (NULs made spaces) get their kinds by
// looking up all 32 in the table's first 128 entries at once; stops before
// the first run that holds another unit or is shorter, and returns where.
__attribute__((target("avx512f,avx512bw"))) size_t ClassifyAsciiRuns(char16_t* t, size_t i, size_t n,
                                                                     const uint16_t* table, uint16_t* kinds) {
  const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 32);
  const __m512i t2 = _mm512_loadu_si512(table + 64), t3 = _mm512_loadu_si512(table + 96);
  const __m512i high = _mm512_set1_epi16(static_cast<short>(0xFF80));
  const __m512i bit6 = _mm512_set1_epi16(0x40);
  const __m512i space = _mm512_set1_epi16(' ');
  for (; i + 32 <= n; i += 32) {
    // The units and kinds 1 KiB on are asked for: a chunk is larger than
    // the nearest cache.
    __builtin_prefetch(t + i + 512);
    __builtin_prefetch(kinds + i + 512, 1);
    __m512i v = _mm512_loadu_si512(t + i);
    if (_mm512_test_epi16_mask(v, high) != 0) break;
    const __mmask32 nul = _mm512_cmpeq_epi16_mask(v, _mm512_setzero_si512());
    if (nul != 0) {
      v = _mm512_mask_mov_epi16(v, nul, space);
      _mm512_storeu_si512(t + i, v);
    }
    // Each lookup takes index bits 0-5 from a pair of 32-entry halves.
    const __m512i low = _mm512_permutex2var_epi16(t0, v, t1);
    const __m512i upper = _mm512_permutex2var_epi16(t2, v, t3);
    _mm512_storeu_si512(kinds + i, _mm512_mask_blend_epi16(_mm512_test_epi16_mask(v, bit6), low, upper));
  }
  return i;
}

#endif

// A chunk is classified in parts of at least this many units.
constexpr size_t kLeastClassifiedPart = size_t{1} << 16;

// The file bytes of a unit of a decoded chunk, as its places count them
// (TTextPlaces): one a unit of 8-bit text, two of UTF-16 text.
uint32_t EightBitUnitBytes(char16_t) { return 1; }
uint32_t Utf16UnitBytes(char16_t) { return 2; }

// NUL characters of a UTF-16 chunk become spaces, then every unit gets its
// kind from the runtime's table, and the halves of each surrogate pair get
// the code point's kind, as the runtime's own classification gives them.
// NULs and surrogates are looked for eight units at a time while the table
// is read, so a chunk without them is read once; where the processor has
// 512-bit vectors, runs of ASCII take no table reads at all.
void ClassifyWide(char16_t* t, size_t n, uint16_t* kinds) {
  const uint16_t* table = rt::CharKindTableW();
  size_t i = 0;
  bool surrogates = false;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i sur = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i space = _mm_set1_epi16(' ');
  __m128i seen = _mm_setzero_si128();
#if defined(QS_ASCII_KINDS_AVX512)
  const bool ascii_runs = rt::HasWideVectors();
#else
  const bool ascii_runs = false;
#endif
  // After a try that finds no ASCII run the next waits 256 units, so that
  // text in other scripts pays for few.
  size_t next_try = 0;
  while (i + 8 <= n) {
#if defined(QS_ASCII_KINDS_AVX512)
    if (ascii_runs && i >= next_try) {
      const size_t from = i;
      i = ClassifyAsciiRuns(t, i, n, table, kinds);
      if (i == from) next_try = i + 256;
    }
#endif
    // Up to 32 units here, then the ASCII runs again.
    const size_t stop = ascii_runs ? std::min(n, i + 32) : n;
    for (; i + 8 <= stop; i += 8) {
      auto* at = reinterpret_cast<__m128i*>(t + i);
      const __m128i v = _mm_loadu_si128(at);
      const __m128i nul = _mm_cmpeq_epi16(v, _mm_setzero_si128());
      if (_mm_movemask_epi8(nul) != 0)
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(nul, v), _mm_and_si128(nul, space)));
      seen = _mm_or_si128(seen, _mm_cmpeq_epi16(_mm_and_si128(v, top), sur));
      // Four kinds to a store.
      for (size_t half = 0; half < 8; half += 4) {
        const char16_t* u = t + i + half;
        const uint64_t four = uint64_t{table[u[0]]} | uint64_t{table[u[1]]} << 16 |
                              uint64_t{table[u[2]]} << 32 | uint64_t{table[u[3]]} << 48;
        std::memcpy(kinds + i + half, &four, sizeof four);
      }
    }
  }
  surrogates = _mm_movemask_epi8(seen) != 0;
#endif
  for (; i < n; ++i) {
    if (t[i] == 0) t[i] = u' ';
    kinds[i] = table[t[i]];
    if ((t[i] & 0xF800u) == 0xD800u) surrogates = true;
  }
  if (!surrogates) return;
  for (i = 0; i + 1 < n; ++i) {
    if (t[i] >= 0xD800 && t[i] <= 0xDBFF && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      const uint32_t cp = 0x10000u + ((uint32_t(t[i]) - 0xD800u) << 10) + (uint32_t(t[i + 1]) - 0xDC00u);
      kinds[i] = kinds[i + 1] = rt::CharKindOfCodePoint(cp);
      ++i;
    }
  }
}

}  // namespace

// ---- process-wide state ----------------------------------------------------------------

TGlobalOneTextStats& GlobalOneTextStats() {
  static TGlobalOneTextStats stats;
  return stats;
}

void ClearGlobalOneTextStats() { GlobalOneTextStats() = TGlobalOneTextStats{}; }

int32_t& GlobalLowestJumpTo() {
  static int32_t value = 0;
  return value;
}

std::u16string FileNameWithParentFolderOnly(const std::u16string& full_name) {
  const size_t last = full_name.find_last_of(u"/\\");
  if (last == std::u16string::npos || last == 0) return full_name;
  const size_t parent = full_name.find_last_of(u"/\\", last - 1);
  return parent == std::u16string::npos ? full_name : full_name.substr(parent + 1);
}

// ---- creation and release ----------------------------------------------------------------

TBufferProcessor::TBufferProcessor(TTextoriumholder* AWH, bool AIsFirstFile, bool may_save,
                                   bool ARequiringPrecomposedCharacters, TTextoriumList AListType,
                                   const TChosenFileDetailsFullRec& d, TTextTagHandler* ATagHandler,
                                   TOnUnicodeChangeEvent AOnChangeUnicodeSettingTo,
                                   TUpdateAllFileHandledInfoEvent AOnUpdateAllFileHandledInfo)
    : IsFirstFile(AIsFirstFile),
      RequiringPrecomposedCharacters(ARequiringPrecomposedCharacters),
      WH(AWH),
      fTagHandler(ATagHandler),
      OnChangeUnicodeSettingTo(std::move(AOnChangeUnicodeSettingTo)),
      fOnUpdateAllFileHandledInfo(std::move(AOnUpdateAllFileHandledInfo)),
      fThis_List(AListType),
      section_starts_(std::make_unique<TSectionStartsList>()) {
  (void)may_save;
  BufferDetails.SectionStarts = section_starts_.get();
  SetOneDataToProcess(d);
  if (fTagHandler) {
    fTagHandler->SetArrayOfTextMarkersFoundPtr(BufferDetails.Arr_OfTextMarkersFound.data());
    fTagHandler->SetBufsSectionStarts(section_starts_.get());
  }
  GlobalLowestJumpTo() = 0;
}

TBufferProcessor::~TBufferProcessor() {
  if (fOnUpdateAllFileHandledInfo) {
    try {
      fOnUpdateAllFileHandledInfo(FileHandledInfo, IsFirstFile);
    } catch (...) {
      Log(u"the file-handled report of " + fFullFilename + u" failed");
    }
  }
  // The tag handler outlives the reader: it must not keep pointers into it.
  if (fTagHandler && fTagHandler->MarkerCounters() == BufferDetails.Arr_OfTextMarkersFound.data()) {
    fTagHandler->SetArrayOfTextMarkersFoundPtr(nullptr);
    fTagHandler->SetBufsSectionStarts(nullptr);
  }
}

void TBufferProcessor::SetOneDataToProcess(const TChosenFileDetailsFullRec& d) {
  fone_data_to_process = d;
  fFullFilename.clear();
  if (!d.folder.empty()) {
    fFullFilename = d.folder;
    if (fFullFilename.back() != u'/' && fFullFilename.back() != u'\\') fFullFilename.push_back(u'/');
  }
  fFullFilename += d.short_name;
  FileHandledInfo.InZip = d.zip_entry > 0 ? 1 : 0;
  file_analysed = false;
}

uint16_t TBufferProcessor::TextCodePage() const {
  return ReaderCodePage(WH ? WH->TextSettings().lang.win_codepage : 0);
}

TWordCharacterSettings TBufferProcessor::WordCharacterSettings() const {
  const settings::TTextsett_rec32* ts = WH ? &WH->TextSettings() : nullptr;
  TWordCharacterSettings s;
  s.setting = ts ? ts->reserved1043[0] : 0;
  s.allowed = wide_allowables;
  s.at_end = ts && ts->lang.allow_extra_at_end;
  s.at_start = ts && ts->lang.allow_extra_at_start;
  s.code_page = TextCodePage();
  return s;
}

uint32_t TBufferProcessor::TextLCID() const {
  const int32_t lcid = WH ? WH->TextSettings().lang.lcid : 0;
  return lcid != 0 ? static_cast<uint32_t>(lcid) : 0x0409;
}

bool TBufferProcessor::ComplexScript() const { return WH && WH->TextSettings().complex_script != 0; }

// ---- set-up ------------------------------------------------------------------------------

bool TBufferProcessor::AnalyseFile() {
  int64_t size = 0;
  std::u16string why;
  file_analysed = true;
  measure_failed_ = true;
  FileHandledInfo.FileSize = 0;
  fChunksToDo = 0;
  if (!MeasureText(fFullFilename, fone_data_to_process.zip_entry, &size, &why)) {
    rt::Fail(why);
    not_read_why_ = why;
    return false;
  }
  if (size > kMaxTextBytes) {
    const std::u16string text = u"text of 2 GiB or more not read: " + fFullFilename;
    rt::Fail(text);
    not_read_why_ = text;
    return false;
  }
  Log(u"Analysing " + fFullFilename + u": " + GroupedDigits(size) + u" bytes");
  FileHandledInfo.FileSize = size;
  fChunksToDo = static_cast<int32_t>(size / ChunkBytes());
  measure_failed_ = false;
  return true;
}

void TBufferProcessor::ChunkPlaces(TTextPlaces& places) const {
  // The signature lies before the first chunk's text.
  const bool first_chunk = chunk_start_ == 0;
  if (FileHandledInfo.IsUnicode) {
    places.SetFixed(int64_t{chunk_start_} + (first_chunk ? FileSignatureBytes : 0), 2);
  } else if (ChunkDecodedAsUtf8()) {
    places.SetUtf8(int64_t{chunk_start_} + (first_chunk && FileHandledInfo.HasUTF8Signature ? 3 : 0), TextW(),
                   ValidBufferCharacters());
  } else {
    places.SetFixed(chunk_start_, 1);
  }
  places.SetShifts(chunk_shifts_);
}

size_t TBufferProcessor::ReplaceEntitiesKeepingPlaces(char16_t* text, size_t count, TUnitBytes unit_bytes) {
  std::vector<TUnitEdit> edits;
  count = ReplaceEntitiesInPlace(text, count, EntityTable(), &edits, unit_bytes);
  chunk_shifts_.Compacted(edits);
  return count;
}

bool TBufferProcessor::ReadAsDamagedUtf8(const uint8_t* src, size_t n, bool tail_ok) {
  if (utf8_confirmed_) return true;
  // A text in a code page seldom holds a valid multi-byte sequence at all;
  // a chunk with at least as many of them as bytes that are not UTF-8 is a
  // UTF-8 text with a few bad bytes.
  const TUtf8ChunkResult c = DecodeUtf8Chunk(src, n, nullptr, true, tail_ok);
  if (c.sequences == 0 || c.bad_bytes > c.sequences) return false;
  utf8_confirmed_ = true;
  return true;
}

void TBufferProcessor::NoteBadBytes(size_t bad, const uint8_t* src, size_t first) {
  if (bad == 0 || !fReadTheWholeFile) return;
  if (bad_bytes_ == 0 && first != kNoBadByte)
    first_bad_byte_ = int64_t{chunk_start_} + (src - reinterpret_cast<const uint8_t*>(raw_.data())) +
                      static_cast<int64_t>(first);
  bad_bytes_ += static_cast<int64_t>(bad);
}

bool TBufferProcessor::SetupTheBuffer() {
  ClearGlobalOneTextStats();
  not_read_why_.clear();
  text_empty_ = false;
  if (!AnalyseFile() || FileHandledInfo.FileSize == 0) {
    if (not_read_why_.empty()) {
      not_read_why_ = u"the text is empty";
      text_empty_ = true;
    }
    Log(u"SetupTheBuffer failed");
    return false;
  }
  const settings::TTextsett_rec32& ts = WH ? WH->TextSettings() : NoTextSettings();
  ftag_clearing_max = GetIgnoreTagsSpan();
  Translating_Tags = GetTagsTranslateWanted() > 0;
  Retaining_TagFileTags = GetTagsWanted() > 0;
  const char16_t* header = GetEndOfTextHeader();
  End_Of_Header = header ? std::u16string(header) : std::u16string();
  Cutting_Header = !End_Of_Header.empty();
  Removing_IgnoreTags = ts.ignore_tags.start_symbol[0] != 0 && ts.ignore_tags.end_symbol[0] != 0;
  Marking_IgnoreTags = Removing_IgnoreTags;
  Removing_Punctuation = true;
  fMarking_Text_Elements = true;
  wide_allowables.clear();
  for (int i = 0; i < 10 && ts.lang.extra_ansi[i] != 0; ++i) wide_allowables.push_back(ts.lang.extra_ansi[i]);
  if (!ts.lang.hyphen_breaks_word) wide_allowables.push_back(u'-');
  Removing_unwanted_TagFile_Tags = GetTagsExcludeWanted() > 0;
  ftext_select_atall.Clear();
  if (GetTextSelectingAtAll()) {
    for (int16_t e = 1; e <= kSelectEntries; ++e) {
      settings::TSelectTextFile_RecW rec{};
      GetTextSelectAtAllString(e, &rec);
      ftext_select_atall.StoreSelectionCriterion(e, rec, TextCodePage());
    }
  }
  fCheckingBetween = ftext_select_atall.CheckingBetween();
  fHandlingOnlyPartsOfTexts = fTagHandler && fTagHandler->HandlingOnlyPartsOfText;
  if (fTagHandler) fTagHandler->ClearArrayOfTagsPresent();
  return true;
}

// ---- the chunk loop ------------------------------------------------------------------------

bool TBufferProcessor::ReadAndProcess(int32_t text_number) {
  TMyMemoryStream stream(fReadTheWholeFile, &StartReadingFrom, SpareBufferSize);
  stream.exact_start = !fReadTheWholeFile && ExactWindowStart;
  LibraryProgress().ProgressLongMessage(u"..." + FileNameWithParentFolderOnly(fFullFilename));
  Log(u"TEXT FILE = " + fFullFilename + u" at " + TimeText());
  if (!file_analysed) AnalyseFile();
  if (measure_failed_) return false;
  // Each reading decides the encoding afresh on its first chunk.
  FileHandledInfo.IsUnicode = 0;
  FileHandledInfo.IsHTML = 0;
  FileHandledInfo.NotWanted = 0;
  FileHandledInfo.ConvertedFromUTF8 = 0;
  FileHandledInfo.HasUTF8Signature = 0;
  LittleEndian = false;
  FileSignatureBytes = 0;
  utf8_confirmed_ = false;
  codepage_fallback_ = false;
  last_chunk_ended_at_ = 0;
  bad_bytes_ = 0;
  first_bad_byte_ = 0;
  bool result = true;
  const int64_t size = FileHandledInfo.FileSize;
  if (size > 0) {
    if (!stream.Open(fFullFilename, fone_data_to_process)) {
      rt::Fail(stream.LastError());
      not_read_why_ = stream.LastError();
      result = false;
    } else if (fReadTheWholeFile) {
      int32_t i = 0;
      while (result && rt::StopState() == 0 && stream.Last_chunk_ended_at < size) {
        Log(fone_data_to_process.short_name + u" chunk " + Ascii(std::to_string(i + 1)) + u" of " +
            Ascii(std::to_string(fChunksToDo + 1)) + u" ********");
        const int32_t before = stream.Last_chunk_ended_at;
        result = ProcessChunk(stream, text_number, i);
        HandleTextStatsAtEndOfBuffer(i + 1, fChunksToDo + 1);
        // Progress within the text: the share of its bytes read so far.
        LibraryProgress().ThisPercent(static_cast<int32_t>(
            std::min<int64_t>(100, int64_t{stream.Last_chunk_ended_at} * 100 / std::min(size, kMaxTextBytes))));
        if (fChunksToDo == i && stream.Last_chunk_ended_at < size) ++fChunksToDo;
        // A chunk that moved nothing on (the text shrank under us) ends the loop.
        if (stream.Last_chunk_ended_at <= before) break;
        ++i;
      }
    } else {
      result = rt::StopState() == 0 ? ProcessChunk(stream, -1, 0) : false;
    }
  }
  // The user is told of bytes read as U+FFFD (a warning of the job).
  if (bad_bytes_ > 0)
    rt::Warn(fFullFilename + u": " + Ascii(std::to_string(bad_bytes_)) +
                      (bad_bytes_ == 1 ? u" byte" : u" bytes") + u" not valid in UTF-8 read as U+FFFD, the first at byte " +
                      Ascii(std::to_string(first_bad_byte_)));
  Log(u"TEXT FILE analysed. Size = " + Ascii(std::to_string(size)) + u" (whole file = " +
      (fReadTheWholeFile ? u"True" : u"False") + u") and processed = " + (result ? u"True" : u"False"));
  return result;
}

void TBufferProcessor::ReleaseKinds() {
  kinds_valid_ = false;
  fWCharKindsEnd = nullptr;
}

bool TBufferProcessor::ProcessChunk(TMyMemoryStream& stream, int32_t text_number, int32_t chunk_index) {
  rt::MaybeYield();
  if (fTagHandler) fTagHandler->FileBytePos = stream.Last_chunk_ended_at;
  // Read in parts on several threads, the chunk memory grows on huge pages:
  // the thread that reads meets a few fresh pages, not hundreds.
  if (PrepareInParts) {
    const int64_t most = std::min<int64_t>(stream.CompleteFileSize(), ChunkBytes());
    rt::ReserveOnLargePages(raw_, static_cast<size_t>(std::max<int64_t>(most, 0)) / 2 + 8);
  }
  const int32_t bytes = stream.LoadFromAFile(chunk_index, raw_);
  chunk_start_ = stream.GetChunkFrom();
  last_chunk_ended_at_ = stream.Last_chunk_ended_at;
  // In window mode the chunk lies at the window's start.
  if (fTagHandler) fTagHandler->FileBytePos = chunk_start_;
  fBuffer = StartOfText = raw_.data();
  chunk_wide_ = false;
  BufferDetails.ValidBufferCharacters = bytes;
  if (bytes == 0 && !stream.LastError().empty()) Log(stream.LastError());

  const int64_t text_end = std::min(stream.CompleteFileSize(), kMaxTextBytes);
  const bool reaches_end = stream.Last_chunk_ended_at >= text_end;
  // A chunk is final only when it reaches the end of the text; in whole-file
  // mode a chunk before the last expected one is cut back all the same (a
  // text of exactly 2 MiB is read as two chunks). A ZIP entry is read in
  // chunks like a file.
  const bool final_chunk = reaches_end && (!fReadTheWholeFile || chunk_index >= fChunksToDo);
  final_chunk_ = final_chunk;

  bool ok = bytes > 0;
  try {
    ok = ok && AllocationDone(stream, bytes, chunk_index, final_chunk);
    if (ok && (KeepChunkPlaces || Retaining_Section_Starts)) ChunkPlaces(chunk_places_);
    last_chunk_ended_at_ = stream.Last_chunk_ended_at;
    ok = ok && PreProcessing(chunk_index);
  } catch (const std::exception& e) {
    ReleaseKinds();
    // The stage and its cause, for the frame that reports it.
    throw std::runtime_error(rt::Utf16ToUtf8(BugReportMessage()) + " " + e.what());
  }
  if (!ok || FileHandledInfo.NotWanted) {
    ReleaseKinds();
    return ok;
  }
  rt::MaybeYield();
  int32_t jump = FirstJumpPosition(fone_data_to_process);
  if (jump > 0 && chunk_start_ > 0) jump -= chunk_start_;
  GlobalLowestJumpTo() = jump;
  bool result = true;
  struct Release {
    TBufferProcessor* p;
    ~Release() { p->ReleaseKinds(); }
  } release{this};
  if (stream.Last_chunk_ended_at >= jump)
    result = ProcessAChunkOfFile(fReadTheWholeFile ? text_number : -1, chunk_index, fChunksToDo);
  return result;
}

// ---- allocation: encoding, cut-back, conversion, count, kinds -------------------------------

void TBufferProcessor::DecideEncoding(const uint8_t* bytes, int32_t count, bool window_probe, bool whole_text) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  FileHandledInfo.HasUTF8Signature = 0;
  std::memset(fTextSignature, 0, sizeof fTextSignature);
  std::memcpy(fTextSignature, bytes, std::min<size_t>(n, 4));
  bool unicode;
  if (n < 3) {
    unicode = false;
  } else if (rt::UnicodeSigned(bytes, n)) {
    unicode = true;
    FileSignatureBytes = 2;
    LittleEndian = rt::UnicodeByteReversed(bytes, n);
  } else {
    // Bytes that are the whole text must be a whole number of units (an odd
    // count is no UTF-16); a part of a longer text is tested on its whole units.
    unicode = rt::IsTextUnicode(bytes, whole_text ? n : n & ~size_t{1});
  }
  FileHandledInfo.IsUnicode = unicode ? 1 : 0;
  FileHandledInfo.IsHTML = 0;
  if (unicode) {
    if (WH) WH->SetUnicode(true);
    if (fTagHandler) fTagHandler->SetUse_Unicode(true);
    // The HTML test on the first characters after the mark, in text order.
    const size_t skip = static_cast<size_t>(FileSignatureBytes);
    char16_t first[6] = {};
    const size_t units = std::min<size_t>((n - skip) / 2, 6);
    for (size_t k = 0; k < units; ++k) {
      const uint8_t a = bytes[skip + 2 * k], b = bytes[skip + 2 * k + 1];
      first[k] = LittleEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>(a | (b << 8));
    }
    if (units == 6 && (n - skip) / 2 > 5 && IsHTMLStart(first, (n - skip) / 2)) {
      FileHandledInfo.IsHTML = 1;
      if (WH) WH->SetUnicode(true);
    }
    return;
  }
  const bool signature = rt::IsUTF8Signature(bytes, n);
  FileHandledInfo.HasUTF8Signature = signature ? 1 : 0;
  if (signature) {
    utf8_confirmed_ = true;
    const uint8_t options = GetConvertTextFileOptions();
    if (!window_probe && (options & 8) && (options & 4) && !rt::RunWithoutErrorMessages() &&
        LibraryProgress().SuspendProgress()) {
      int32_t answer = kAnswerToSaveNo;
      if (AskToSaveInUnicode) {
        answer = AskToSaveInUnicode(fFullFilename);
      } else {
        // Without a dialog the answer is "no to all": no text is rewritten,
        // and the question, told once, is not asked again for the next texts.
        rt::Warn(u"Save " + fFullFilename + u" and the other texts with a UTF-8 signature in Unicode (UTF-16)? "
                 u"(answered: no to all)");
        answer = kAnswerToSaveNoToAll;
      }
      if (answer == kAnswerToSaveNoToAll || answer == kAnswerToSaveYesToAll)
        SetConvertTextFileOptions(static_cast<uint8_t>(options & ~4u));
      LibraryProgress().ResumeProgress();
      if (answer == kAnswerToSaveYes || answer == kAnswerToSaveYesToAll) {
        PleaseConvertTheFileToUnicode = true;
        return;
      }
    }
    if (WH) WH->SetUnicode(true);
  }
  const size_t skip = signature ? 3 : 0;
  if (IsHTMLStart(bytes + skip, n - skip)) {
    FileHandledInfo.IsHTML = 1;
    if (WH) WH->SetUnicode(true);
  }
}

template <class U>
size_t TBufferProcessor::OffOpenTag(const U* raw, size_t end) const {
  if (!fTagHandler || ftag_clearing_max <= 0) return end;
  const settings::TIgnore_tag_type& pairs = fTagHandler->UnwantedTags();
  int n = 0;
  while (n < 6 && pairs.start_symbol[n] != 0) ++n;
  // Raw units before decoding: a tag of span characters takes at most four
  // times as many bytes (or units with entities in it).
  const size_t reach = static_cast<size_t>(ftag_clearing_max) * 4;
  if constexpr (sizeof(U) == 2)
    return CutBackOffOpenTag16(raw, end, pairs.start_symbol, pairs.end_symbol, n, reach);
  else
    return CutBackOffOpenTag8(raw, end, pairs.start_symbol, pairs.end_symbol, n, reach);
}

bool TBufferProcessor::AllocationDone(TMyMemoryStream& stream, int32_t bytes, int32_t chunk_index,
                                      bool final_chunk) {
  SetProcessingStage(u"allocating memory", u"AllocationDone");
  kinds_done_ = 0;
  chunk_shifts_.Clear();
  chunk_utf8_ = false;
  auto* raw = reinterpret_cast<uint8_t*>(raw_.data());
  const bool first_chunk = chunk_index == 0;
  if (first_chunk) {
    if (fReadTheWholeFile) {
      DecideEncoding(raw, bytes, false, int64_t{chunk_start_} + bytes >= stream.CompleteFileSize());
    } else {
      // A window lies anywhere in the text: the text's start decides.
      std::vector<uint8_t> probe;
      if (!stream.ReadTextStart(probe, WindowProbeBytes > 0 ? WindowProbeBytes : kEncodingProbeBytes)) return false;
      DecideEncoding(probe.data(), static_cast<int32_t>(probe.size()), true,
                     static_cast<int64_t>(probe.size()) >= stream.CompleteFileSize());
      if (!FileHandledInfo.IsUnicode && !probe.empty()) {
        const size_t skip = FileHandledInfo.HasUTF8Signature ? 3 : 0;
        std::vector<char16_t> scratch(probe.size() + 4);
        const bool whole = static_cast<int64_t>(probe.size()) >= stream.CompleteFileSize();
        const TUtf8ChunkResult r =
            DecodeUtf8Chunk(probe.data() + skip, probe.size() - skip, scratch.data(), false, whole);
        // As a whole reading decides: a few bad bytes leave a text UTF-8.
        if (!r.valid && !ReadAsDamagedUtf8(probe.data() + skip, probe.size() - skip, whole)) codepage_fallback_ = true;
        if (r.valid && r.non_ascii) utf8_confirmed_ = true;
      }
      if (WindowDecodedAs != 0) {
        codepage_fallback_ = WindowDecodedAs == 2;
        utf8_confirmed_ = WindowDecodedAs == 1;
      }
    }
    if (PleaseConvertTheFileToUnicode) return false;
  }
  const bool at_text_start = chunk_start_ == 0;
  size_t count;
  if (FileHandledInfo.IsUnicode) {
    const size_t skip = at_text_start ? static_cast<size_t>(FileSignatureBytes) : 0;
    char16_t* u = raw_.data() + skip / 2;
    size_t n = (static_cast<size_t>(bytes) - std::min<size_t>(skip, static_cast<size_t>(bytes))) / 2;
    ReserveChunkBuffers(static_cast<size_t>(bytes) / 2, false);
    if (LittleEndian) rt::SwapUtf16Bytes(u, n);
    if (!final_chunk && !(KeepWindowEnd && !fReadTheWholeFile)) {
      const size_t keep = OffOpenTag(u, CutBackChunkEnd16(u, n));
      const size_t odd = (static_cast<size_t>(bytes) - skip) & 1;
      const int32_t back = static_cast<int32_t>((n - keep) * 2 + odd);
      stream.Last_chunk_ended_at -= back;
      n = keep;
    }
    if (RequiringPrecomposedCharacters) {
      // Each composed mark took its units (two bytes each) out of the chunk.
      std::vector<std::pair<size_t, size_t>> taken_out;
      n = rt::Precompose(u, n, u, &taken_out);
      std::vector<TUnitEdit> edits;
      for (const auto& [at, units] : taken_out)
        edits.push_back(TUnitEdit{static_cast<int32_t>(at), static_cast<int32_t>(units), 2 * static_cast<int64_t>(units)});
      chunk_shifts_.Compacted(edits);
    }
    if (WH) WH->SetUnicode(true);
    if (fTagHandler) fTagHandler->SetUse_Unicode(true);
    if (FileHandledInfo.IsHTML) n = ReplaceEntitiesKeepingPlaces(u, n, &Utf16UnitBytes);
    if (OnChangeUnicodeSettingTo) OnChangeUnicodeSettingTo(true);
    // NULs become spaces as the chunk is classified.
    count = n;
    if (final_chunk) u[count++] = u' ';
    u[count] = 0;
    u[count + 1] = 0;
    chunk_wide_ = true;
    fBuffer = StartOfText = u;
  } else {
    size_t skip = 0;
    uint8_t* b = raw;
    size_t n = static_cast<size_t>(bytes);
    if (!final_chunk && !(KeepWindowEnd && !fReadTheWholeFile)) {
      const size_t keep = OffOpenTag(b, CutBackChunkEnd8(b, n));
      stream.Last_chunk_ended_at -= static_cast<int32_t>(n - keep);
      n = keep;
    }
    const bool convert = (WH && WH->Unicode()) || ComplexScript();
    ReserveChunkBuffers(static_cast<size_t>(bytes), convert);
    if (!convert) {
      char* t = reinterpret_cast<char*>(b);
      ReplaceNulsBySpaces(t, n);
      count = n;
      if (final_chunk) t[count++] = ' ';
      t[count] = 0;
      chunk_wide_ = false;
      fBuffer = StartOfText = t;
    } else {
      if (at_text_start && FileHandledInfo.HasUTF8Signature) skip = std::min<size_t>(3, n);
      const uint8_t* src = b + skip;
      const size_t m = n - skip;
      if (wide_.size() < m + 4) wide_.resize(m + 4);
      size_t units = 0;
      bool as_utf8 = false;
      const size_t parts = PrepareInParts && fReadTheWholeFile ? std::min(PartsWanted(), m / kLeastClassifiedPart) : 1;
      if (parts > 1) {
        // Entities change the text after decoding: an HTML text is
        // classified afterwards, as a whole.
        units = ConvertInParts(src, m, final_chunk, parts, !FileHandledInfo.IsHTML, &as_utf8);
      } else if (!codepage_fallback_ && fReadTheWholeFile && !FileHandledInfo.IsHTML &&
                 DecodeAndClassifyInPieces(src, m, final_chunk, &units)) {
        as_utf8 = true;
      } else if (!codepage_fallback_) {
        chunk_shifts_.Clear();
        const bool tail_ok = final_chunk;
        // A window may cut sequences at both ends: it is decoded leniently.
        // The bytes of a character cut at its start are not read as
        // characters of their own: the window's text begins after them, so
        // that byte positions counted from its start stay true.
        size_t lead = 0;
        if (!fReadTheWholeFile && !at_text_start)
          while (lead < 3 && lead < m && (src[lead] & 0xC0) == 0x80) ++lead;
        TUtf8ChunkResult r =
            DecodeUtf8Chunk(src + lead, m - lead, wide_.data(), !fReadTheWholeFile, tail_ok, &chunk_shifts_);
        if (r.valid && lead > 0) chunk_start_ += static_cast<int32_t>(lead);
        if (!r.valid && lead > 0) {
          chunk_shifts_.Clear();
          r = DecodeUtf8Chunk(src, m, wide_.data(), !fReadTheWholeFile, tail_ok, &chunk_shifts_);
        }
        if (r.valid) {
          as_utf8 = true;
          units = r.units;
          if (r.non_ascii) utf8_confirmed_ = true;
          NoteBadBytes(r.bad_bytes, src + lead, r.first_bad);  // a sequence the text's end cut
        } else if (ReadAsDamagedUtf8(src, m, tail_ok)) {
          // U+FFFD for the bad bytes.
          chunk_shifts_.Clear();
          r = DecodeUtf8Chunk(src, m, wide_.data(), true, tail_ok, &chunk_shifts_);
          as_utf8 = true;
          units = r.units;
          NoteBadBytes(r.bad_bytes, src, r.first_bad);
        } else {
          codepage_fallback_ = true;
        }
      }
      if (!as_utf8 && parts <= 1) {
        chunk_shifts_.Clear();
        units = DecodeCodePageChunk(TextCodePage(), src, m, wide_.data(), &chunk_shifts_);
      }
      if (as_utf8) FileHandledInfo.ConvertedFromUTF8 = 1;
      chunk_utf8_ = as_utf8;
      char16_t* u = wide_.data();
      if (fTagHandler) fTagHandler->SetUse_Unicode(true);
      if (FileHandledInfo.IsHTML)
        units = ReplaceEntitiesKeepingPlaces(u, units, as_utf8 ? &Utf8UnitBytes : &EightBitUnitBytes);
      if (OnChangeUnicodeSettingTo) OnChangeUnicodeSettingTo(true);
      // NULs become spaces as the chunk is classified.
      count = units;
      if (final_chunk) u[count++] = u' ';
      u[count] = 0;
      u[count + 1] = 0;
      chunk_wide_ = true;
      fBuffer = StartOfText = u;
    }
  }
  last_chunk_ended_at_ = stream.Last_chunk_ended_at;
  BufferDetails.ValidBufferCharacters = static_cast<int32_t>(count);
  rt::MaybeYield();
  return ClassifyChunk();
}

size_t TBufferProcessor::ConvertInParts(const uint8_t* src, size_t m, bool tail_ok, size_t parts, bool classify,
                                        bool* as_utf8) {
  char16_t* out = wide_.data();
  uint16_t* kinds = fwchar_kinds.data();
  *as_utf8 = false;
  if (!codepage_fallback_) {
    // The parts are counted first (strictly, as the whole would be
    // decoded), so that each is then decoded where it belongs and
    // classified while it is in the cache.
    const std::vector<size_t> cuts = Utf8PartCuts(src, m, parts, kLeastClassifiedPart);
    const size_t k = cuts.size() - 1;
    std::vector<TUtf8ChunkResult> counted(k);
    bool lenient = false;
    const auto count_parts = [&] {
      RunParts(k, [&](size_t j) {
        counted[j] = DecodeUtf8Part(src + cuts[j], cuts[j + 1] - cuts[j], nullptr, lenient, tail_ok, j + 1 < k);
      });
    };
    count_parts();
    bool valid = true, non_ascii = false;
    for (const TUtf8ChunkResult& r : counted) {
      valid = valid && r.valid;
      non_ascii = non_ascii || r.non_ascii;
    }
    if (valid) {
      *as_utf8 = true;
      if (non_ascii) utf8_confirmed_ = true;
    } else if (ReadAsDamagedUtf8(src, m, tail_ok)) {
      // U+FFFD for the bad bytes.
      lenient = true;
      count_parts();
      *as_utf8 = true;
    } else {
      codepage_fallback_ = true;
    }
    if (*as_utf8) {
      size_t bad = 0, first = kNoBadByte;
      for (size_t j = 0; j < k; ++j) {
        bad += counted[j].bad_bytes;
        if (first == kNoBadByte && counted[j].first_bad != kNoBadByte) first = cuts[j] + counted[j].first_bad;
      }
      NoteBadBytes(bad, src, first);
    }
    if (*as_utf8) {
      std::vector<size_t> at(k + 1, 0);
      for (size_t j = 0; j < k; ++j) at[j + 1] = at[j] + counted[j].units;
      std::vector<TPlaceShifts> shifts(k);
      RunParts(k, [&](size_t j) {
        DecodeUtf8Part(src + cuts[j], cuts[j + 1] - cuts[j], out + at[j], lenient, tail_ok, j + 1 < k, &shifts[j]);
        if (classify) ClassifyWide(out + at[j], counted[j].units, kinds + at[j]);
      });
      for (size_t j = 0; j < k; ++j) chunk_shifts_.Append(shifts[j], static_cast<int32_t>(at[j]));
      if (classify) kinds_done_ = at[k];
      return at[k];
    }
  }
  const uint16_t cp = TextCodePage();
  const rt::CodePageMap* map = rt::GetCodePageMap(cp);
  if (!map || map->double_byte) return DecodeCodePageChunk(cp, src, m, out, &chunk_shifts_);
  // A single-byte code page writes one unit for each byte, in its place.
  RunParts(parts, [&](size_t j) {
    const size_t from = m / parts * j, to = j + 1 < parts ? m / parts * (j + 1) : m;
    DecodeCodePageChunk(cp, src + from, to - from, out + from);
    if (classify) ClassifyWide(out + from, to - from, kinds + from);
  });
  if (classify) kinds_done_ = m;
  return m;
}

bool TBufferProcessor::DecodeAndClassifyInPieces(const uint8_t* src, size_t m, bool tail_ok, size_t* units) {
  const std::vector<size_t> cuts = Utf8PartCuts(src, m, m / kLeastClassifiedPart, kLeastClassifiedPart);
  const size_t k = cuts.size() - 1;
  if (k < 2) return false;
  char16_t* out = wide_.data();
  uint16_t* kinds = fwchar_kinds.data();
  size_t at = 0;
  bool non_ascii = false;
  TPlaceShifts piece;
  size_t tail_bad = 0, tail_first = kNoBadByte;
  for (size_t j = 0; j < k; ++j) {
    piece.Clear();
    const TUtf8ChunkResult r =
        DecodeUtf8Part(src + cuts[j], cuts[j + 1] - cuts[j], out + at, false, tail_ok, j + 1 < k, &piece);
    if (!r.valid) {
      chunk_shifts_.Clear();
      return false;
    }
    chunk_shifts_.Append(piece, static_cast<int32_t>(at));
    if (r.bad_bytes > 0 && tail_bad == 0) {
      tail_bad = r.bad_bytes;
      tail_first = cuts[j] + r.first_bad;
    }
    ClassifyWide(out + at, r.units, kinds + at);
    at += r.units;
    non_ascii = non_ascii || r.non_ascii;
  }
  if (non_ascii) utf8_confirmed_ = true;
  NoteBadBytes(tail_bad, src, tail_first);  // a sequence the text's end cut
  kinds_done_ = at;
  *units = at;
  return true;
}

void TBufferProcessor::ReserveChunkBuffers(size_t units, bool converting) {
  // A chunk of `units` raw units gives at most that many characters, one
  // more for the closing space, and two words of 0 after its kinds.
  if (PrepareInParts) {
    if (converting) rt::ReserveOnLargePages(wide_, units + 4);
    rt::ReserveOnLargePages(fwchar_kinds, units + 3);
  }
  if (converting && wide_.size() < units + 4) wide_.resize(units + 4);
  if (fwchar_kinds.size() < units + 3) fwchar_kinds.resize(units + 3);
}

bool TBufferProcessor::ClassifyChunk() {
  const size_t count = static_cast<size_t>(BufferDetails.ValidBufferCharacters);
  if (fwchar_kinds.size() < count + 2) fwchar_kinds.resize(count + 2);
  uint16_t* kinds = fwchar_kinds.data();
  bool ok;
  if (chunk_wide_) {
    char16_t* t = TextW();
    const size_t parts = std::min(PartsWanted(), count / kLeastClassifiedPart);
    if (kinds_done_ > 0 && kinds_done_ <= count) {
      // Classified as decoded: what follows (the closing space) is left.
      ClassifyWide(t + kinds_done_, count - kinds_done_, kinds + kinds_done_);
    } else if (parts > 1) {
      // Each unit's kind is its own (a surrogate pair's two halves share
      // the code point's): parts cut between two units that are not the
      // halves of one pair are classified alike apart or together.
      std::vector<size_t> cuts{0};
      for (size_t j = 1; j < parts; ++j) {
        size_t b = count / parts * j;
        if (t[b - 1] >= 0xD800 && t[b - 1] <= 0xDBFF && t[b] >= 0xDC00 && t[b] <= 0xDFFF) ++b;
        cuts.push_back(b);
      }
      cuts.push_back(count);
      RunParts(parts, [&](size_t j) { ClassifyWide(t + cuts[j], cuts[j + 1] - cuts[j], kinds + cuts[j]); });
    } else {
      ClassifyWide(t, count, kinds);
    }
    ok = true;
  } else {
    ok = rt::GetCharKindsA(TextA(), count, TextCodePage(), kinds);
  }
  kinds[count] = 0;
  kinds[count + 1] = 0;
  if (!ok) return false;
  if (chunk_wide_ && FileHandledInfo.IsUnicode && RequiringPrecomposedCharacters) {
    const char16_t* t = TextW();
    for (size_t i = 0; i < count; ++i) {
      if (t[i] == 0x200D) kinds[i] = rt::C1_DEFINED;
      else if (t[i] == 0x200C) kinds[i] = rt::C1_DEFINED | rt::C1_ALPHA;
    }
  }
  fWCharKindsEnd = kinds + count + 1;
  kinds_valid_ = true;
  return true;
}

}  // namespace qs
