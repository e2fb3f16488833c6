// Search-word lists; see SearchItems.h.
#include "search/SearchItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"

namespace qs {
namespace {

// SaveToStream writes this number first and ReadFromStream refuses every other value, so any
// change to the byte layout below needs a new number.
constexpr int32_t kStreamVersion = 1;
constexpr int64_t kMaxListFileBytes = 64 * 1024 * 1024;
// Four empty strings and the 24 bytes: the least an item takes in a stream.
constexpr int64_t kLeastItemBytes = 4 * 4 + 24;

// Takes the units up to the first zero. All six may be in use, in which case there is no
// terminator, so the length is bounded by 6 and not left to a string constructor. A symbol whose
// first unit is zero gives the fallback.
std::u16string Symbol(const char16_t (&units)[6], const char16_t* fallback) {
  size_t n = 0;
  while (n < 6 && units[n]) ++n;
  return n ? std::u16string(units, n) : std::u16string(fallback);
}

// Always returns false, so a caller can set the failure message and leave in one statement.
bool Fail(const char* what) {
  const std::u16string text = rt::Utf8ToUtf16(what);
  rt::Fail(text);
  return false;
}

}  // namespace

std::u16string CleanToTagOnOff(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c == u'<') c = kTagOnChar;
    else if (c == u'>') c = kTagOffChar;
  }
  return out;
}

// The end symbol is looked for only behind the whole start symbol, so with "<" and ">" the word
// "<b>" matches (start at 0, search from 1, end at 2) while ">b<" does not. It also keeps one
// occurrence from serving as both when the two symbols are equal.
bool ContainsPairedTagMarkup(const settings::TIgnore_tag_type& tag, std::u16string_view word) {
  const std::u16string on = Symbol(tag.start_symbol, u"<"), off = Symbol(tag.end_symbol, u">");
  const size_t a = word.find(on);
  return a != std::u16string_view::npos && word.find(off, a + on.size()) != std::u16string_view::npos;
}

// Without a tag record the symbols stay empty, and Symbol() then supplies "<" and ">" wherever
// they are used.
TBaseSearchItems::TBaseSearchItems(const settings::TIgnore_tag_type* tag, bool whole_words, uint32_t lcid) {
  if (tag) options_.tag = *tag;
  options_.whole_words = whole_words;
  options_.lcid = lcid;
}

// Parses r.typed with the list's present locale and tag symbols and fills in the derived fields.
// Later changes to those options do not reach items already compiled. When parsing fails nothing
// in r has been written, which ReadFromStream relies on to keep the stored values.
bool TBaseSearchItems::Compile(TSearch_word_format_rec& r, bool case_default) const {
  TParsedItem p;
  const std::u16string on = Symbol(options_.tag.start_symbol, u"<"), off = Symbol(options_.tag.end_symbol, u">");
  if (!ParseSearchItem(r.typed, r.literal, case_default, options_.lcid, on, off, p)) return false;
  r.second = p.second;
  r.own_context = p.context;
  r.plain = p.plain;
  r.own_context_words = p.own_context ? 1 : 0;
  r.contains_paired_tags = p.tag_pair ? 1 : 0;
  r.start_and_finish_wanted = p.wildcard ? 1 : 0;
  r.case_sensitive = p.case_sensitive;
  r.tokens = p.tokens;
  // Three tokens give 2 spaces.
  r.spaces = p.tokens - 1;
  r.pattern = p.pattern;
  r.owner = this;
  return true;
}

// Works in two passes: all lengths are checked before the first item is appended, so an overlong
// item leaves the list as it was. In the second pass an item that does not compile is skipped
// without a message, so the result can be smaller than the number of parts.
int32_t TBaseSearchItems::AddedSearchWords(std::u16string_view typed, int32_t max_hits) {
  std::vector<std::u16string> parts;
  if (options_.literal) {
    // Literal text is not split, so a "/" in it stays part of the one item.
    parts.emplace_back(typed);
  } else {
    parts = SplitSearchItems(typed, Symbol(options_.tag.start_symbol, u"<"), Symbol(options_.tag.end_symbol, u">"));
  }
  for (const std::u16string& part : parts)
    if (part.size() > kMaxSearchWordLength) {
      const std::u16string shown = part.substr(0, 30) + u"...";
      rt::Fail(u"a search word may have at most 1,000 characters; this one has " +
               rt::Utf8ToUtf16(std::to_string(part.size())) + u": \"" + shown + u"\"");
      return 0;
    }
  int32_t added = 0;
  for (const std::u16string& part : parts) {
    auto r = std::make_unique<TSearch_word_format_rec>();
    r->typed = part;
    r->literal = options_.literal;
    r->whole_words = options_.whole_words;
    r->MaxHits = max_hits < 0 ? options_.default_MaxHits : max_hits;
    if (!Compile(*r, options_.default_case_sensitive)) continue;
    if (r->contains_paired_tags) options_.has_a_tag = true;
    items_.push_back(std::move(r));
    ++added;
  }
  // Results keyed on the old generation become stale only if an item really was appended.
  if (added) generation_ = NextGeneration();
  return added;
}

// The counter is shared by all lists and atomic, so two lists on different threads cannot draw the
// same number. The first number given is 1; the engine's scanned_generation_ starts at 0 and so
// matches no list before its first scan.
uint64_t TBaseSearchItems::NextGeneration() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// Only has_a_tag is reset, because it describes the removed items; the other options stay for the
// items added next.
void TBaseSearchItems::Clear() {
  items_.clear();
  plain_.clear();
  options_.has_a_tag = false;
  generation_ = NextGeneration();
}

TSearch_word_format_rec TBaseSearchItems::GetSWR(int32_t i) const {
  const TSearch_word_format_rec* r = GetPtr(i);
  return r ? *r : TSearch_word_format_rec{};
}

// The new record is built in a copy and moved in at the end, so a failed compile leaves item i
// untouched. The move goes into the existing record, so pointers from GetPtr stay valid and see
// the new content.
bool TBaseSearchItems::PutSWR(int32_t i, const TSearch_word_format_rec& r) {
  if (i < 0 || i >= Count()) return false;
  TSearch_word_format_rec& cur = *items_[static_cast<size_t>(i)];
  const bool recompile = r.typed != cur.typed || r.literal != cur.literal || r.whole_words != cur.whole_words;
  TSearch_word_format_rec next = r;
  // The caller's record may come from another list, so its pattern and owner are not taken over.
  next.pattern = cur.pattern;
  next.owner = this;
  if (recompile && !Compile(next, r.case_sensitive)) return false;
  cur = std::move(next);
  generation_ = NextGeneration();
  return true;
}

// Records are held by unique_ptr, so the pointer survives appends to the list. It dangles once
// Clear or a successful ReadFromStream drops the record.
const TSearch_word_format_rec* TBaseSearchItems::GetPtr(int32_t i) const {
  return i >= 0 && i < Count() ? items_[static_cast<size_t>(i)].get() : nullptr;
}

int32_t TBaseSearchItems::GetSpacesInSW(int32_t i) const {
  const TSearch_word_format_rec* r = GetPtr(i);
  return r ? r->spaces : 0;
}

// Compares exactly, including case and a leading "="; of duplicates the first index is returned,
// and -1 if there is none.
int32_t TBaseSearchItems::TypeInIndexOf(std::u16string_view typed) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)]->typed == typed) return i;
  return -1;
}

std::u16string TBaseSearchItems::TypedInWord(int32_t i, bool) const {
  const TSearch_word_format_rec* r = GetPtr(i);
  return r ? r->typed : std::u16string();
}

std::vector<std::u16string> TBaseSearchItems::TypedInWordsAsStringlist() const {
  std::vector<std::u16string> out;
  out.reserve(items_.size());
  for (const auto& r : items_) out.push_back(r->typed);
  return out;
}

// Items typed as "cat" and "=Dog" give "cat/=Dog" when typed is true and "cat, Dog" otherwise.
std::u16string TBaseSearchItems::AllTypedSearchWordsAsOne(bool typed) const {
  std::u16string out;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += typed ? u"/" : u", ";
    out += typed ? items_[i]->typed : items_[i]->plain;
  }
  return out;
}

// A selector of 0 or more picks a single item: with 3 items, selector 2 gives 1 and selector 3
// gives 0.
int32_t TBaseSearchItems::SearchesPlannedCount() const {
  if (options_.selector < 0) return Count();
  return options_.selector < Count() ? 1 : 0;
}

void TBaseSearchItems::SetHits(int32_t i, int32_t hits) {
  if (i >= 0 && i < Count()) items_[static_cast<size_t>(i)]->hits_found = hits;
}

int32_t TBaseSearchItems::GetHitsFound(int32_t i) const {
  const TSearch_word_format_rec* r = GetPtr(i);
  return r ? r->hits_found : 0;
}

void TBaseSearchItems::ClearHits() {
  for (auto& r : items_) r->hits_found = 0;
}

// Can be const because the count lives in the record behind the pointer, not in the list itself.
// The generation stays the same, since hit counts do not affect what a scan finds.
void TBaseSearchItems::AddHit(int32_t i) const {
  if (i >= 0 && i < Count()) ++items_[static_cast<size_t>(i)]->hits_found;
}

// The returned reference is to a member that the next call refills and that Clear and
// ReadFromStream empty. Items added later appear only after another call.
const std::vector<std::u16string>& TBaseSearchItems::ComputePlainSearchWords() {
  plain_.clear();
  for (const auto& r : items_) plain_.push_back(r->plain);
  return plain_;
}

// Appends to the items already present; n limits only what this call adds. The encoding is chosen
// by the byte order mark, and without one the bytes are tried as UTF-8 or the code page of the
// list's locale.
bool TBaseSearchItems::LoadFromFile(const std::u16string& file_name, int32_t n) {
  const std::string path = rt::Utf16ToUtf8(file_name);
  // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the fstat check then
  // rejects whatever is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail("search words: the file cannot be opened");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail("search words: not a regular file");
  }
  if (st.st_size > kMaxListFileBytes) {
    ::close(fd);
    return Fail("search words: the file is larger than 64 MiB");
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  // One read may deliver fewer bytes than asked for, so reading goes on until the buffer is full
  // or nothing more comes.
  while (got < bytes.size()) {
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  bytes.resize(got);
  std::u16string text;
  if (bytes.size() >= 2 && (static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE)) {
    // The mark takes 2 bytes and an odd last byte is dropped: 7 bytes give 2 units.
    text.resize((bytes.size() - 2) / 2);
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
  } else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    text.resize((bytes.size() - 2) / 2);
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    rt::SwapUtf16Bytes(text.data(), text.size());
  } else {
    std::string_view b(bytes);
    if (rt::IsUTF8Signature(b.data(), b.size())) b.remove_prefix(3);
    if (!rt::Utf8OrCodePageToUtf16(b, static_cast<uint16_t>(rt::AnsiCodePageForLCID(options_.lcid)), text))
      return Fail("search words: the file cannot be decoded");
  }
  int32_t added = 0;
  size_t start = 0;
  while (start <= text.size() && (n <= 0 || added < n)) {
    // CR and LF each end a line, so a CR LF pair yields an empty line in between, which is skipped
    // below.
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line(text.data() + start, end - start);
    if (!line.empty()) {
      const int32_t before = Count();
      AddedSearchWords(line);
      // Never more than n items.
      while (n > 0 && Count() - before + added > n) items_.pop_back();
      added += Count() - before;
    }
    // For the last line end is text.size(), so this step moves start past the size and ends the
    // loop.
    start = end + 1;
  }
  if (added == 0) return Fail("search words: the file holds no search word");
  return true;
}

namespace {

// Written byte by byte, low byte first, so the stream does not depend on the byte order of the
// machine.
void PutSymbol(uint8_t* at, const char16_t (&units)[6]) {
  for (int i = 0; i < 6; ++i) {
    at[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
    at[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
}
void GetSymbol(const uint8_t* at, char16_t (&units)[6]) {
  for (int i = 0; i < 6; ++i) units[i] = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
}
void Put32(uint8_t* at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}
// Collected in an unsigned value, because shifting a high byte of 0x80 or more by 24 would not fit
// an int. The bytes FF FF FF FF give -1.
int32_t Get32(const uint8_t* at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

// The order and offsets must match ReadFromStream. Both buffers start zeroed, which keeps the
// reserved bytes at 0. The first failed write stops the rest and gives false.
bool TBaseSearchItems::SaveToStream(TQSStream& s) const {
  uint8_t o[48] = {};
  Put32(o + 0, static_cast<int32_t>(options_.lcid));
  Put32(o + 4, options_.selector);
  Put32(o + 8, options_.expected_position);
  Put32(o + 12, options_.default_MaxHits);
  o[16] = options_.all_required;
  o[17] = options_.exact_position;
  o[18] = options_.default_case_sensitive;
  o[19] = options_.whole_words;
  o[20] = options_.has_a_tag;
  o[21] = options_.literal;
  PutSymbol(o + 24, options_.tag.start_symbol);
  PutSymbol(o + 36, options_.tag.end_symbol);
  bool ok = s.WriteInt32(kStreamVersion) && s.WriteBuffer(o, sizeof o) && s.WriteInt32(Count());
  for (const auto& r : items_) {
    if (!ok) break;
    uint8_t b[24] = {};
    Put32(b + 0, r->MaxHits);
    Put32(b + 4, r->hits_found);
    b[8] = r->start_and_finish_wanted;
    b[9] = r->case_sensitive;
    b[10] = r->literal;
    b[11] = r->own_context_words;
    b[12] = r->whole_words;
    b[13] = r->contains_paired_tags;
    Put32(b + 16, r->spaces);
    Put32(b + 20, r->caller_data);
    ok = WriteAString(s, r->typed) && WriteAString(s, r->second) && WriteAString(s, r->own_context) &&
         WriteAString(s, r->plain) && s.WriteBuffer(b, sizeof b);
  }
  return ok;
}

// Items are gathered in a local vector and replace the old ones only after the last one has been
// read, so a failure midway leaves the list's items and generation alone.
bool TBaseSearchItems::ReadFromStream(TQSStream& s) {
  int32_t version = 0, count = 0;
  uint8_t o[48];
  if (!s.ReadInt32(version)) return Fail("search words: the stream ends early");
  if (version != kStreamVersion) return Fail("search words: unknown stream version");
  if (!s.ReadBuffer(o, sizeof o) || !s.ReadInt32(count)) return Fail("search words: the stream ends early");
  // Checked before any item is read, so a damaged count cannot start a huge loop: 3 items need at
  // least 3 * 40 = 120 bytes. The product is taken in 64 bits because a large count times 40
  // overflows 32.
  if (count < 0 || !s.Holds(int64_t{count} * kLeastItemBytes)) return Fail("search words: bad item count");
  TSearchListOptions opt;
  opt.lcid = static_cast<uint32_t>(Get32(o));
  opt.selector = Get32(o + 4);
  opt.expected_position = Get32(o + 8);
  opt.default_MaxHits = Get32(o + 12);
  opt.all_required = o[16] != 0;
  opt.exact_position = o[17] != 0;
  opt.default_case_sensitive = o[18] != 0;
  opt.whole_words = o[19] != 0;
  opt.has_a_tag = o[20] != 0;
  opt.literal = o[21] != 0;
  GetSymbol(o + 24, opt.tag.start_symbol);
  GetSymbol(o + 36, opt.tag.end_symbol);
  // Compile reads options_, so the stored options must be in force during the loop; this copy puts
  // the old ones back if an item cannot be read.
  const TSearchListOptions kept = options_;
  options_ = opt;  // items compile with the stored locale and tag symbols
  std::vector<std::unique_ptr<TSearch_word_format_rec>> items;
  for (int32_t i = 0; i < count; ++i) {
    auto r = std::make_unique<TSearch_word_format_rec>();
    uint8_t b[24];
    if (!ReadAString(s, r->typed) || !ReadAString(s, r->second) || !ReadAString(s, r->own_context) ||
        !ReadAString(s, r->plain) || !s.ReadBuffer(b, sizeof b)) {
      options_ = kept;
      return Fail("search words: bad item in the stream");
    }
    r->MaxHits = Get32(b);
    r->hits_found = Get32(b + 4);
    r->literal = b[10] != 0;
    r->whole_words = b[12] != 0;
    r->caller_data = Get32(b + 20);
    // The stored case flag is passed as the default, so an item that got its case sensitivity from
    // the list's default keeps it. On success the derived fields are computed anew and replace the
    // stored ones.
    if (!Compile(*r, b[9] != 0)) {
      // Kept as stored; it matches nothing.
      r->pattern.reset();
      r->owner = this;
      r->case_sensitive = b[9] != 0;
      r->start_and_finish_wanted = b[8];
      r->own_context_words = b[11];
      r->contains_paired_tags = b[13];
      r->spaces = Get32(b + 16);
    }
    items.push_back(std::move(r));
  }
  items_ = std::move(items);
  plain_.clear();
  generation_ = NextGeneration();
  return true;
}

}  // namespace qs
