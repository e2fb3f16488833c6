// TBufferProcessor: reads one text (a file, or an entry of a ZIP archive)
// chunk by chunk, decides its encoding on the first chunk, brings it to
// UTF-16 where the text or the computation needs it, classifies every
// character in a kind array (one 16-bit word per character, then two words
// of 0), runs the pre-processing pipeline (selection criteria, header cut,
// text markers, multi-word-unit spans, tags, allowed in-word characters,
// mid-word punctuation) and hands each prepared chunk to the chunk step of a
// derived processor (the word-list and vedivarance readers), which overrides
// SetupTheBuffer (calling the base first), ProcessAChunkOfFile and
// HandleTextStatsAtEndOfBuffer.
//
// Chunks: whole-file mode reads 2 MiB at a time from the end of the previous
// chunk. A chunk that does not end the text is cut back in the raw bytes,
// before any decoding: within its last 9,999 characters (bytes for 8-bit and
// UTF-8 texts, 16-bit units for UTF-16) the last code of 31 or less, failing
// that the last code of 32 or less, ends it and begins the next chunk; when
// none is found the chunk still ends on a UTF-8 sequence boundary and never
// between the halves of a surrogate pair. So joining the chunks gives the
// text exactly once, whatever the encoding. A ZIP entry is one chunk (up to
// the extraction cap). Window mode reads one window of the text from
// StartReadingFrom (rounded down to a multiple of 256) and calls the chunk
// step once with text number -1.
//
// Encoding: a UTF-16 byte-order mark of either order makes the text UTF-16
// (byte-swapped chunk by chunk when the mark is FE FF); without a mark the
// deterministic IsTextUnicode test decides; otherwise the text is 8-bit.
// An 8-bit text is brought to UTF-16 when the holder is Unicode, the text
// settings ask for complex scripts, or the text is HTML or has a UTF-8
// signature: strict UTF-8 when the chunk is valid UTF-8, otherwise the text
// settings' code page (offset 46; 0 is the system ANSI code page). Once a
// text has shown valid multi-byte UTF-8, a later damaged chunk is decoded as
// UTF-8 with U+FFFD for the bad bytes; once it has fallen back to the code
// page it stays there. The source text is never rewritten.
//
// The processed-buffer stream (SaveProcessedBufferToStream and its reader),
// all integers little-endian:
//   unless continuing: the 56 bytes of FileHandledInfo (TFileHandledRec)
//   UInt8  1 when the chunk text is UTF-16, 0 when 8-bit
//   the chunk text as a word of unknown length (engine/StreamForms.h):
//          Int32 n, then n units of that width (n = ValidBufferCharacters)
//   Int32  k, the number of kind words (n + 2), then k x UInt16
//   80 bytes of BufferDetails:
//     0 UInt8 HasMediaTags; 1 UInt8 HasSectionTags; 2 two bytes 0;
//     4 Int32 ValidBufferCharacters; 8 four bytes 0 (the list's place);
//     12 8 x Int32 text markers found (slots 14-21); 44 36 bytes 0
//   the section starts (reader/SectionStarts.h form)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reader/EntityTable.h"
#include "reader/SectionStarts.h"
#include "reader/TagHandler.h"
#include "reader/TextPlaces.h"
#include "reader/TextSelection.h"
#include "results/Signatures.h"
#include "results/Textoriumholder.h"
#include "texts/ChosenTextsRecords.h"

namespace qs {

class TTextTagHandler;
class TMyMemoryStream;

inline constexpr int32_t kChunkBytes = 0x200000;  // 2,097,152
inline constexpr int32_t kCutBackSearchChars = 9999;
inline constexpr uint32_t kDefaultSpareBufferSize = 10000;
inline constexpr uint32_t kWindowAlignment = 256;
// Bytes the chunk memory carries after the data: a space and three NULs.
inline constexpr int32_t kChunkSlackBytes = 8;
inline constexpr int32_t kBufferDetailsBytes = 80;

// Kind words the reader itself writes (the tag handler writes the others).
inline constexpr uint16_t kKindCutHeader = 0x0000;
inline constexpr uint16_t kKindCutLowerCaseWord = 0x0008;
inline constexpr uint16_t kKindMultiWordUnitJoin = 0x0302;

// Answers of the question whether to save a text in UTF-16.
inline constexpr int32_t kAnswerToSaveYes = 6;
inline constexpr int32_t kAnswerToSaveNo = 7;
inline constexpr int32_t kAnswerToSaveNoToAll = 9;
inline constexpr int32_t kAnswerToSaveYesToAll = 10;

// Called when the reader finds that the text is (or is made) UTF-16.
using TOnUnicodeChangeEvent = std::function<void(bool NewIsUnicode)>;
// Called when the reader is freed with what it learned about the text.
using TUpdateAllFileHandledInfoEvent = std::function<void(const TFileHandledRec& info, bool first_file)>;
// Asks whether to save the text (full name given) in UTF-16; one of the
// answers above. Without one the question is logged and answered "no".
using TAskToSaveInUnicode = std::function<int32_t(const std::u16string& full_filename)>;

// What the reader learned about the current chunk (stored form: 80 bytes,
// see the file comment; the section-starts list is streamed after it).
struct TBufferDetailsRec {
  bool HasMediaTags = false;
  bool HasSectionTags = false;
  int32_t ValidBufferCharacters = 0;
  TSectionStartsList* SectionStarts = nullptr;  // owned by the reader
  std::array<int32_t, 8> Arr_OfTextMarkersFound{};  // slots 14..21
};

// The process-wide statistics of the text being read (words, sentences,
// paragraphs, headings, sections), cleared when a reader is set up and
// filled by the searches that read the text.
struct TGlobalOneTextStats {
  std::array<int32_t, 5> number{};
  std::array<int32_t, 5> position{};
  std::array<int32_t, 5> out_of{};
};
TGlobalOneTextStats& GlobalOneTextStats();
void ClearGlobalOneTextStats();
// The process-wide lowest jump position of the text being read (bytes):
// chunks ending before it skip the chunk step.
int32_t& GlobalLowestJumpTo();

// The name with only its parent folder ("folder/name"), for progress texts.
std::u16string FileNameWithParentFolderOnly(const std::u16string& full_name);

// An allocator whose elements are left uninitialised when a vector grows:
// the chunk buffers are written before they are read, so zero-filling
// megabytes of them for each text would be wasted work.
template <class T>
struct TUninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitialisedAllocator<U>;
  };
  TUninitialisedAllocator() = default;
  template <class U>
  TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};
using TKindsBuffer = std::vector<uint16_t, TUninitialisedAllocator<uint16_t>>;

// The settings of PrepareWordCharacters, as a reader gathers them from
// the text settings: the number-separator switch (reserved1043[0]), the
// allowed in-word characters, where else they may stand, and the code page
// of 8-bit text.
struct TWordCharacterSettings {
  uint8_t setting = 0;
  std::u16string allowed;
  bool at_end = false;
  bool at_start = false;
  uint16_t code_page = 1252;
};

class TBufferProcessor {
 public:
  // The holder and the tag handler are not owned and must outlive the
  // reader; the tag handler may be null (no tag work). may_save is kept
  // for callers but has no effect.
  TBufferProcessor(TTextoriumholder* AWH, bool AIsFirstFile, bool may_save,
                   bool ARequiringPrecomposedCharacters, TTextoriumList AListType,
                   const TChosenFileDetailsFullRec& d, TTextTagHandler* ATagHandler,
                   TOnUnicodeChangeEvent AOnChangeUnicodeSettingTo,
                   TUpdateAllFileHandledInfoEvent AOnUpdateAllFileHandledInfo);
  // Reports FileHandledInfo to the file-handled event, then releases the
  // reader; the tag handler no longer points into it.
  virtual ~TBufferProcessor();
  TBufferProcessor(const TBufferProcessor&) = delete;
  TBufferProcessor& operator=(const TBufferProcessor&) = delete;

  // ---- virtual operations, in slot order ----
  virtual bool ReadProcessedBufferFromStream(TQSStream& s, bool continuing);
  virtual bool SaveProcessedBufferToStream(TQSStream& s, bool continuing);
  virtual bool AfterPreProcessing() { return true; }
  virtual void HandleTextStatsAtEndOfBuffer(int32_t chunk_number, int32_t chunk_count) {}
  // Reads the switches from the shared settings and measures the text; False
  // for a text of no bytes, one that cannot be measured, or one of 2 GiB or
  // more (outside the reader's range; a failure text is set).
  virtual bool SetupTheBuffer();
  // The derived processor's work on the prepared chunk; False in the base.
  virtual bool ProcessAChunkOfFile(int32_t text_number, int32_t chunk_index, int32_t last_chunk_index) {
    return false;
  }

  // The chunk loop; True when every chunk processed succeeded. A text that
  // cannot be opened or read gives False (logged). text_number is 1-based;
  // window mode passes -1 to the chunk step whatever is given.
  bool ReadAndProcess(int32_t text_number);
  // Why SetupTheBuffer or ReadAndProcess refused the text ("the text is
  // empty", or what measuring or opening it met); empty when they did not.
  const std::u16string& NotReadWhy() const { return not_read_why_; }
  // SetupTheBuffer refused the text because it has no bytes.
  bool TextIsEmpty() const { return text_empty_; }

  // Kind words of words that begin in lower case become spaces (8).
  void CutLowerCaseWords();
  void CutUpperCaseWords() {}
  // Upper-cases the chunk with the text settings' locale (1:1).
  void Capitalise();
  // Allowed characters inside numbers and words get the kinds under which
  // the word cutter keeps them inside the token.
  void HandleAllowables();

  // ---- the current chunk (valid inside the chunk step) ----
  // True when the chunk text is UTF-16 (char16_t), false for 8-bit (char).
  bool ChunkIsUnicode() const { return chunk_wide_; }
  void* Buffer() const { return fBuffer; }
  char16_t* TextW() const { return static_cast<char16_t*>(StartOfText); }
  char* TextA() const { return static_cast<char*>(StartOfText); }
  int32_t ValidBufferCharacters() const { return BufferDetails.ValidBufferCharacters; }
  uint16_t* Wchar_Kinds() { return kinds_valid_ ? fwchar_kinds.data() : nullptr; }
  uint16_t* WChar_Kinds_Start() { return Wchar_Kinds(); }
  // Element ValidBufferCharacters + 1 of the kind array.
  uint16_t* WChar_Kinds_End() { return fWCharKindsEnd; }
  // Byte position of the chunk in the text (also the tag handler's FileBytePos).
  int32_t ChunkStartByte() const { return chunk_start_; }
  // The text was found not to be UTF-8 and is decoded by its code page.
  bool DecodedByCodePage() const { return codepage_fallback_; }
  // Byte position just after the chunk (the next chunk starts here).
  int32_t LastChunkEndedAt() const { return last_chunk_ended_at_; }
  // The chunk being processed reaches the end of its text.
  bool FinalChunk() const { return final_chunk_; }
  // Where the chunk's units lie in its file (reader/TextPlaces.h): ask
  // before the chunk's units are rewritten.
  void ChunkPlaces(TTextPlaces& places) const;
  // The chunk was decoded from UTF-8 (its places count UTF-8 lengths).
  bool ChunkDecodedAsUtf8() const { return chunk_wide_ && !FileHandledInfo.IsUnicode && chunk_utf8_; }
  // How far the chunk's units lie from the base count of its places (one
  // byte a unit of 8-bit text, two of UTF-16, the UTF-8 length of a unit
  // decoded from UTF-8; the signature before the first): what entities,
  // precomposition and bytes that are not one unit each shifted.
  const TPlaceShifts& ChunkPlaceShifts() const { return chunk_shifts_; }
  // With KeepChunkPlaces set (or section starts kept), the places of each
  // chunk as decoded, made before any pass rewrites a unit (mid-word
  // punctuation becomes a space, which would count one byte for three).
  TTextPlaces& ChunkPlacesAsDecoded() { return chunk_places_; }

  // ---- properties ----
  const std::u16string& FullFilename() const { return fFullFilename; }
  TTextTagHandler* TagHandler() const { return fTagHandler; }
  TTextoriumList ThisList() const { return fThis_List; }
  TTextoriumholder* Holder() const { return WH; }
  bool Marking_Text_Elements() const { return fMarking_Text_Elements; }
  void SetMarking_Text_Elements(bool v) { fMarking_Text_Elements = v; }
  const TChosenFileDetailsFullRec& OneDataToProcess() const { return fone_data_to_process; }
  void SetOneDataToProcess(const TChosenFileDetailsFullRec& d);
  bool ReadTheWholeFile() const { return fReadTheWholeFile; }
  void SetReadTheWholeFile(bool v) { fReadTheWholeFile = v; }
  int32_t TagClearingMax() const { return ftag_clearing_max; }
  void SetTagClearingMax(int32_t v) { ftag_clearing_max = v; }
  int32_t HeaderLengthInChars() const { return fHeaderLengthInChars; }
  int32_t ChunksToDo() const { return fChunksToDo; }
  const std::u16string& Wide_Allowables() const { return wide_allowables; }
  const TTextSelectionCriteria& WholeTextCriteria() const { return ftext_select_atall; }
  bool TextAnalysed() const { return file_analysed; }

  // ---- fields that carry the design ----
  TFileHandledRec FileHandledInfo{};
  TBufferDetailsRec BufferDetails;
  uint8_t fTextSignature[4] = {};
  bool IsFirstFile = false;
  bool LittleEndian = false;  // the text's mark was FE FF: every chunk is byte-swapped
  bool RequiringPrecomposedCharacters = false;
  int32_t KnownBytePosition = 0;
  int32_t FileSignatureBytes = 0;  // 2 after a UTF-16 byte-order mark
  uint32_t SpareBufferSize = kDefaultSpareBufferSize;  // window size in bytes
  uint32_t StartReadingFrom = 0;  // window mode: byte position of the window
  // Window mode, for a chunk of a whole reading read again as it was read:
  // an 8-bit text decoded as that reading decoded it (0: as the text's
  // start decides; 1: as UTF-8; 2: by the code page), the window taken from
  // StartReadingFrom exactly (not rounded down), and its end kept where it
  // is (not cut back to a safe place).
  int8_t WindowDecodedAs = 0;
  // Window mode: the bytes of the text's start that decide its encoding (0: the usual 64 KiB).
  uint32_t WindowProbeBytes = 0;
  bool ExactWindowStart = false;
  bool KeepWindowEnd = false;
  int64_t CurrentStreamSize = 0;
  // Pipeline switches.
  bool PleaseConvertTheFileToUnicode = false;
  bool Retaining_TagFileTags = false;
  bool Retaining_Section_Starts = false;
  bool Cutting_Header = false;
  bool Marking_IgnoreTags = false;
  bool Removing_unwanted_TagFile_Tags = false;
  bool Removing_IgnoreTags = false;
  bool Translating_Tags = false;
  bool Removing_Punctuation = false;
  bool KeepChunkPlaces = false;
  std::u16string End_Of_Header;
  // Asked before an 8-bit text with a UTF-8 signature is read, when the
  // convert options say so (see the .cpp); null answers "no".
  TAskToSaveInUnicode AskToSaveInUnicode;

 protected:
  TTextoriumholder* WH;
  TTextTagHandler* fTagHandler;
  TOnUnicodeChangeEvent OnChangeUnicodeSettingTo;
  TUpdateAllFileHandledInfoEvent fOnUpdateAllFileHandledInfo;
  TChosenFileDetailsFullRec fone_data_to_process;
  std::u16string fFullFilename;
  TTextoriumList fThis_List;
  TTextSelectionCriteria ftext_select_atall;
  bool fCheckingBetween = false;
  bool fHandlingOnlyPartsOfTexts = false;
  bool fMarking_Text_Elements = true;
  bool file_analysed = false;
  bool measure_failed_ = false;  // the last measuring could not take the text
  std::u16string not_read_why_;
  bool text_empty_ = false;
  bool fReadTheWholeFile = true;
  int32_t fChunksToDo = 0;
  int32_t fHeaderLengthInChars = 0;
  int32_t ftag_clearing_max = 0;
  std::u16string wide_allowables;
  // The chunk.
  void* fBuffer = nullptr;
  void* StartOfText = nullptr;
  TKindsBuffer fwchar_kinds;
  uint16_t* fWCharKindsEnd = nullptr;
  TTextPlaces chunk_places_;
  // Swaps the chunk memory (raw bytes, conversion buffer, kinds; a null
  // one stays) with the given buffers: a chunk step that keeps the chunk
  // after it returns takes it so (the chunk's pointers stay valid, into the
  // given buffers now), and a reader may be given sized buffers before its
  // first chunk.
  void SwapChunkMemory(std::vector<char16_t>* raw, std::vector<char16_t, TUninitialisedAllocator<char16_t>>* wide,
                       TKindsBuffer* kinds) {
    if (raw) raw_.swap(*raw);
    if (wide) wide_.swap(*wide);
    if (kinds) fwchar_kinds.swap(*kinds);
  }
  // Set by a chunk step that runs the word-character passes itself (later,
  // on another thread): the pipeline leaves PrepareWordCharacters out, and
  // WordCharactersDeferred tells the chunk step that this chunk still needs
  // them (with the settings PrepareWordCharacters is called with here).
  bool DeferWordCharacters = false;
  bool WordCharactersDeferred() const { return word_characters_deferred_; }
  // Likewise for a reader that leaves mid-word punctuation as it stands:
  // with DeferAllowables set the pipeline leaves HandleAllowables out, and
  // AllowablesDeferred tells the chunk step that this chunk still needs it.
  bool DeferAllowables = false;
  bool AllowablesDeferred() const { return allowables_deferred_; }
  // Set by a chunk step that leaves the word-character passes to another
  // thread (DeferWordCharacters): when the automatic end of sentence is the
  // only text marker and no other tag pass stands between, the marker and
  // unwanted-tag passes go with them. TagPassesDeferred tells the chunk
  // step that this chunk still needs DeferredTagPasses (before the word
  // characters), and RunDeferredTagPassesHere runs them on this thread.
  bool DeferTagPasses = false;
  bool TagPassesDeferred() const { return tag_passes_deferred_; }
  const TDeferredTagPasses& DeferredTagPasses() const { return deferred_tags_; }
  void RunDeferredTagPassesHere();
  // The passes left to the chunk step (the deferred tag passes, then the
  // word characters) and, when upper, the upper-casing of the chunk, on this
  // thread in stripes (RunChunkPassesInStripes). False, with nothing done,
  // for an 8-bit chunk.
  bool RunChunkStepPassesHere(bool upper);
  // A reader with threads to spare may have the classification of a
  // UTF-16 chunk done in parts: PartsWanted parts (1: the whole at once,
  // the base's answer), which RunParts runs (part(j) for each j below n,
  // each once, all done when it returns; the base runs them in turn).
  virtual size_t PartsWanted() const { return 1; }
  virtual void RunParts(size_t n, const std::function<void(size_t)>& part) {
    for (size_t j = 0; j < n; ++j) part(j);
  }
  // Set by a reader that wants more of a chunk's own work done in those
  // parts: the UTF-8 (or single-byte code page) decoding of a text read
  // whole, with each part classified as soon as it is decoded, and the
  // search for a multi-word-unit tag. The chunk is the same as at once.
  bool PrepareInParts = false;
  // The settings the word-character passes run with on this reader's chunks.
  TWordCharacterSettings WordCharacterSettings() const;
  // Whether the chunk's text lies in the raw bytes (read as it stands) or
  // in the conversion buffer.
  bool ChunkTextInRawBytes() const { return !chunk_wide_ || FileHandledInfo.IsUnicode; }
  // The code page and locale of the text settings (0 gives the system's).
  uint16_t TextCodePage() const;
  uint32_t TextLCID() const;

 private:
  friend class TBufferProcessorTestAccess;
  // One chunk of the loop (loading, allocation, pre-processing, chunk step).
  bool ProcessChunk(TMyMemoryStream& stream, int32_t text_number, int32_t chunk_index);
  // Measures the text once: FileSize, chunk count. False when it cannot.
  bool AnalyseFile();
  // Encoding decision, cut-back, conversion, count, kinds.
  bool AllocationDone(TMyMemoryStream& stream, int32_t bytes, int32_t chunk_index, bool final_chunk);
  // A chunk end (raw units) moved off a tag that the cut would split.
  template <class U>
  size_t OffOpenTag(const U* raw, size_t end) const;
  // whole_text: the bytes are the whole text.
  void DecideEncoding(const uint8_t* bytes, int32_t count, bool window_probe, bool whole_text);
  // Sizes the conversion and kind buffers once for chunks of up to `units`
  // raw units, so that a later chunk a few units longer does not move them.
  void ReserveChunkBuffers(size_t bytes, bool converting);
  bool ClassifyChunk();
  // The conversion of m bytes of an 8-bit text into the conversion buffer
  // in `parts` parts (see PrepareInParts); returns the units written and
  // sets as_utf8 (decoded as UTF-8, else through the code page) and
  // kinds_done_ when the units were classified too (classify asked and the
  // code page is not a double-byte one).
  size_t ConvertInParts(const uint8_t* src, size_t m, bool tail_ok, size_t parts, bool classify, bool* as_utf8);
  // On one thread: m bytes of strict UTF-8 decoded a piece at a time, each
  // piece classified while it is still in the cache (kinds_done_). False,
  // with nothing to keep, for a chunk of fewer than two pieces or one that
  // is not valid UTF-8 throughout: the whole chunk is then decoded at once.
  bool DecodeAndClassifyInPieces(const uint8_t* src, size_t m, bool tail_ok, size_t* units);
  bool PreProcessing(int32_t chunk_index);
  bool DoPreTagPreProcessing(int32_t chunk_index);
  bool CutHeader();
  // The first opening tag of a multi-word unit in the chunk (kNoUnits: none,
  // or no unit can be marked), and the marking of the units from it.
  size_t FirstMultiWordUnitTag();
  void MarkMultiWordUnitSpans(size_t first);
  void ReleaseKinds();
  bool ComplexScript() const;
  // Entities replaced in a UTF-16 chunk (of an HTML text), the chunk's
  // place shifts kept.
  size_t ReplaceEntitiesKeepingPlaces(char16_t* text, size_t count, TUnitBytes unit_bytes);
  // Whether a chunk of n bytes that is not valid UTF-8 is read as UTF-8
  // with its bad bytes replaced: the text showed UTF-8 before, or the chunk
  // holds at least as many valid multi-byte sequences as bytes that are not
  // UTF-8 (a text in a code page holds next to none). Otherwise it is read
  // through the code page.
  bool ReadAsDamagedUtf8(const uint8_t* src, size_t n, bool tail_ok);
  // Counts bad bytes of the text read as U+FFFD: `first` is the first one's
  // offset from src, a place in the chunk's raw bytes (kNoBadByte: none).
  void NoteBadBytes(size_t bad, const uint8_t* src, size_t first);

  std::unique_ptr<TSectionStartsList> section_starts_;
  bool chunk_wide_ = false;
  bool word_characters_deferred_ = false;
  bool allowables_deferred_ = false;
  bool tag_passes_deferred_ = false;
  TDeferredTagPasses deferred_tags_;
  bool kinds_valid_ = false;
  size_t kinds_done_ = 0;  // units of the chunk classified as they were decoded
  bool utf8_confirmed_ = false;   // the text showed valid multi-byte UTF-8 (or a signature)
  bool chunk_utf8_ = false;       // the chunk was decoded from UTF-8
  TPlaceShifts chunk_shifts_;
  int64_t bad_bytes_ = 0;         // bytes of the text read as U+FFFD (whole-file mode)
  int64_t first_bad_byte_ = 0;
  bool codepage_fallback_ = false;  // the text was found not to be UTF-8
  int32_t chunk_start_ = 0;
  int32_t last_chunk_ended_at_ = 0;
  bool final_chunk_ = false;
  // Chunk memory: the raw bytes (held in 16-bit units so that UTF-16 text
  // is read in place), the UTF-16 conversion buffer, and the buffers a
  // processed-buffer stream was read into.
  std::vector<char16_t> raw_;
  std::vector<char16_t, TUninitialisedAllocator<char16_t>> wide_;
};

// ---- buffer routines the pipeline uses (exposed for the derived readers) ----

// Allowed characters inside numbers: "." and "," between two digits get the
// digit kind 0x0204, so the number stays one token. The text-settings byte
// (offset 1043) switches this off when its bit 0 is set.
void HandleMiddleCharsInNumbers(bool unicode, uint8_t setting, const void* text, uint16_t* kinds,
                                size_t count);
// Characters of `allowed` inside a word (between two characters of alpha or
// digit kind) get 0x0200 (defined: continues a word, starts none); at the
// end of a word when allow_at_end, likewise; at the start of a word when
// allow_at_start, 0x0300 (alpha: may start a word).
void HandleMiddleChars(const void* text, uint16_t* kinds, const std::u16string& allowed, size_t count,
                       bool unicode, bool allow_at_end, bool allow_at_start, uint16_t code_page);
// HandleMiddleCharsInNumbers, HandleMiddleChars and BlankOutMidWordPunctuation
// (punctuation between alpha or digit kinds) one after the other, with the
// same result, in one walk over stripes of `stripe` characters.
void PrepareWordCharacters(bool unicode, void* text, uint16_t* kinds, size_t count, uint8_t setting,
                           const std::u16string& allowed, bool allow_at_end, bool allow_at_start,
                           uint16_t code_page, size_t stripe = 8192);
inline void PrepareWordCharacters(bool unicode, void* text, uint16_t* kinds, size_t count,
                                  const TWordCharacterSettings& s) {
  PrepareWordCharacters(unicode, text, kinds, count, s.setting, s.allowed, s.at_end, s.at_start, s.code_page);
}
// The passes a chunk step runs on a UTF-16 chunk, in stripes of about
// `stripe` characters that stay in the cache: the marker and unwanted-tag
// passes (tags, when given: RunDeferredTagPasses), the word-character passes
// (words, when given: PrepareWordCharacters) and, when upper, the
// upper-casing (rt::UpperCaseInPlace with lcid). Each runs behind the one
// before it by as far as that one can still change, so the chunk ends as
// the passes over the whole chunk one after the other leave it. Returns the
// sentence ends found.
int32_t RunChunkPassesInStripes(const TDeferredTagPasses* tags, const TWordCharacterSettings* words, bool upper,
                                uint32_t lcid, char16_t* text, uint16_t* kinds, size_t count,
                                size_t stripe = size_t{1} << 16);
// HandleMiddleCharsInNumbers and HandleMiddleChars with a reader's settings
// (what TBufferProcessor::HandleAllowables runs on a chunk).
void HandleAllowablesIn(bool unicode, const void* text, uint16_t* kinds, size_t count,
                        const TWordCharacterSettings& s);
// Where a chunk of count characters may be cut into parts that
// PrepareWordCharacters or HandleAllowablesIn prepare one by one (or at
// once, on threads of their own) as they prepare the whole: cut at a
// white-space character that no pass changes, which both parts beside it
// hold (and read only). Returns {0, c1, ..., ck, count}: part j runs from
// cuts[j] up to and with cuts[j + 1], the last one up to count. About
// `parts` parts of `least` characters at least; {0, count} when none serves.
std::vector<size_t> WordCharacterCuts(bool unicode, const void* text, const uint16_t* kinds, size_t count,
                                      const TWordCharacterSettings& s, size_t parts, size_t least = size_t{1} << 16);
// The closing form of a tag: "<mwu>" gives "</mwu>" (a "/" after the first
// "<"); a tag that is already closing, or has no "<", is given back as it is.
std::u16string SameTagButSwitchedOff(const std::u16string& tag);

}  // namespace qs
