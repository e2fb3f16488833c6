/*
 * Measures a text, opens it as a plain file or as a ZIP entry, and loads it into memory chunk by
 * chunk. Open picks one of the two sources once, and every later read goes through ReadAt, which
 * uses pread on a file and a forward-only reader with a sliding window on an entry. In whole-file
 * mode each load starts at Last_chunk_ended_at and moves it on, so chunks are loaded in order. The
 * cut-back functions are stateless: they only work out where a loaded chunk should end, and the
 * next load must begin at that place for no byte to be lost.
 */
#include "reader/BufferProcessorChunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/folders.h"
#include "platform/input_file.h"
#include "platform/log_writer.h"
#include "platform/zip_archive.h"

namespace qs {
namespace {

constexpr int32_t kChunk = 0x200000;
// Zero means that no test size is set and kChunk applies.
int32_t chunk_bytes_for_tests = 0;
// Counted in units of the text: bytes for 8-bit text, 16-bit units for UTF-16.
constexpr size_t kSearch = 9999;
// Largest text the reader takes: sizes and positions are signed 32-bit.
constexpr int64_t kMaxTextBytes = std::numeric_limits<int32_t>::max();

bool Logging() { return rt::RuntimeLog().Keeping(); }

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Pads with zeros to at least eight digits: 255 gives 000000FF.
std::u16string Hex8(int64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%08llX", static_cast<unsigned long long>(v));
  return Ascii(b);
}

std::u16string Dec6(int64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%6lld", static_cast<long long>(v));
  return Ascii(b);
}

// The entry of a "<archive>/<entry>" name: the record's entry number when
// that entry carries the name, else the entry found by name; -1 when none.
int64_t ResolveEntry(rt::ZipArchive& z, const std::u16string& full_name, const std::u16string& archive,
                     int32_t zip_entry) {
  // For "a.zip/x/b.txt" with archive "a.zip" this leaves "x/b.txt"; it stays empty when nothing
  // follows the separator.
  std::u16string entry_name;
  if (full_name.size() > archive.size() + 1) entry_name = full_name.substr(archive.size() + 1);
  rt::ZipEntryDetails e;
  // The recorded number counts from 1 and the archive from 0, so number 3 is tried at index 2. It
  // is taken only if the name there still matches, since entries may have changed places; with an
  // empty name the number alone decides.
  if (zip_entry > 0 && z.EntryDetails(zip_entry - 1, &e)) {
    std::u16string stored = e.name;
    std::replace(stored.begin(), stored.end(), u'\\', u'/');
    if (entry_name.empty() || stored == entry_name) return zip_entry - 1;
  }
  return entry_name.empty() ? -1 : z.FindEntry(entry_name);
}

}  // namespace

// Gives the declared size for an entry and the stat size for a file, without reading any content.
// On failure *size stays 0; why may be null.
bool MeasureText(const std::u16string& full_name, int32_t zip_entry, int64_t* size, std::u16string* why) {
  *size = 0;
  if (zip_entry > 0) {
    const std::u16string archive = rt::ZipFileFullFileName(full_name);
    rt::ZipArchive z;
    if (archive.empty() || !z.Open(archive)) {
      if (why) *why = u"cannot open the archive of " + full_name;
      return false;
    }
    const int64_t index = ResolveEntry(z, full_name, archive, zip_entry);
    rt::ZipEntryDetails e;
    if (index < 0 || !z.EntryDetails(index, &e)) {
      if (why) *why = u"no such archive entry: " + full_name;
      return false;
    }
    // An entry larger than any entry is ever expanded to is not a text.
    if (e.size > rt::kZipDefaultExtractCap) {
      if (why) *why = u"ZIP entry too large to expand: " + full_name;
      return false;
    }
    *size = static_cast<int64_t>(e.size);
    return true;
  }
  struct stat st{};
  const std::string path = rt::PathToUtf8(full_name);
  if (::stat(path.c_str(), &st) != 0) {
    if (why) *why = u"cannot find " + full_name;
    return false;
  }
  // Folders, pipes and devices are refused because their st_size is not the length of a text.
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = u"not a regular file: " + full_name;
    return false;
  }
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

// The start pointer is kept, not copied: window mode reads and writes through it on each load, so
// its target must outlive the stream.
TMyMemoryStream::TMyMemoryStream(bool whole_file, uint32_t* start_reading_from, uint32_t window_size)
    : whole_file_(whole_file), fPointerToStartReadingFrom(start_reading_from), fSpareBufferSize(window_size) {}

// Only the descriptor needs closing by hand. zip_entry_ is declared after zip_ and so is destroyed
// before it, which keeps the archive open for as long as its reader exists.
TMyMemoryStream::~TMyMemoryStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool TMyMemoryStream::Open(const std::u16string& full_name, const TChosenFileDetailsFullRec& d) {
  in_zip_ = d.zip_entry > 0;
  if (in_zip_) {
    const std::u16string archive = rt::ZipFileFullFileName(full_name);
    zip_ = std::make_unique<rt::ZipArchive>();
    if (archive.empty() || !zip_->Open(archive)) {
      error_ = u"cannot open the archive of " + full_name;
      return false;
    }
    zip_index_ = ResolveEntry(*zip_, full_name, archive, d.zip_entry);
    if (zip_index_ < 0) {
      error_ = u"no such archive entry: " + full_name;
      return false;
    }
    // The entry is read in pieces as chunks need them: at most the
    // extraction cap, and within the reader's range.
    zip_cap_ = std::min<uint64_t>(rt::kZipDefaultExtractCap, static_cast<uint64_t>(kMaxTextBytes) - 1);
    zip_entry_ = zip_->OpenEntry(zip_index_, zip_cap_);
    if (!zip_entry_) {
      error_ = zip_->LastError().empty() ? u"cannot extract " + full_name : zip_->LastError();
      return false;
    }
    fcomplete_file_size = static_cast<int64_t>(zip_entry_->DeclaredSize());
    return true;
  }
  const std::string path = rt::PathToUtf8(full_name);
  fd_ = rt::OpenInputFile(path, &fcomplete_file_size, &error_);
  return fd_ >= 0;
}

// Fills all n bytes or fails: a short pread is continued, an interrupted one repeated, and an end
// of file before n bytes counts as failure.
bool TMyMemoryStream::ReadAt(int64_t position, void* dst, size_t n) {
  if (in_zip_) return ReadZipAt(position, dst, n);
  auto* p = static_cast<char*>(dst);
  while (n > 0) {
    const ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(position));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    position += r;
  }
  return true;
}

// The entry can only be read forwards: the bytes from zip_window_start_ on
// that a chunk may read again after its cut-back are kept, earlier ones are
// dropped, and a position before the window reads the entry again from its
// start.
bool TMyMemoryStream::ReadZipAt(int64_t position, void* dst, size_t n) {
  if (position < 0 || !zip_entry_) return false;
  if (position < zip_window_start_) {
    zip_entry_ = zip_->OpenEntry(zip_index_, zip_cap_);
    zip_window_.clear();
    zip_window_start_ = 0;
    if (!zip_entry_) {
      error_ = zip_->LastError();
      return false;
    }
  }
  // The entry reader always stands at the end of the window, so the next byte it gives belongs at
  // window_end. With a window of 100 to 150, position 120 drops 20 bytes and keeps 30, while
  // position 200 empties the window and skips 50 bytes.
  const int64_t window_end = zip_window_start_ + static_cast<int64_t>(zip_window_.size());
  if (position >= window_end) {
    zip_window_.clear();
    zip_window_start_ = window_end;
  } else if (position > zip_window_start_) {
    zip_window_.erase(0, static_cast<size_t>(position - zip_window_start_));
    zip_window_start_ = position;
  }
  char skip[65536];
  while (zip_window_start_ < position) {  // bytes before the position are read and dropped
    const size_t want = static_cast<size_t>(std::min<int64_t>(position - zip_window_start_, sizeof skip));
    const int64_t r = zip_entry_->Read(skip, want);
    if (r <= 0) {
      if (r < 0) error_ = zip_entry_->LastError();
      return false;
    }
    zip_window_start_ += r;
  }
  // Bytes already in the window are not read again; only the part missing up to n is fetched.
  if (zip_window_.size() < n) {
    const size_t have = zip_window_.size();
    zip_window_.resize(n);
    size_t got = have;
    while (got < n) {
      const int64_t r = zip_entry_->Read(zip_window_.data() + got, n - got);
      if (r <= 0) {
        if (r < 0) error_ = zip_entry_->LastError();
        // Cuts off the part that was not filled, so that the window's end still matches the
        // reader's position.
        zip_window_.resize(got);
        return false;
      }
      got += static_cast<size_t>(r);
    }
  }
  std::memcpy(dst, zip_window_.data(), n);
  return true;
}

// On a ZIP entry these bytes stay in the window, so a first chunk loaded from 0 reuses them.
bool TMyMemoryStream::ReadTextStart(std::vector<uint8_t>& out, size_t max_bytes) {
  const size_t n = static_cast<size_t>(std::min<int64_t>(fcomplete_file_size, static_cast<int64_t>(max_bytes)));
  out.resize(n);
  return n == 0 || ReadAt(0, out.data(), n);
}

int32_t TMyMemoryStream::LoadFromAFile(int32_t chunk_index, std::vector<char16_t>& memory) {
  // Capping the size keeps whole-file positions within 32 bits; text beyond the cap is not loaded.
  const int64_t size = std::min(fcomplete_file_size, kMaxTextBytes);
  int64_t start;
  int64_t bytes;
  if (whole_file_) {
    start = Last_chunk_ended_at;
    bytes = std::max<int64_t>(std::min<int64_t>(ChunkBytes(), size - start), 0);
  } else {
    const uint32_t from = fPointerToStartReadingFrom ? *fPointerToStartReadingFrom : 0;
    // Clearing the low eight bits rounds down to a multiple of 256: 1000 becomes 768. The result
    // is written back so that the caller knows the real start.
    const uint32_t aligned = exact_start ? from : from & ~uint32_t{255};
    if (fPointerToStartReadingFrom) *fPointerToStartReadingFrom = aligned;
    start = aligned;
    // The test keeps a window size below 2 from giving a negative length.
    const int64_t window = fSpareBufferSize >= 2 ? int64_t{fSpareBufferSize} - 2 : 0;
    bytes = std::max<int64_t>(std::min<int64_t>(window, size - start), 0);
  }
  fGetChunkFrom = static_cast<int32_t>(std::clamp<int64_t>(start, 0, kMaxTextBytes));
  // The memory is reused from chunk to chunk; only the slack is cleared.
  const size_t units = (static_cast<size_t>(bytes) + 8 + 1) / 2;
  if (memory.size() < units) memory.resize(units);
  auto* raw = reinterpret_cast<char*>(memory.data());
  // For 5 bytes, units is 7, that is 14 bytes, and the 9 after the text are cleared. This matters
  // because reused memory still holds the previous chunk there.
  std::memset(raw + bytes, 0, units * 2 - static_cast<size_t>(bytes));
  if (bytes > 0 && !ReadAt(start, raw, static_cast<size_t>(bytes))) {
    error_ = u"read failed";
    fReadThisChunk = 0;
    return 0;
  }
  raw[bytes] = ' ';  // then three NULs
  fReadThisChunk = static_cast<int32_t>(bytes);
  // Set only after a successful read, so a failed load leaves the position where it was.
  Last_chunk_ended_at = static_cast<int32_t>(start + bytes);
  if (Logging()) {
    rt::AddToLogFile(u"Last chunk ended at " + Hex8(Last_chunk_ended_at) + u", getting from " + Hex8(start) +
                     u": have just read " + Dec6(bytes) + u" bytes");
  }
  (void)chunk_index;
  return fReadThisChunk;
}

// ---- cut-back ------------------------------------------------------------------------

namespace {

// Searches backwards from the end and never tests index 0, so 0 can mean "none found" and a cut
// never leaves an empty chunk. n must be at least 1, or n - 1 wraps around.
template <class U>
size_t FindBreak(const U* s, size_t n, unsigned limit) {
  const size_t reach = std::min(kSearch, n - 1);
  for (size_t d = 1; d <= reach; ++d)
    if (static_cast<unsigned>(s[n - d]) <= limit) return n - d;
  return 0;
}

}  // namespace

size_t CutBackChunkEnd8(const uint8_t* bytes, size_t n) {
  if (n <= 1) return n;
  // Control codes such as line ends win over a nearer space: "one\ntwo three" is cut at 3, the
  // line end, not at 7.
  if (size_t at = FindBreak(bytes, n, 31)) return at;
  if (size_t at = FindBreak(bytes, n, 32)) return at;
  // No break: end on a UTF-8 sequence boundary (harmless for other 8-bit
  // text, since the next chunk begins where this one ends).
  size_t k = n - 1;
  size_t continuation = 0;
  // Steps back over continuation bytes to the lead byte. A chunk ending in E2 82 has 2 of the 3
  // bytes that E2 needs, so the cut falls before E2; with the third byte present n is returned.
  while (continuation < 4 && (bytes[k] & 0xC0) == 0x80) {
    if (k == 0) return n;
    --k;
    ++continuation;
  }
  const uint8_t lead = bytes[k];
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (continuation < 4 && n - k < need && k > 0) return k;
  return n;
}

namespace {

// Scans back from end once for each pair and keeps the earliest cut. In "ab<cd" with end 5 the "<"
// at 2 is met before any ">", so the cut is 2. A pair whose two symbols are equal never cuts,
// because the end symbol is tested first.
template <class U>
size_t OffOpenTag(const U* s, size_t end, const char16_t* starts, const char16_t* ends, int pairs, size_t reach,
                  bool ascii_only) {
  size_t cut = end;
  const size_t from = end > reach ? end - reach : 0;
  for (int p = 0; p < pairs; ++p) {
    const char16_t a = starts[p], b = ends[p];
    if (a == 0 || (ascii_only && (a >= 0x80 || b >= 0x80))) continue;
    for (size_t i = end; i-- > from;) {
      const char16_t c = static_cast<char16_t>(s[i]);
      if (c == b) break;  // the last tag before the end is closed
      if (c == a) {
        // A start symbol at index 0 is left alone, as cutting there would give an empty chunk and
        // no progress.
        if (i > 0) cut = std::min(cut, i);
        break;
      }
    }
  }
  return cut;
}

}  // namespace

size_t CutBackOffOpenTag8(const uint8_t* bytes, size_t end, const char16_t* starts, const char16_t* ends, int pairs,
                          size_t reach) {
  return OffOpenTag(bytes, end, starts, ends, pairs, reach, true);
}

size_t CutBackOffOpenTag16(const char16_t* units, size_t end, const char16_t* starts, const char16_t* ends,
                           int pairs, size_t reach) {
  return OffOpenTag(units, end, starts, ends, pairs, reach, false);
}

int32_t ChunkBytes() { return chunk_bytes_for_tests > 0 ? chunk_bytes_for_tests : kChunk; }
void SetChunkBytesForTests(int32_t bytes) { chunk_bytes_for_tests = bytes > 0 ? bytes : 0; }

size_t CutBackChunkEnd16(const char16_t* units, size_t n) {
  if (n <= 1) return n;
  if (size_t at = FindBreak(units, n, 31)) return at;
  if (size_t at = FindBreak(units, n, 32)) return at;
  // Here the last unit is the first half of a surrogate pair, so it is left to begin the next
  // chunk together with its second half.
  if (units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) return n - 1;
  return n;
}

}  // namespace qs
