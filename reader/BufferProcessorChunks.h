// Chunk loading for the text buffer reader: TMyMemoryStream holds the open
// text (a file, or a ZIP entry streamed in pieces) for one reading
// and loads each chunk's raw bytes into the reader's memory, followed by a
// space byte and three NUL bytes. Whole-file mode loads up to 2 MiB from the
// end of the previous chunk; window mode loads one window from the start of
// reading rounded down to a multiple of 256. The cut-back routines move the
// end of a chunk that does not end the text back to a safe place in the raw
// text (see BufferProcessor.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/zip_archive.h"
#include "texts/ChosenTextsRecords.h"

namespace qs {

// The size of a text in bytes: a plain regular file, or the uncompressed
// size of entry `zip_entry` (counted from 1) of the archive the full name
// lies in. False (and *why set) when it cannot be measured.
bool MeasureText(const std::u16string& full_name, int32_t zip_entry, int64_t* size, std::u16string* why);

class TMyMemoryStream {
 public:
  // whole_file: chunks through the whole text; otherwise one window of
  // window_size bytes from *start_reading_from (rounded down to a multiple of
  // 256 and written back).
  TMyMemoryStream(bool whole_file, uint32_t* start_reading_from, uint32_t window_size);
  ~TMyMemoryStream();
  TMyMemoryStream(const TMyMemoryStream&) = delete;
  TMyMemoryStream& operator=(const TMyMemoryStream&) = delete;

  // Opens the text of the record (zip_entry > 0: the entry of the archive
  // named in full_name). False (and LastError) when it cannot be opened or
  // the entry cannot be extracted.
  bool Open(const std::u16string& full_name, const TChosenFileDetailsFullRec& d);
  // Loads the next chunk (whole-file mode: from Last_chunk_ended_at) into
  // memory (resized in 16-bit units to hold the bytes and 8 bytes more) and
  // returns the number of bytes loaded; Last_chunk_ended_at moves after
  // them. 0 when nothing remains or a read fails (LastError tells).
  int32_t LoadFromAFile(int32_t chunk_index, std::vector<char16_t>& memory);
  // Reads the first bytes of the text (at most max_bytes) without moving
  // anything: window mode decides the encoding from the text's start.
  bool ReadTextStart(std::vector<uint8_t>& out, size_t max_bytes);

  // Byte position at which the chunk last loaded starts.
  int32_t GetChunkFrom() const { return fGetChunkFrom; }
  int64_t CompleteFileSize() const { return fcomplete_file_size; }
  bool InZip() const { return in_zip_; }
  const std::u16string& LastError() const { return error_; }

  int32_t Last_chunk_ended_at = 0;
  // Window mode: the window starts at *start_reading_from itself.
  bool exact_start = false;

 private:
  bool ReadAt(int64_t position, void* dst, size_t n);
  bool whole_file_;
  uint32_t* fPointerToStartReadingFrom;
  uint32_t fSpareBufferSize;
  int32_t fGetChunkFrom = 0;
  int32_t fReadThisChunk = 0;
  int64_t fcomplete_file_size = 0;
  bool ReadZipAt(int64_t position, void* dst, size_t n);
  bool in_zip_ = false;
  int fd_ = -1;
  std::unique_ptr<rt::ZipArchive> zip_;
  std::unique_ptr<rt::ZipEntryReader> zip_entry_;
  int64_t zip_index_ = -1;
  uint64_t zip_cap_ = 0;
  std::string zip_window_;       // entry bytes from zip_window_start_ on
  int64_t zip_window_start_ = 0;
  std::u16string error_;
};

// Where a chunk of n raw units that does not end the text should end (the
// unit at that index begins the next chunk): the last code of 31 or less
// within the last 9,999 units, else the last code of 32 or less; otherwise
// n, moved back to the start of an unfinished UTF-8 sequence (8-bit) or off
// a trailing high surrogate (UTF-16). The result is at least 1 when n is.
size_t CutBackChunkEnd8(const uint8_t* bytes, size_t n);
size_t CutBackChunkEnd16(const char16_t* units, size_t n);

// Where a chunk that would end before unit `end` should end so that no tag
// is cut in two: before the last start symbol of a pair that lies less than
// `reach` units before the end with no end symbol of its pair after it (a
// tag that may close in the next chunk, where it is then blanked whole);
// `end` itself when there is none or that symbol begins the chunk. 8-bit
// chunks look only at pairs of ASCII symbols (one byte in every 8-bit form).
size_t CutBackOffOpenTag8(const uint8_t* bytes, size_t end, const char16_t* starts, const char16_t* ends, int pairs,
                          size_t reach);
size_t CutBackOffOpenTag16(const char16_t* units, size_t end, const char16_t* starts, const char16_t* ends,
                           int pairs, size_t reach);

// The most bytes a chunk of a whole text holds: 2 MiB, or what a test set
// (a small size puts chunk ends where a test wants them; 0 gives 2 MiB back).
int32_t ChunkBytes();
void SetChunkBytesForTests(int32_t bytes);

}  // namespace qs
