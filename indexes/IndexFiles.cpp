/*
 * Reads and writes an index's token and type files at explicit byte positions, checking each read
 * against a tracked file size. The base stream owns the descriptor and at most one background
 * writer thread, which is joined before the next read, write or resize. The token stream adds an
 * append buffer: records below pending_base_ belong to the file and the rest to pending_, so reads
 * and patches choose their side by that number. The type stream writes its file whole, but reads
 * it as an offsets table first, then single records, then the headings and notes behind the last
 * record.
 */
#include "indexes/IndexFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "engine/BaseHolder.h"
#include "engine/StreamForms.h"
#include "platform/folders.h"
#include "platform/process_state.h"

namespace qs {
namespace {

// Records appended while building wait in memory up to this many (4 MiB).
constexpr size_t kPendingRecords = TTokenFileStream::kPendingRecordsAtMost;
// Bytes of the type file read at once when types are read one by one.
constexpr size_t kTypeBlockBytes = size_t{256} << 10;

// Worked out in 64 bits because the last permitted token lies about 32 GiB into the file. Record 3
// starts at 61 + 48 = 109.
int64_t TokenPos(int64_t i) { return kIndexHeaderBytes + kTokenRecBytes * i; }

}  // namespace

// The pixels field carries the build identity and height the format version; WriteNEntries puts
// the real identity over the 0 set here.
TCheckSignature IndexCheckSignature() {
  TCheckSignature c = EmptyCheckSignature();
  FillCheckForList(c, lt_wordlist_index);
  c.pixels = 0;
  c.height = 1;
  c.width = -1;
  return c;
}

// ---- TIndexFileStream ------------------------------------------------------------------------

TIndexFileStream::TIndexFileStream(const TQSBaseHolder* holder, const std::u16string& name, OpenMode mode)
    : QSHolder(holder), name_(name) {
  const std::string path = rt::PathToUtf8(name);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kRead: flags |= O_RDONLY; break;
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0 && mode == OpenMode::kCreate) write_error_ = errno;
  // A file that cannot be opened for writing is still opened for reading; writable_ then stays
  // false and the write methods refuse.
  if (fd_ < 0 && mode == OpenMode::kReadWrite) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    writable_ = mode != OpenMode::kRead;
  }
  if (fd_ >= 0) {
    struct stat st{};
    // Anything but a regular file is closed again, since the bounds checks rest on a fixed size
    // taken from fstat.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      size_ = st.st_size;
    } else {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) writable_ = false;
}

TIndexFileStream::~TIndexFileStream() {
  // The writer thread uses fd_, so it must end before the descriptor is closed; destroying a
  // std::thread that is still joinable would also end the program.
  WaitForWrites();
  if (fd_ >= 0) ::close(fd_);
}

bool TIndexFileStream::ReadAt(int64_t pos, void* dst, size_t n) const {
  WaitForWrites();
  // Comparing n with size_ - pos avoids the overflow that pos + n could have. A position past the
  // end gives a negative remainder and is refused, even for n = 0.
  if (fd_ < 0 || pos < 0 || static_cast<int64_t>(n) > size_ - pos) return false;
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, p, n, pos);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    pos += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool TIndexFileStream::PutAt(int64_t pos, const void* src, size_t n) const {
  const auto* p = static_cast<const uint8_t*>(src);
  int64_t at = pos;
  size_t left = n;
  while (left > 0) {
    const ssize_t put = ::pwrite(fd_, p, left, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      int expected = 0;
      // The exchange succeeds while the stored number is still 0, so the first failure is the one
      // kept. A write that takes no bytes sets no errno and is noted as ENOSPC.
      write_error_.compare_exchange_strong(expected, put < 0 ? errno : ENOSPC);
      return false;
    }
    p += put;
    at += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

bool TIndexFileStream::WriteAt(int64_t pos, const void* src, size_t n) {
  if (!WaitForWrites() || fd_ < 0 || !writable_ || pos < 0 || !PutAt(pos, src, n)) return false;
  size_ = std::max(size_, pos + static_cast<int64_t>(n));
  ++writes_;
  return true;
}

bool TIndexFileStream::WriteAtInBackground(int64_t pos, const void* src, size_t n) {
  // One background write runs at a time: the previous one is joined here before its thread object
  // and result flag are used again.
  if (!WaitForWrites() || fd_ < 0 || !writable_ || pos < 0) return false;
  // The size and the count change now: only the bytes are still on their way.
  size_ = std::max(size_, pos + static_cast<int64_t>(n));
  ++writes_;
  background_ok_ = true;
  try {
    writer_ = std::thread([this, pos, src, n] { background_ok_ = PutAt(pos, src, n); });
  } catch (const std::system_error&) {
    return PutAt(pos, src, n);  // no thread to be had: written here
  }
  return true;
}

// The join is what makes the plain bool background_ok_ readable here. A failure is copied to
// write_failed_, which is not reset, so later calls report it too. The method is const because
// reads need it as well.
bool TIndexFileStream::WaitForWrites() const {
  if (writer_.joinable()) {
    writer_.join();
    if (!background_ok_) write_failed_ = true;
  }
  return !write_failed_;
}

bool TIndexFileStream::SetSize(int64_t n) {
  // A background write landing after the truncation could make the file longer again, so it has to
  // finish first.
  WaitForWrites();
  if (fd_ < 0 || !writable_ || n < 0) return false;
  if (::ftruncate(fd_, n) != 0) {
    int expected = 0;
    write_error_.compare_exchange_strong(expected, errno);
    return false;
  }
  size_ = n;
  ++writes_;
  return true;
}

// fcheck and list are filled even when the header turns out to be of another kind, so a caller can
// see what was found. When the header cannot be read, list is -1 and fcheck keeps its old value.
bool TIndexFileStream::CheckSignature() {
  TCheckSignature c{};
  list = -1;
  if (!ReadAt(0, &c, sizeof c)) return false;
  fcheck = c;
  list = DiskFileType(c);
  return CheckIsForList(c, lt_wordlist_index);
}

int32_t TIndexFileStream::ReadNEntries() {
  int32_t n = -1;
  if (!CheckSignature() || !ReadAt(kCheckSignatureBytes, &n, 4) || n < 0) return -1;
  return n;
}

bool TIndexFileStream::WriteNEntries(int32_t total_entries_now) {
  uint8_t head[kIndexHeaderBytes];
  TCheckSignature c = IndexCheckSignature();
  // The identity must be set with SetBuildIdentity before this call; fcheck takes it over after
  // the write succeeds, and BuildIdentity then returns it.
  c.pixels = build_identity_;
  std::memcpy(head, &c, sizeof c);
  std::memcpy(head + kCheckSignatureBytes, &total_entries_now, 4);
  if (!WriteAt(0, head, sizeof head)) return false;
  fcheck = c;
  return true;
}

// ---- TTokenFileStream ------------------------------------------------------------------------

TTokenFileStream::~TTokenFileStream() { Flush(); }

// pending_base_ moves on after the write has succeeded, so a failed flush keeps the records in the
// buffer and RecordsNow stays the same. The wait comes first because a failed background buffer
// would leave a gap before these records.
bool TTokenFileStream::Flush() {
  DropCache();
  if (!WaitForWrites()) return false;
  if (pending_.empty()) return true;
  if (!WriteAt(TokenPos(pending_base_), pending_.data(), pending_.size() * kTokenRecBytes)) return false;
  pending_base_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  return true;
}

bool TTokenFileStream::WriteAtEndOfFile(const TTokensFileRec& rec) {
  if (RecordsNow() >= kMaxIndexTokens) return false;
  // The inline WriteAtEnd sends the first record here because the capacity is still 0; once
  // reserved, the buffer fills without being moved.
  if (pending_.capacity() == 0) pending_.reserve(kPendingRecords);
  pending_.push_back(rec);
  if (pending_.size() < kPendingRecords) return true;
  if (!background_) return Flush();
  // The full buffer goes to the writer (reads of its records wait for it)
  // once the one before is written; its memory then takes the next records.
  DropCache();
  // The writer thread reads from writing_, so it must be done before the swap changes that vector.
  if (!WaitForWrites()) return false;
  writing_.swap(pending_);
  pending_.clear();
  if (pending_.capacity() == 0) pending_.reserve(kPendingRecords);
  const int64_t at = pending_base_;
  // The base moves before the bytes are on disk, so reads of these records take the file path,
  // where ReadAt waits for the writer. The first full buffer has at = 0 and goes to byte 61; the
  // base becomes 262,144, and the second starts at 61 + 4,194,304 = 4,194,365.
  pending_base_ += static_cast<int64_t>(writing_.size());
  return WriteAtInBackground(TokenPos(at), writing_.data(), writing_.size() * kTokenRecBytes);
}

bool TTokenFileStream::UpdateNextKnownToken(int64_t old_index, int32_t new_next_known_position) {
  if (old_index < 0 || old_index >= RecordsNow()) return false;
  if (old_index >= pending_base_) {
    pending_[static_cast<size_t>(old_index - pending_base_)].next_known_token = new_next_known_position;
    return true;
  }
  DropCache();
  // next_known_token is the second field of the record, 4 bytes in. If the record is still being
  // written in the background, WriteAt waits for that first, so the old value cannot land on top
  // of the new one.
  return WriteAt(TokenPos(old_index) + 4, &new_next_known_position, 4);
}

bool TTokenFileStream::ReadRecs(int64_t index, int32_t n, TTokensFileRec* out) const {
  if (index < 0 || n < 0 || index + n > RecordsNow()) return false;
  // Splits the request at pending_base_. With a base of 100, index 98 and n = 4, two records come
  // from the file and the last two from pending_[0] and pending_[1]; with index 120 the file part
  // is 0.
  const int64_t on_disk = std::min<int64_t>(n, std::max<int64_t>(0, pending_base_ - index));
  if (on_disk == 1) {
    constexpr int64_t kBlock = 4096;
    if (cache_start_ < 0 || index < cache_start_ || index >= cache_start_ + static_cast<int64_t>(cache_.size())) {
      // Rounds down to a multiple of 4096, so index 5000 loads records from 4096 on, stopping at
      // pending_base_. cache_start_ stays -1 until the read succeeds, so a half-filled block is
      // not used later.
      const int64_t start = index & ~(kBlock - 1);
      const int64_t count = std::min(kBlock, pending_base_ - start);
      cache_.resize(static_cast<size_t>(count));
      cache_start_ = -1;
      if (!ReadAt(TokenPos(start), cache_.data(), cache_.size() * kTokenRecBytes)) return false;
      cache_start_ = start;
    }
    out[0] = cache_[static_cast<size_t>(index - cache_start_)];
  } else if (on_disk > 0 && !ReadAt(TokenPos(index), out, static_cast<size_t>(on_disk) * kTokenRecBytes)) {
    return false;
  }
  for (int64_t k = on_disk; k < n; ++k) out[k] = pending_[static_cast<size_t>(index + k - pending_base_)];
  return true;
}

bool TTokenFileStream::ReadTextOrderRec(int64_t index) { return ReadRecs(index, 1, &fTokenFileRec); }

bool TTokenFileStream::ReadSeveralTextOrderRecs(int64_t index, int32_t how_many, TTokensFileRecArray& out) {
  std::memset(out, 0xFF, sizeof out);
  if (how_many < 0 || how_many > kMaxTokensInOneRead) return false;
  return ReadRecs(index, how_many, out);
}

void TTokenFileStream::ReadTokenRec(int64_t i, TTokensFileRec& rec) {
  if (!ReadRecs(i, 1, &rec)) throw std::runtime_error("Index Seek problem");
}

// The marker bits are cleared in rec itself, not just in the result: 0x20000005 becomes 5. Use
// ReadTokenRec when the markers are needed.
uint32_t TTokenFileStream::ReadTokenType(int64_t i, TTokensFileRec& rec) {
  ReadTokenRec(i, rec);
  rec.word_type_number &= kTypeNumberMask;
  return rec.word_type_number;
}

bool TTokenFileStream::AddMarkersToLast(uint32_t bits) {
  const int64_t last = RecordsNow() - 1;
  if (last < 0) return true;
  // Bit 31 is masked off here because the end-of-text mark is set by MakeLastEntryEOT alone.
  bits &= kMarkerPunctuation | kMarkerSentenceEnd | kMarkerParagraphEnd;
  if (last >= pending_base_) {
    pending_[static_cast<size_t>(last - pending_base_)].word_type_number |= bits;
    return true;
  }
  TTokensFileRec rec{};
  if (!ReadRecs(last, 1, &rec)) return false;
  if ((rec.word_type_number | bits) == rec.word_type_number) return true;
  rec.word_type_number |= bits;
  DropCache();
  return WriteAt(TokenPos(last), &rec, sizeof rec);
}

bool TTokenFileStream::MakeLastEntryEOT() {
  const int64_t last = RecordsNow() - 1;
  if (last < 0) return true;
  TTokensFileRec rec{};
  if (!ReadRecs(last, 1, &rec)) return false;
  // Replaces the other markers instead of adding to them: 0x60000007 becomes 0x80000007. Markers
  // added to the same record afterwards would break the rule that bit 31 stands alone.
  rec.word_type_number = (rec.word_type_number & kTypeNumberMask) | kMarkerEndOfText;
  if (last >= pending_base_) {
    pending_[static_cast<size_t>(last - pending_base_)] = rec;
    return true;
  }
  DropCache();
  return WriteAt(TokenPos(last), &rec, sizeof rec);
}

// Walks backwards with next[t] holding the nearest later place of type t. For types 5, 7, 5,
// record 2 gets -1, record 1 gets -1 and record 0 gets 2. The flush comes first because the blocks
// are read straight from the file. Blocks are rewritten as it goes, so after a failure the later
// part of the file may already be relinked.
bool TTokenFileStream::RelinkChains(uint32_t types) {
  if (!Flush()) return false;
  std::vector<int32_t> next(types, -1);
  std::vector<TTokensFileRec> block(kPendingRecords);
  for (int64_t end = RecordsNow(); end > 0;) {
    const int64_t start = std::max<int64_t>(0, end - static_cast<int64_t>(kPendingRecords));
    const auto n = static_cast<size_t>(end - start);
    if (!ReadAt(TokenPos(start), block.data(), n * kTokenRecBytes)) return false;
    for (size_t k = n; k-- > 0;) {
      const uint32_t t = block[k].word_type_number & kTypeNumberMask;
      if (t >= types) return false;
      block[k].next_known_token = next[t];
      next[t] = static_cast<int32_t>(start + static_cast<int64_t>(k));
    }
    if (!WriteAt(TokenPos(start), block.data(), n * kTokenRecBytes)) return false;
    end = start;
    rt::MaybeYield();
  }
  return true;
}

bool TTokenFileStream::Truncate() {
  if (!Flush()) return false;
  DropCache();
  // Cuts at fTokenEntries, not at RecordsNow, so records appended since that count was set are
  // dropped as well.
  if (!SetSize(TokenPos(fTokenEntries))) return false;
  pending_base_ = fTokenEntries;
  return true;
}

bool TTokenFileStream::Saved(const settings::TWordlist_index_settings_rec& settings) {
  if (!Flush()) return false;
  fTokenEntries = static_cast<int32_t>(RecordsNow());
  // Swapping with an empty vector gives the memory back, which clear() would not. writing_ can go
  // too, because Flush has waited for the writer.
  std::vector<TTokensFileRec>().swap(pending_);
  std::vector<TTokensFileRec>().swap(writing_);
  const int64_t end = TokenPos(fTokenEntries);
  // The final resize removes whatever an earlier, longer content left behind. Ten records give 61
  // + 160 + 3,352 = 3,573 bytes.
  return WriteNEntries(fTokenEntries) && WriteAt(end, &settings, sizeof settings) &&
         SetSize(end + kIndexSettingsBytes);
}

// ---- TTypeFileStream -------------------------------------------------------------------------

TTypeFileStream::TTypeFileStream(const TQSBaseHolder* holder, const std::u16string& name, OpenMode mode)
    : TIndexFileStream(holder, name, mode) {
  // Word lengths and allocations follow this flag, so it must match the encoding of the file and
  // of the words in memory. Without a holder it means 8-bit.
  fUse_Unicode = holder != nullptr && holder->Unicode();
}

int32_t TTypeFileStream::ReadNEntries() {
  const int32_t n = TIndexFileStream::ReadNEntries();
  fTypeEntries = n < 0 ? 0 : n;
  return n;
}

std::vector<uint8_t> TTypeFileStream::TailBytes(const std::vector<std::u16string>& notes,
                                                const TGridHeaderList& headings) const {
  TQSMemoryStream m;
  if (!WriteGridHeadings(m, headings) || !WriteStringList(m, notes)) return {};
  return std::move(m.Bytes());
}

bool TTypeFileStream::WriteAllData(const std::vector<TIndexTypeRec*>& types) {
  const size_t m = types.size();
  if (m > static_cast<size_t>(kMaxIndexTypes)) return false;
  const int unit = fUse_Unicode ? 2 : 1;
  // Offsets first: records follow one another from 61 + 4 M.
  std::vector<int32_t> offsets(m);
  int64_t pos = kIndexHeaderBytes + 4 * static_cast<int64_t>(m);
  for (size_t i = 0; i < m; ++i) {
    // Tested before the cast because offsets are stored as Int32. For two 8-bit words of 3 and 5
    // letters the records start at 69 and 69 + 36 + 4 + 3 = 112, and the headings at 157.
    if (pos >= kMaxTypeFileBytes) return false;
    offsets[i] = static_cast<int32_t>(pos);
    const size_t len = fUse_Unicode ? WordLengthW(static_cast<const char16_t*>(types[i]->w))
                                    : WordLengthA(static_cast<const char*>(types[i]->w));
    pos += kTypeRecBytes + 4 + static_cast<int64_t>(len) * unit;
  }
  const std::vector<uint8_t> tail = TailBytes(fNotes, fGridHeadings);
  if (pos + static_cast<int64_t>(tail.size()) >= kMaxTypeFileBytes) return false;
  // The size limits have been checked by now, so an index that is too big is refused before the
  // existing content is cut away.
  if (!SetSize(0) || !WriteNEntries(static_cast<int32_t>(m))) return false;
  if (m > 0 && !WriteAt(kIndexHeaderBytes, offsets.data(), m * 4)) return false;
  // The records through a buffer of about 1 MiB.
  std::vector<uint8_t> buf;
  buf.reserve(size_t{1} << 20);
  int64_t buf_at = kIndexHeaderBytes + 4 * static_cast<int64_t>(m);
  for (size_t i = 0; i < m; ++i) {
    const TIndexTypeRec& r = *types[i];
    const auto* head = reinterpret_cast<const uint8_t*>(&r);
    // Copies the stored 36 bytes and leaves out the word pointer and the arena flags, which have
    // meaning in memory only.
    buf.insert(buf.end(), head, head + kTypeRecBytes);
    const size_t len = fUse_Unicode ? WordLengthW(static_cast<const char16_t*>(r.w))
                                    : WordLengthA(static_cast<const char*>(r.w));
    const int32_t n = static_cast<int32_t>(len);
    const auto* np = reinterpret_cast<const uint8_t*>(&n);
    buf.insert(buf.end(), np, np + 4);
    const auto* wp = static_cast<const uint8_t*>(r.w);
    if (len > 0) buf.insert(buf.end(), wp, wp + len * unit);
    if (buf.size() >= (size_t{1} << 20) || i + 1 == m) {
      if (!WriteAt(buf_at, buf.data(), buf.size())) return false;
      buf_at += static_cast<int64_t>(buf.size());
      buf.clear();
    }
    if ((i & 1023) == 0) rt::MaybeYield();
  }
  // Kept so that RewriteHeadingsAndNotes can replace the tail without reading the records again.
  fGridHeadingsStart = buf_at;
  offsets_ = std::move(offsets);
  fTypeEntries = static_cast<int32_t>(m);
  return WriteAt(buf_at, tail.data(), tail.size());
}

bool TTypeFileStream::ReadOffsets() {
  const int32_t m = ReadNEntries();
  offsets_.clear();
  if (m < 0) return false;
  const int64_t table_end = kIndexHeaderBytes + 4 * static_cast<int64_t>(m);
  // Checked before the resize, so a damaged count cannot ask for a huge table: 1,000 types need a
  // file of at least 4,061 bytes.
  if (table_end > Size()) return false;
  offsets_.resize(static_cast<size_t>(m));
  return m == 0 || ReadAt(kIndexHeaderBytes, offsets_.data(), offsets_.size() * 4);
}

bool TTypeFileStream::ReadThroughBlock(int64_t pos, void* dst, size_t n) {
  if (pos < 0 || static_cast<int64_t>(n) > Size() - pos) return false;
  if (n > kTypeBlockBytes / 2) return ReadAt(pos, dst, n);
  // The block is reused while no write has happened since it was read and the whole range lies
  // inside it. A new block starts at the requested position, which suits reading in ascending
  // order.
  const bool held = block_at_ >= 0 && block_writes_ == WriteCount() && pos >= block_at_ &&
                    pos + static_cast<int64_t>(n) <= block_at_ + static_cast<int64_t>(block_.size());
  if (!held) {
    block_at_ = -1;
    block_.resize(static_cast<size_t>(std::min<int64_t>(kTypeBlockBytes, Size() - pos)));
    if (!ReadAt(pos, block_.data(), block_.size())) return false;
    block_at_ = pos;
    block_writes_ = WriteCount();
  }
  if (n > 0) std::memcpy(dst, block_.data() + (pos - block_at_), n);
  return true;
}

bool TTypeFileStream::ReadTypeRecInto(int32_t i, TIndexTypeRec& rec) {
  // Overwrites rec.w without freeing it, so the caller must have dealt with any word that rec
  // owned. rec stays zeroed until every check has passed.
  std::memset(&rec, 0, sizeof rec);
  if (i < 0 || static_cast<size_t>(i) >= offsets_.size()) return false;
  const int64_t table_end = kIndexHeaderBytes + 4 * static_cast<int64_t>(offsets_.size());
  const int64_t at = offsets_[static_cast<size_t>(i)];
  const int rec_bytes = VersionNum() == 0 ? kTypeRecBytesV0 : kTypeRecBytes;
  // A record may not start inside the offsets table and must leave room for its fixed part and the
  // 4-byte word length. VersionNum comes from the header that ReadOffsets read, so that call has
  // to come first.
  if (at < table_end || at > Size() - rec_bytes - 4) return false;
  uint8_t raw[kTypeRecBytes + 4];
  if (!ReadThroughBlock(at, raw, static_cast<size_t>(rec_bytes) + 4)) return false;
  TIndexTypeRec r{};
  std::memcpy(&r, raw, static_cast<size_t>(rec_bytes));
  if (r.word_type_num != static_cast<uint32_t>(i)) return false;
  int32_t n = 0;
  std::memcpy(&n, raw + rec_bytes, 4);
  const int unit = fUse_Unicode ? 2 : 1;
  const int64_t word_at = at + rec_bytes + 4;
  // A length of -1 is accepted and read as an empty word; anything lower, or a word running past
  // the end of the file, is refused before memory is allocated.
  if (n < -1 || static_cast<int64_t>(n) * unit > Size() - word_at) return false;
  const size_t len = n < 0 ? 0 : static_cast<size_t>(n);
  void* w = fUse_Unicode ? static_cast<void*>(AllocWordW(len)) : static_cast<void*>(AllocWordA(len));
  if (len > 0 && !ReadThroughBlock(word_at, w, len * unit)) {
    DisposeWord(w);
    return false;
  }
  r.w = w;
  rec = r;
  const int64_t end = word_at + static_cast<int64_t>(len) * unit;
  // The headings follow the last record, so reading that one reveals where they begin.
  if (static_cast<size_t>(i) + 1 == offsets_.size()) fGridHeadingsStart = end;
  return true;
}

bool TTypeFileStream::ReadHeadingsAndNotes() {
  // The start must be known already, from WriteAllData, from reading the last type or from a
  // caller setting the field. Both parts are parsed into locals, so a failure leaves the present
  // headings and notes as they were.
  if (fGridHeadingsStart < kIndexHeaderBytes || fGridHeadingsStart > Size()) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(Size() - fGridHeadingsStart));
  if (!bytes.empty() && !ReadAt(fGridHeadingsStart, bytes.data(), bytes.size())) return false;
  TQSMemoryStream m(std::move(bytes));
  TGridHeaderList h;
  std::vector<std::u16string> notes;
  if (!ReadGridHeadings(m, h) || !ReadStringList(m, notes)) return false;
  fGridHeadings = std::move(h);
  fNotes = std::move(notes);
  return true;
}

bool TTypeFileStream::RewriteHeadingsAndNotes(const std::vector<std::u16string>& notes,
                                              const TGridHeaderList& headings) {
  if (fGridHeadingsStart < kIndexHeaderBytes) return false;
  const std::vector<uint8_t> tail = TailBytes(notes, headings);
  // TailBytes returns nothing when it fails, and the file is then left alone. The resize after the
  // write matters when the new tail is shorter, as the end of the old one would otherwise remain.
  if (tail.empty() || !WriteAt(fGridHeadingsStart, tail.data(), tail.size()) ||
      !SetSize(fGridHeadingsStart + static_cast<int64_t>(tail.size())))
    return false;
  fNotes = notes;
  fGridHeadings = headings;
  return true;
}

}  // namespace qs
