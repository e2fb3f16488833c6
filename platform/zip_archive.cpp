// ZIP archives through libzip; see zip_archive.h.
#include "platform/zip_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/folders.h"

#include "platform/process_state.h"
#include "platform/safe_file.h"

namespace qs::rt {
namespace {

std::string U8(std::u16string_view s) { return PathToUtf8(std::u16string(s)); }
std::u16string U16(std::string_view s) { return PathFromUtf8(std::string(s)); }

std::u16string WithSlashes(std::u16string s) {
  std::replace(s.begin(), s.end(), u'\\', u'/');
  return s;
}

// Folds A to Z only, one unit to one unit; other letters stay as they are, so an accented capital
// and its small form count as different names.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Both separators count as "/", so "a\b" equals "a/b". Comparing lengths first is sound because
// neither the separator mapping nor the case folding changes the number of units.
bool EqualNames(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] == u'\\' ? u'/' : a[i];
    char16_t y = b[i] == u'\\' ? u'/' : b[i];
    if (ignore_case) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return false;
  }
  return true;
}

std::u16string ZipErrorText(zip_error_t* e) {
  const char* s = zip_error_strerror(e);
  return s ? U16(s) : u"unknown ZIP error";
}

// A plain extension of the entry name (dot plus up to 10 letters or digits),
// so that readers that look at extensions see the same kind of file.
std::string PlainExtension(std::u16string_view name) {
  size_t slash = name.find_last_of(u"/\\");
  std::u16string_view base = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind(u'.');
  // The difference counts the dot itself: ".jpeg" gives 5, a lone trailing dot gives 1 and is
  // refused, and 11 is the dot plus ten characters. For "a.tar.gz" only ".gz" is kept, because
  // rfind takes the last dot.
  if (dot == std::u16string_view::npos || base.size() - dot > 11 || base.size() - dot < 2) return {};
  std::string ext = ".";
  for (char16_t c : base.substr(dot + 1)) {
    // The range test must come before the cast: cutting U+0141 to eight bits would turn it into
    // 0x41, an "A", and let it through.
    if (c > 127 || !std::isalnum(static_cast<unsigned char>(c))) return {};
    ext.push_back(static_cast<char>(c));
  }
  return ext;
}

// The process id separates running processes, the salt is drawn once per process, and the atomic
// counter gives each call its own number even when threads call at once. The longest result is 67
// characters, so it fits the buffer.
std::string GeneratedStem() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t salt = std::random_device{}();
  uint64_t n = ++counter;
  char buf[80];
  std::snprintf(buf, sizeof buf, "zipentry_%ld_%016llx_%llu", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(salt), static_cast<unsigned long long>(n));
  return buf;
}

}  // namespace

// Walks the name part by part, splitting at either separator, and refuses it if one part is empty,
// "." or "..", or holds a control character. "a/b/" passes; "a//b", "a/../b" and "/a" do not.
bool IsSafeZipEntryName(std::u16string_view name) {
  if (name.empty()) return false;
  if (name[0] == u'/' || name[0] == u'\\') return false;
  if (name.size() >= 2 && name[1] == u':') return false;  // "C:" drive
  size_t start = 0;
  const size_t n = name.size();
  // A trailing "/" marks a folder entry; its parts are checked like the rest.
  size_t end = (name.back() == u'/' || name.back() == u'\\') ? n - 1 : n;
  if (end == 0) return false;
  // The loop also runs when start equals end, so an empty last part is still looked at. For "a//"
  // end is 2: after "a" start becomes 2, the part there is empty and the name is refused.
  while (start <= end) {
    size_t stop = start;
    while (stop < end && name[stop] != u'/' && name[stop] != u'\\') ++stop;
    std::u16string_view part = name.substr(start, stop - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    for (char16_t c : part)
      if (c < 0x20 || c == 0x7F) return false;
    start = stop + 1;
    if (stop == end) break;
  }
  return true;
}

// Tries each "/" from the left and returns the first prefix that ends in ".zip" and is a regular
// file. "/d/a.zip/x.txt" gives "/d/a.zip" at position 8. A folder named "a.zip" is passed over and
// the search goes on. A path that ends at the archive itself has no "/" after it and gives an
// empty result.
std::u16string ZipFileFullFileName(std::u16string_view full_name) {
  std::u16string s = WithSlashes(std::u16string(full_name));
  size_t pos = 0;
  while ((pos = s.find(u'/', pos + 1)) != std::u16string::npos) {
    // The test on pos keeps pos - 4 from wrapping below zero when a "/" stands near the start.
    if (pos >= 4 && EqualNames(std::u16string_view(s).substr(pos - 4, 4), u".zip", true)) {
      std::u16string archive = s.substr(0, pos);
      struct stat st {};
      if (::stat(U8(archive).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return archive;
    }
  }
  return {};
}

// Decides by letting libzip open the file, so the extension plays no part; a file that is absent
// or cannot be read also gives false.
bool IsZipArchive(const std::u16string& path) {
  int err = 0;
  zip_t* z = zip_open(U8(path).c_str(), ZIP_RDONLY, &err);
  if (!z) return false;
  zip_discard(z);
  return true;
}

// A null z means that no archive is open, and the methods test for it. The writable flag makes
// Close write the archive rather than just release it.
struct ZipArchive::Impl {
  zip_t* z = nullptr;
  bool writable = false;
};

ZipArchive::ZipArchive() : impl_(std::make_unique<Impl>()) {}

// Additions reach the disk only through Close; an archive destroyed while still open loses them.
ZipArchive::~ZipArchive() { Discard(); }

// Returns false so that a caller can record the reason and leave in one statement.
bool ZipArchive::Fail(const std::u16string& text) {
  error_ = text;
  return false;
}

// An archive still open in this object is dropped first, with its unwritten additions. On failure
// z stays null, so the object counts as closed.
bool ZipArchive::Open(const std::u16string& path, Mode mode) {
  Discard();
  error_.clear();
  to_delete_.clear();
  // No ZIP_CHECKCONS: it refuses valid archives whose local headers carry
  // fields the central directory leaves out (writers that always put a ZIP64
  // extra field in the local header, as the workbook writer does). Every entry
  // is still checked where it is read: its name, its size against the cap and
  // against the bytes that actually come, and its CRC (libzip on a full read).
  int flags = ZIP_RDONLY;
  // ZIP_CREATE opens an existing archive with its entries or starts a new one; adding ZIP_TRUNCATE
  // ignores what the file held.
  if (mode == Mode::kCreateOrOpen) flags = ZIP_CREATE;
  if (mode == Mode::kTruncate) flags = ZIP_CREATE | ZIP_TRUNCATE;
  int err = 0;
  impl_->z = zip_open(U8(path).c_str(), flags, &err);
  if (!impl_->z) {
    // After a failed open there is no archive handle to ask, so the bare code is wrapped in an
    // error object. The text is copied out before zip_error_fini releases that object.
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    std::u16string text = u"cannot open ZIP archive " + path + u": " + ZipErrorText(&e);
    zip_error_fini(&e);
    return Fail(text);
  }
  impl_->writable = mode != Mode::kRead;
  path_ = path;
  return true;
}

// libzip does the real writing here, so trouble with a file queued by AddFile may show only now.
// Sources marked for moving are deleted only after a successful write; after a failure they stay
// on disk and only the list is cleared.
bool ZipArchive::Close() {
  if (!impl_->z) return true;
  bool ok = true;
  if (impl_->writable) {
    if (zip_close(impl_->z) != 0) {
      // The message is taken before the discard, which frees the handle that holds it. A failed
      // zip_close leaves the archive open, so it still has to be discarded.
      ok = Fail(u"cannot write ZIP archive " + path_ + u": " + ZipErrorText(zip_get_error(impl_->z)));
      zip_discard(impl_->z);
    }
  } else {
    zip_discard(impl_->z);
  }
  impl_->z = nullptr;
  if (ok)
    for (const auto& f : to_delete_) ::unlink(U8(f).c_str());
  to_delete_.clear();
  return ok;
}

// Drops pending changes and forgets the files to delete, so those sources stay in place. Clearing
// z lets it be called again, as Open and the destructor both do, without freeing the handle twice.
void ZipArchive::Discard() {
  if (impl_ && impl_->z) zip_discard(impl_->z);
  if (impl_) impl_->z = nullptr;
  to_delete_.clear();
}

bool ZipArchive::IsOpen() const { return impl_->z != nullptr; }

int64_t ZipArchive::EntryCount() const {
  if (!impl_->z) return 0;
  return zip_get_num_entries(impl_->z, 0);
}

// Reports an entry without judging it: an unsafe name or an encrypted entry still returns true,
// with its flag set, and CheckReadable does the refusing. On false, out holds the defaults.
bool ZipArchive::EntryDetails(int64_t index, ZipEntryDetails* out) const {
  *out = ZipEntryDetails{};
  if (!impl_->z || index < 0 || index >= EntryCount()) return false;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(impl_->z, static_cast<zip_uint64_t>(index), 0, &st) != 0) return false;
  out->index = index;
  // libzip marks which fields it could fill in; a field without its bit keeps the default from the
  // reset above.
  if (st.valid & ZIP_STAT_NAME) out->name = WithSlashes(U16(st.name));
  if (st.valid & ZIP_STAT_SIZE) out->size = st.size;
  if (st.valid & ZIP_STAT_COMP_SIZE) out->compressed_size = st.comp_size;
  if (st.valid & ZIP_STAT_MTIME) out->modified = static_cast<int64_t>(st.mtime);
  if (st.valid & ZIP_STAT_CRC) out->crc = st.crc;
  out->encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  out->is_folder = !out->name.empty() && out->name.back() == u'/';
  out->name_safe = IsSafeZipEntryName(out->name);
  return true;
}

// Returns the index, or -1 when nothing matches or no archive is open. If several names match, the
// scan returns the lowest index.
int64_t ZipArchive::FindEntry(std::u16string_view name, bool ignore_case) const {
  if (!impl_->z) return -1;
  // Exact stored name first (libzip's own look-up), then either separator.
  if (!ignore_case) {
    zip_int64_t i = zip_name_locate(impl_->z, U8(name).c_str(), 0);
    if (i >= 0) return i;
  }
  const int64_t n = EntryCount();
  for (int64_t i = 0; i < n; ++i) {
    const char* s = zip_get_name(impl_->z, static_cast<zip_uint64_t>(i), 0);
    if (s && EqualNames(U16(s), name, ignore_case)) return i;
  }
  return -1;
}

// Gives the last part of each name, leaving out folder entries. "a/x.txt" and "b/x.txt" yield
// "x.txt" twice, and after sorting a position no longer corresponds to an entry index.
std::vector<std::u16string> ZipArchive::SortedShortNames() const {
  std::vector<std::u16string> names;
  const int64_t n = EntryCount();
  names.reserve(static_cast<size_t>(std::max<int64_t>(n, 0)));
  for (int64_t i = 0; i < n; ++i) {
    const char* s = zip_get_name(impl_->z, static_cast<zip_uint64_t>(i), 0);
    if (!s) continue;
    std::u16string name = WithSlashes(U16(s));
    if (name.empty() || name.back() == u'/') continue;
    size_t slash = name.rfind(u'/');
    names.push_back(slash == std::u16string::npos ? name : name.substr(slash + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The gate that OpenEntry passes before reading. It compares the size the archive declares, and a
// size equal to the cap is accepted; ZipEntryReader::Read then holds the actual bytes to that
// figure.
bool ZipArchive::CheckReadable(int64_t index, uint64_t cap, uint64_t* size) {
  ZipEntryDetails d;
  if (!EntryDetails(index, &d)) return Fail(u"no such ZIP entry in " + path_);
  if (!d.name_safe) return Fail(u"unsafe ZIP entry name refused: " + d.name);
  if (d.encrypted) return Fail(u"encrypted ZIP entry refused: " + d.name);
  if (d.is_folder) return Fail(u"ZIP entry is a folder: " + d.name);
  if (d.size > cap) return Fail(u"ZIP entry too large to expand: " + d.name);
  *size = d.size;
  return true;
}

// total counts the bytes delivered so far and is measured against declared and cap. Once failed is
// set it stays set, so each later Read returns -1.
struct ZipEntryReader::Impl {
  zip_file_t* f = nullptr;
  uint64_t declared = 0;
  uint64_t cap = 0;
  uint64_t total = 0;
  bool ended = false;
  bool failed = false;
  std::u16string error;
};

ZipEntryReader::ZipEntryReader() : impl_(std::make_unique<Impl>()) {}

ZipEntryReader::~ZipEntryReader() {
  if (impl_->f) zip_fclose(impl_->f);
}

uint64_t ZipEntryReader::DeclaredSize() const { return impl_->declared; }
uint64_t ZipEntryReader::BytesRead() const { return impl_->total; }
const std::u16string& ZipEntryReader::LastError() const { return impl_->error; }

// Returns the number of bytes read, 0 at the end, or -1 with the reason in LastError. A call with
// n of 0 also returns 0 but does not mark the end, so callers must pass a real buffer size to
// detect it.
int64_t ZipEntryReader::Read(char* dst, size_t n) {
  Impl& m = *impl_;
  if (m.failed) return -1;
  if (m.ended || n == 0) return 0;
  auto fail = [&m](std::u16string text) {
    m.failed = true;
    m.error = std::move(text);
    return int64_t{-1};
  };
  // Never ask for more than may still come: one byte beyond the declared
  // size (or the cap) is enough to see that an entry runs past it.
  const uint64_t limit = std::min(m.declared, m.cap);
  // With 10 bytes declared and 4 read, room is 7; with all 10 read it is 1, and that last request
  // should bring nothing. The inner min keeps the subtraction from wrapping.
  const uint64_t room = limit - std::min(m.total, limit) + 1;
  const zip_int64_t r = zip_fread(m.f, dst, static_cast<zip_uint64_t>(std::min<uint64_t>(n, room)));
  // Damaged compressed data shows up here, and so does a CRC mismatch, which libzip can tell only
  // once the data has been read to its end.
  if (r < 0) return fail(u"corrupt ZIP entry: " + ZipErrorText(zip_file_get_error(m.f)));
  if (r == 0) {
    // Catches an entry that stops early: 10 bytes declared but only 8 delivered is an error, not a
    // normal end.
    if (m.total != m.declared) return fail(u"corrupt ZIP entry: size differs from its header");
    m.ended = true;
    return 0;
  }
  m.total += static_cast<uint64_t>(r);
  // More bytes than declared, or than the cap, means a damaged or hostile
  // archive: stop before expanding further.
  if (m.total > m.declared || m.total > m.cap) return fail(u"ZIP entry expands beyond its declared size");
  return r;
}

// Returns null with the reason in error_. A closed archive is caught too, because EntryDetails
// fails inside CheckReadable before the handle is used.
std::unique_ptr<ZipEntryReader> ZipArchive::OpenEntry(int64_t index, uint64_t cap) {
  error_.clear();
  uint64_t declared = 0;
  if (!CheckReadable(index, cap, &declared)) return nullptr;
  zip_file_t* f = zip_fopen_index(impl_->z, static_cast<zip_uint64_t>(index), 0);
  if (!f) {
    Fail(u"cannot read ZIP entry: " + ZipErrorText(zip_get_error(impl_->z)));
    return nullptr;
  }
  std::unique_ptr<ZipEntryReader> reader(new ZipEntryReader());
  reader->impl_->f = f;
  reader->impl_->declared = declared;
  reader->impl_->cap = cap;
  return reader;
}

// The sink gets chunks of up to 64 KB before the entry as a whole is verified, so a failure can
// come after data was handed over. Callers must undo that: ExtractToMemory empties its string, and
// ExtractToFolder returns without committing.
bool ZipArchive::ExtractToSink(int64_t index, const std::function<bool(const char*, size_t)>& sink,
                               uint64_t cap) {
  std::unique_ptr<ZipEntryReader> in = OpenEntry(index, cap);
  if (!in) return false;
  std::vector<char> buf(65536);
  for (;;) {
    const int64_t r = in->Read(buf.data(), buf.size());
    if (r < 0) return Fail(in->LastError());
    // Read gives 0 only when the byte count matches the declared size, so success means a complete
    // entry.
    if (r == 0) return true;
    if (!sink(buf.data(), static_cast<size_t>(r))) return Fail(u"ZIP entry could not be stored");
  }
}

bool ZipArchive::ExtractToMemory(int64_t index, std::string* out, uint64_t cap) {
  out->clear();
  // The declared size is never trusted for allocation: the bytes are
  // appended as they arrive.
  bool ok = ExtractToSink(index, [out](const char* p, size_t n) {
    out->append(p, n);
    return true;
  }, cap);
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
  }
  return ok;
}

// Delivers at most max_bytes from the beginning, for example 16 bytes of a 5000-byte entry. It
// stops when the buffer is full, so success says nothing about the rest. The default cap still
// applies to the whole declared size, however little is wanted.
bool ZipArchive::ExtractStart(int64_t index, std::string* out, size_t max_bytes) {
  out->clear();
  std::unique_ptr<ZipEntryReader> in = OpenEntry(index, kZipDefaultExtractCap);
  if (!in) return false;
  out->resize(static_cast<size_t>(std::min<uint64_t>(max_bytes, in->DeclaredSize())));
  size_t got = 0;
  // One Read may deliver less than was asked for, so the loop goes on until the buffer is full or
  // the entry ends.
  while (got < out->size()) {
    const int64_t r = in->Read(out->data() + got, out->size() - got);
    if (r < 0) {
      out->clear();
      return Fail(in->LastError());
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out->resize(got);
  return true;
}

// The file name is generated and only a plain extension comes from the entry, so the entry's name
// cannot choose the location. written stays empty unless the commit succeeds.
bool ZipArchive::ExtractToFolder(int64_t index, const std::u16string& folder, std::u16string* written,
                                 uint64_t cap) {
  written->clear();
  ZipEntryDetails d;
  if (!EntryDetails(index, &d)) return Fail(u"no such ZIP entry in " + path_);
  const std::string dir = U8(folder);
  const std::string stem = dir + "/" + GeneratedStem();
  const std::string final_name = stem + PlainExtension(d.name);
  SafeFileOptions options;
  // Only the owner may read or write the extracted file.
  options.mode = 0600;
  options.sync = false;
  std::unique_ptr<SafeFile> out = SafeFile::Create(final_name, options);
  if (!out) return Fail(u"cannot create a temporary file in " + folder);
  // The refusals for name, encryption, folder and size happen in here, after the output file was
  // created. error_ is already set, so a plain false is enough.
  if (!ExtractToSink(index, [&out](const char* p, size_t n) { return out->Write(p, n); }, cap)) return false;
  if (!out->Commit())
    return Fail(out->Failure() == SafeFileFailure::kRename ? u"cannot rename a temporary file in " + folder
                                                           : u"cannot write a temporary file in " + folder);
  *written = U16(final_name);
  return true;
}

// Only queues the file: libzip reads it during Close, so it must stay in place unchanged until
// then. An entry of the same name is replaced.
bool ZipArchive::AddFile(const std::u16string& file, const std::u16string& entry_name, bool move_source) {
  if (!impl_->z || !impl_->writable) return Fail(u"ZIP archive not open for writing");
  if (!IsSafeZipEntryName(entry_name)) return Fail(u"unsafe ZIP entry name refused: " + entry_name);
  zip_source_t* src = zip_source_file(impl_->z, U8(file).c_str(), 0, -1);
  if (!src) return Fail(u"cannot add " + file + u": " + ZipErrorText(zip_get_error(impl_->z)));
  if (zip_file_add(impl_->z, U8(WithSlashes(entry_name)).c_str(), src,
                   ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    // The archive takes over the source only when the add succeeds; after a failure it must be
    // freed here.
    zip_source_free(src);
    return Fail(u"cannot add " + file + u": " + ZipErrorText(zip_get_error(impl_->z)));
  }
  if (on_adding_) on_adding_(entry_name);
  // Only noted for now; Close deletes the file once the archive has been written.
  if (move_source) to_delete_.push_back(file);
  return true;
}

bool ZipArchive::AddData(const std::u16string& entry_name, std::string data) {
  if (!impl_->z || !impl_->writable) return Fail(u"ZIP archive not open for writing");
  if (!IsSafeZipEntryName(entry_name)) return Fail(u"unsafe ZIP entry name refused: " + entry_name);
  // libzip keeps the buffer until the archive is written; give it its own copy
  // (an empty entry needs none: libzip does not free a zero-length buffer).
  void* copy = nullptr;
  if (!data.empty()) {
    copy = std::malloc(data.size());
    if (!copy) return Fail(u"out of memory");
    std::memcpy(copy, data.data(), data.size());
  }
  // The last argument of 1 hands the buffer to libzip, which releases it with free; that is why it
  // comes from malloc and not new.
  zip_source_t* src = zip_source_buffer(impl_->z, copy, data.size(), copy ? 1 : 0);
  if (!src) {
    // No source was created, so the copy still belongs to this method; freeing null for empty data
    // does nothing.
    std::free(copy);
    return Fail(u"cannot add " + entry_name);
  }
  if (zip_file_add(impl_->z, U8(WithSlashes(entry_name)).c_str(), src,
                   ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    // Here the source owns the copy and releases it too, so a separate free would release it
    // twice.
    zip_source_free(src);
    return Fail(u"cannot add " + entry_name + u": " + ZipErrorText(zip_get_error(impl_->z)));
  }
  if (on_adding_) on_adding_(entry_name);
  return true;
}

bool ZipArchive::SetComment(const std::string& comment) {
  if (!impl_->z || !impl_->writable) return Fail(u"ZIP archive not open for writing");
  // The format stores the comment length in 16 bits: 65,535 bytes fit, while 65,536 would become 0
  // in the cast below.
  if (comment.size() > 0xFFFF) return Fail(u"ZIP comment too long");
  if (zip_set_archive_comment(impl_->z, comment.data(), static_cast<zip_uint16_t>(comment.size())) != 0)
    return Fail(u"cannot set the ZIP comment");
  return true;
}

// Returns the stored bytes without conversion, using the reported length, so a zero byte inside
// does not cut the text. No comment and no open archive both give an empty string.
std::string ZipArchive::Comment() const {
  if (!impl_->z) return {};
  int len = 0;
  const char* c = zip_get_archive_comment(impl_->z, &len, ZIP_FL_ENC_RAW);
  return c && len > 0 ? std::string(c, static_cast<size_t>(len)) : std::string();
}

// Entry numbers count from 1 here and from 0 in ZipArchive. The result is the path of the
// extracted file, or empty on failure with the reason in error when the caller passed one.
std::u16string OpenedAZipFileToTempDir(const std::u16string& archive, int32_t entry_number,
                                       std::u16string* error) {
  ZipArchive z;
  std::u16string written;
  if (entry_number < 1) {
    if (error) *error = u"not a ZIP entry number";
    return {};
  }
  // Never the current or root folder: without a process-wide temporary
  // folder the private one of this user serves.
  std::u16string folder = TempFolder();
  if (folder.empty()) {
    auto priv = PrivateTempFolder();
    if (!priv) {
      if (error) *error = u"no private temporary folder";
      return {};
    }
    folder = *priv;
  }
  // The second call runs only if the archive opened, and either failure leaves its text in
  // LastError. A number beyond the last entry is refused inside ExtractToFolder.
  if (!z.Open(archive) || !z.ExtractToFolder(entry_number - 1, folder, &written)) {
    if (error) *error = z.LastError();
    return {};
  }
  return written;
}

// An archive that cannot be opened also gives false, so the result does not tell a missing entry
// from a missing or damaged archive.
bool ZipEntryExists(const std::u16string& archive, std::u16string_view entry_name) {
  ZipArchive z;
  if (!z.Open(archive)) return false;
  return z.FindEntry(entry_name) >= 0;
}

}  // namespace qs::rt
