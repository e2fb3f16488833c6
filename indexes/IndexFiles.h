// The two files of a word-list index and their streams. All integers are
// little-endian; Int32 signed, UInt32 unsigned; offsets from the file start.
//
// Index header (both files), 61 bytes:
//   0  4  Int32 tool signature of the current tool
//   4  4  Int32 the build's identity, the same in the four files of one
//         build (".stats" keeps it at this offset of its own header, ".markup"
//         after its entries); 0 in files of older versions
//   8  4  Int32 format version, written 1 (0: type records of 24 bytes)
//   12 4  Int32 width, written -1 (0 or more: an older layout, refused)
//   16 41 length byte and the list signature "WORD_LIST_INDEX", zero-filled
//   57 4  Int32 entry count: token records (token file) or types (type file)
//
// Token file (".tokens"):
//   61            N x 16 bytes TTokensFileRec, record i at 61 + 16 i
//   61 + 16 N     the 3,352-byte index settings record
//                 (settings::TWordlist_index_settings_rec; the running-word
//                 base at offset 0 stored as -(|n|) - 1)
//   after it      only in files of older versions: a statistics-list stream
// Token record: UInt32 type number (bits 0-27) with marker bits 28
//   punctuation follows, 29 sentence end, 30 paragraph/heading/section end,
//   31 last word of its text (bit 31 comes alone); Int32 next token of the
//   same type (-1 none); Int32 text number from 1; Int32 byte position:
//   the byte of the text's file where the word starts, a signature counted
//   (reader/TextPlaces.h; index files written before this counted two bytes
//   a character in 8-bit and UTF-8 texts and left the signature out).
//
// Type file (".types"):
//   61            M x Int32: file offset of the record of type i at 61 + 4 i
//   61 + 4 M      type records in ascending type number, each 36 bytes
//                 (24 in version 0) followed by its word in the stored word
//                 form of engine/StreamForms.h (8-bit or UTF-16)
//   after them    the grid headings (engine/StreamForms.h) and the notes
//                 (a string list)
// Type record: Int32 first token place, Int32 last token place, UInt32 type
//   number (its index in the offsets table), Int32 running-word count at the
//   latest occurrence, Int32 texts, Int32 frequency, 12 spare bytes (0xFF).
//
// Writes succeed only when every byte was written. Everything read is
// checked against the file's size and the counts it indexes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/BaseGridHeadings.h"
#include "results/ResultFileHeader.h"
#include "settings/SettingsBlock.h"

namespace qs {

class TQSBaseHolder;

inline constexpr int kIndexHeaderBytes = 61;
inline constexpr int kTokenRecBytes = 16;
inline constexpr int kTypeRecBytes = 36;
inline constexpr int kTypeRecBytesV0 = 24;
inline constexpr int kIndexSettingsBytes = 3352;
inline constexpr int kMaxTokensInOneRead = 102;
inline constexpr uint32_t kTypeNumberMask = 0x0FFFFFFF;
inline constexpr uint32_t kMarkerMask = 0xF0000000;
inline constexpr uint32_t kMarkerPunctuation = 0x10000000;
inline constexpr uint32_t kMarkerSentenceEnd = 0x20000000;
inline constexpr uint32_t kMarkerParagraphEnd = 0x40000000;
inline constexpr uint32_t kMarkerEndOfText = 0x80000000;
// Type numbers run 0 to 268,435,454; 0x0FFFFFFF is the wildcard of patterns.
inline constexpr int64_t kMaxIndexTypes = 268435455;
inline constexpr int64_t kMaxIndexTokens = 0x7FFFFFFF;
inline constexpr int64_t kMaxTypeFileBytes = int64_t{1} << 31;

static_assert(sizeof(settings::TWordlist_index_settings_rec) == kIndexSettingsBytes);

struct TTokensFileRec {
  uint32_t word_type_number;
  int32_t next_known_token;
  int32_t file_number;
  int32_t file_byte_position;
};
static_assert(sizeof(TTokensFileRec) == kTokenRecBytes);

// A type in memory: the stored 36 bytes, then the word it owns (in the
// holder's encoding), or shares when it is a copy in a sorted list.
struct TIndexTypeRec {
  int32_t first_token_place;
  int32_t last_token_place;
  uint32_t word_type_num;
  int32_t last_running_word_count;
  int32_t n_texts;
  int32_t freq;
  uint8_t spare[12];
  void* w;
  // Memory only: the record (and its word, until replaced) lies in the
  // building arena of TTokenIndexTree and is not freed on its own.
  bool in_arena;
  bool word_in_arena;
};
static_assert(offsetof(TIndexTypeRec, w) >= kTypeRecBytes);

// A token record with its index.
struct TTokenAndPlaceRec {
  int32_t index_place;
  TTokensFileRec data;
};
using TTokenRecAndPlaceList = std::vector<TTokenAndPlaceRec>;
using TTokensFileRecArray = TTokensFileRec[kMaxTokensInOneRead];

// The header (first 57 bytes) of an index file of the current tool with
// the given count position left out.
TCheckSignature IndexCheckSignature();

// A raw file with reads and writes at positions (all or nothing).
class TIndexFileStream {
 public:
  enum class OpenMode { kCreate, kReadWrite, kRead };
  TIndexFileStream(const TQSBaseHolder* holder, const std::u16string& name, OpenMode mode);
  virtual ~TIndexFileStream();
  TIndexFileStream(const TIndexFileStream&) = delete;
  TIndexFileStream& operator=(const TIndexFileStream&) = delete;

  // Every read, write and size change first waits for a write begun by
  // WriteAtInBackground.
  bool IsOpen() const { return fd_ >= 0; }
  bool Writable() const { return writable_; }
  const std::u16string& FileName() const { return name_; }
  int64_t Size() const { return size_; }
  // The system's error number of the first write that failed (0: none).
  int WriteError() const { return write_error_; }

  bool ReadAt(int64_t pos, void* dst, size_t n) const;
  bool WriteAt(int64_t pos, const void* src, size_t n);
  bool SetSize(int64_t n);
  // Begins writing n bytes at pos on a thread of its own; src stays
  // untouched until WaitForWrites. False when an earlier background write
  // failed (so does every later write).
  bool WriteAtInBackground(int64_t pos, const void* src, size_t n);
  // Waits for the background write; False when one failed.
  bool WaitForWrites() const;
  // Changes with every write and size change (what was read before may
  // be stale once it differs).
  uint64_t WriteCount() const { return writes_; }

  // Reads the header; True for an index header of the current tool.
  bool CheckSignature();
  // The entry count after an accepted header; -1 otherwise.
  virtual int32_t ReadNEntries();
  // Writes the header (with the build identity) and the count at offset 0.
  bool WriteNEntries(int32_t total_entries_now);
  // The build identity read by the last check, or the one the header is written with.
  int32_t BuildIdentity() const { return fcheck.pixels; }
  void SetBuildIdentity(int32_t identity) { build_identity_ = identity; }
  int32_t VersionNum() const { return fcheck.height; }
  int32_t CheckSaveWidth() const { return fcheck.width; }
  const TCheckSignature& Check() const { return fcheck; }
  int list = -1;  // list type found by the last check

 protected:
  const TQSBaseHolder* QSHolder;
  TCheckSignature fcheck{};
  int32_t build_identity_ = 0;
  std::u16string name_;
  int fd_ = -1;
  bool writable_ = false;
  int64_t size_ = 0;
  uint64_t writes_ = 0;

 private:
  // pwrite until all is written; False on a failure.
  bool PutAt(int64_t pos, const void* src, size_t n) const;
  mutable std::thread writer_;
  mutable bool background_ok_ = true;  // set by the writer, read after the join
  mutable bool write_failed_ = false;
  mutable std::atomic<int> write_error_{0};  // set by the writer thread too
};

// The token file. Records appended while building wait in a buffer of
// fixed size; a record still there is patched there, an older one in the
// file. Reads see both.
class TTokenFileStream : public TIndexFileStream {
 public:
  using TIndexFileStream::TIndexFileStream;
  ~TTokenFileStream() override;

  int32_t TokenEntries() const { return fTokenEntries; }
  // The records the file holds (before any is appended).
  void SetTokenEntries(int32_t n) {
    fTokenEntries = n;
    if (pending_.empty()) pending_base_ = n;
  }
  // Records on disk and in the buffer.
  int64_t RecordsNow() const { return pending_base_ + static_cast<int64_t>(pending_.size()); }

  // Appended records wait in memory up to this many (4 MiB).
  static constexpr size_t kPendingRecordsAtMost = size_t{1} << 18;
  bool WriteAtEnd(const TTokensFileRec& rec) {
    return WriteAtEnd(rec.word_type_number, rec.next_known_token, rec.file_number, rec.file_byte_position);
  }
  // The same with the record's fields, written straight into the buffer.
  bool WriteAtEnd(uint32_t word_type_number, int32_t next_known_token, int32_t file_number,
                  int32_t file_byte_position) {
    // Most records only join the buffer.
    if (pending_.size() + 1 < kPendingRecordsAtMost && pending_.capacity() != 0 && RecordsNow() < kMaxIndexTokens) {
      TTokensFileRec& r = pending_.emplace_back();
      r.word_type_number = word_type_number;
      r.next_known_token = next_known_token;
      r.file_number = file_number;
      r.file_byte_position = file_byte_position;
      return true;
    }
    return WriteAtEndOfFile({word_type_number, next_known_token, file_number, file_byte_position});
  }
  // Full buffers of appended records are written on a thread of their own
  // while the next fills (a failed write then shows at the next buffer or
  // at Flush).
  void SetWritesInBackground(bool value) { background_ = value; }
  // Rewrites next_known_token of record old_index; False for a place
  // outside the records or a failed write.
  bool UpdateNextKnownToken(int64_t old_index, int32_t new_next_known_position);
  bool ReadTextOrderRec(int64_t index);
  // Fills `out` with 0xFF bytes, then reads how_many records from index;
  // False for more than 102 records or when not all were read.
  bool ReadSeveralTextOrderRecs(int64_t index, int32_t how_many, TTokensFileRecArray& out);
  // Record i; throws std::runtime_error("Index Seek problem") when it
  // cannot be read.
  void ReadTokenRec(int64_t i, TTokensFileRec& rec);
  uint32_t ReadTokenType(int64_t i, TTokensFileRec& rec);
  // Marks the last record as the end of its text (bit 31 alone of the
  // markers); True with nothing to mark.
  bool MakeLastEntryEOT();
  // Adds marker bits (28-30) to the last record; True with no record.
  bool AddMarkersToLast(uint32_t bits);
  // Writes buffered records; False on a failed write.
  bool Flush();
  // Sets every record's next_known_token to the next record of its type
  // (-1 for the last), in one pass from the end of the file; `types` bounds
  // the type numbers. False on a failed read or write or a type number out
  // of bounds.
  bool RelinkChains(uint32_t types);
  // Cuts the file after its N records (drops the settings record).
  bool Truncate();
  // Header with TokenEntries, then the settings record after the records.
  bool Saved(const settings::TWordlist_index_settings_rec& settings);
  TTokensFileRec fTokenFileRec{};

 private:
  bool WriteAtEndOfFile(const TTokensFileRec& rec);
  bool ReadRecs(int64_t index, int32_t n, TTokensFileRec* out) const;
  int32_t fTokenEntries = 0;
  int64_t pending_base_ = 0;
  std::vector<TTokensFileRec> pending_;
  bool background_ = false;
  std::vector<TTokensFileRec> writing_;  // the buffer being written in the background
  // Records read one at a time come from a block of nearby records read
  // at once (chains mostly step forward by a little); any write drops it.
  mutable std::vector<TTokensFileRec> cache_;
  mutable int64_t cache_start_ = -1;
  void DropCache() const { cache_start_ = -1; }
};

// The type file with its grid headings and notes.
class TTypeFileStream : public TIndexFileStream {
 public:
  TTypeFileStream(const TQSBaseHolder* holder, const std::u16string& name, OpenMode mode);

  int32_t TypeEntries() const { return fTypeEntries; }
  void SetTypeEntries(int32_t n) { fTypeEntries = n; }
  bool UseUnicode() const { return fUse_Unicode; }
  void SetUseUnicode(bool v) { fUse_Unicode = v; }
  TGridHeaderList& GridHeadings() { return fGridHeadings; }
  std::vector<std::u16string>& Notes() { return fNotes; }

  int32_t ReadNEntries() override;
  // Writes the whole file: header with M, offsets, the records in ascending
  // type number (record i is types[i]), headings and notes. False when a
  // write fails or the file would pass 2 GiB.
  bool WriteAllData(const std::vector<TIndexTypeRec*>& types);
  // Reads the offsets table and type record i into `rec` (its word newly
  // allocated in the stream's encoding); False (rec zeroed) when refused:
  // an offset or record outside the file, a number other than i, a bad word.
  bool ReadTypeRecInto(int32_t i, TIndexTypeRec& rec);
  // Reads the offsets table once (checked against the file); False when it
  // cannot be read.
  bool ReadOffsets();
  // Headings and notes from fGridHeadingsStart.
  bool ReadHeadingsAndNotes();
  bool RewriteHeadingsAndNotes(const std::vector<std::u16string>& notes, const TGridHeaderList& headings);
  bool Truncate() { return SetSize(0); }

  int64_t fGridHeadingsStart = 0;

 private:
  std::vector<uint8_t> TailBytes(const std::vector<std::u16string>& notes, const TGridHeaderList& headings) const;
  // ReadAt through a block of the file read at once: records read one
  // after another (in ascending type number) cost one read per block, not
  // two per type.
  bool ReadThroughBlock(int64_t pos, void* dst, size_t n);
  std::vector<uint8_t> block_;
  int64_t block_at_ = -1;
  uint64_t block_writes_ = 0;  // WriteCount() when the block was read
  TGridHeaderList fGridHeadings;
  std::vector<std::u16string> fNotes;
  bool fUse_Unicode = false;
  int32_t fTypeEntries = 0;
  std::vector<int32_t> offsets_;
};

}  // namespace qs
