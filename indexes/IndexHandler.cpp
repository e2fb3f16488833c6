// Building, opening and saving an index (the queries are in IndexQueries.cpp).
#include "indexes/IndexHandler.h"
#include "wordlists/WordlistTreeTypes.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "engine/ExportText.h"
#include "engine/Progress.h"
#include "engine/UserNotice.h"
#include "indexes/IndexFileBackup.h"
#include "indexes/IndexTexts.h"
#include "indexes/RelationshipsList.h"
#include "platform/encodings.h"
#include "platform/failure.h"
#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/log_writer.h"
#include "platform/process_state.h"
#include "reader/SectionStarts.h"
#include "results/StandardHeadings.h"
#include "results/StatsList.h"
#include "results/Textoriumholder.h"
#include "results/TextoriumholderTexts.h"
#include "setstore7.h"

namespace qs {
namespace {

// Every byte is set to 0xFF first, so the signed counts start at -1, and a frequency of -1 counts
// as not yet met wherever freq <= 0 is tested. The word pointer and the two ownership flags are
// then set by hand, because FreeTypeRec acts on them and 0xFF would make it read a wild pointer.
TIndexTypeRec* NewTypeRec() {
  auto* r = new TIndexTypeRec;
  std::memset(r, 0xFF, sizeof *r);
  r->w = nullptr;
  r->in_arena = r->word_in_arena = false;
  return r;
}

// The record and its word are owned separately: either may lie in the arena, and after
// ConvertToUnicode an arena record can hold a heap word. So each flag is tested on its own, the
// word goes first while the record can still be read, and arena memory is left for ReleaseArena.
// Null is accepted.
void FreeTypeRec(TIndexTypeRec* r) {
  if (!r) return;
  if (!r->word_in_arena) DisposeWord(r->w);
  if (!r->in_arena) delete r;
}

// Counts characters up to the terminator, not bytes. The tree turns the count into bytes with
// ByteLength before it hashes or compares.
size_t Units(const void* w, bool unicode) {
  return unicode ? WordLengthW(static_cast<const char16_t*>(w)) : WordLengthA(static_cast<const char*>(w));
}

bool FileExists(const std::u16string& name) {
  std::error_code ec;
  // The error_code form is used so that a path which can't be examined gives false instead of
  // throwing.
  return std::filesystem::is_regular_file(rt::PathToUtf8(name), ec);
}

void RemoveFile(const std::u16string& name) {
  std::error_code ec;
  std::filesystem::remove(rt::PathToUtf8(name), ec);
}

// A result file whose header names the list type, whichever tool wrote it;
// *why says what the header of another file carries.
bool IsIndexPart(const std::u16string& name, TTextoriumList list_type, std::u16string* why) {
  auto f = TQSFileStream::Open(name, TQSFileStream::Mode::kRead);
  TCheckSignature c{};
  // The tests run left to right and only the last is given why, so a file that can't be opened
  // leaves the text empty. LoadTheFilesOnce relies on this to tell an absent file from one that
  // holds something else.
  return f && ReadCheckSignature(*f, c) && CheckIsForList(c, list_type, why);
}

template <size_t N>
bool Terminated(const char16_t (&s)[N]) {
  // The search is bounded by the array, since a string read from a file may lack its zero and a
  // normal length call would then run past the field.
  return std::find(s, s + N, u'\0') != s + N;
}

// The checks a settings record read from a file must pass before it
// reaches the shared block.
bool SettingsRecordSound(const settings::TWordlist_index_settings_rec& r, int32_t tokens, std::u16string& why) {
  // Save stores the running word base as -base - 1, so a base of 0 is written as -1 and 500 as
  // -501. A value of 0 or more therefore can't come from this layout and is refused before the
  // other fields are looked at.
  if (r.running_word_base >= 0) {
    why = idxtexts::kOlderLayout;
    return false;
  }
  const settings::TTextsett_rec32& t = r.text_settings;
  bool ok = Terminated(t.lang.extra_ansi) && Terminated(t.lang.font_name) && Terminated(t.lang.language_name) &&
            Terminated(t.ignore_tags.start_symbol) && Terminated(t.ignore_tags.end_symbol);
  for (const auto& m : t.standard_markers) ok = ok && Terminated(m.text);
  ok = ok && IndexSettingsOutOfReach(r).empty();
  // The correction is taken off the token file's entries to give the index's running words.
  ok = ok && r.token_count_correction >= 0 && r.token_count_correction <= tokens;
  if (!ok) why = idxtexts::kBadSettings;
  return ok;
}

}  // namespace

// Empty text means the settings are within range. Otherwise the text describes the first bound
// that is broken, cluster sizes before the span, and SettingsRecordSound treats non-empty text as
// a refusal.
std::u16string IndexSettingsOutOfReach(const settings::TWordlist_index_settings_rec& r) {
  const auto num = [](int32_t v) { return rt::Utf8ToUtf16(std::to_string(v)); };
  const settings::TWordClusterSettingsRec& c = r.cluster_settings;
  if (c.min_size < 0 || c.min_size > kMaxTokensInOneRead || c.max_size < 0 || c.max_size > kMaxTokensInOneRead)
    return u"cluster sizes " + num(c.min_size) + u"-" + num(c.max_size) + u" are not within 0-" +
           num(kMaxTokensInOneRead);
  if (r.relation_settings.span < 0 || r.relation_settings.span > 101)
    return u"the span " + num(r.relation_settings.span) + u" is not within 0-101";
  return {};
}

// "failed to save NAME", with the system's reason when a write of one of
// the streams failed (a full disk).
std::u16string SaveFailure(const std::u16string& name, const TIndexFileStream* a, const TIndexFileStream* b = nullptr) {
  std::u16string out = QSFormat(idxtexts::kFailedToSaveX, {name});
  // The error of the first stream wins and the second is asked only when the first has none or is
  // null. With no write error the plain message stands without a reason.
  const int e = a && a->WriteError() ? a->WriteError() : b ? b->WriteError() : 0;
  if (e != 0) out += u": " + rt::Utf8ToUtf16(std::strerror(e));
  return out;
}

// ---- trees ---------------------------------------------------------------------------------

TTokenIndexTree::TTokenIndexTree(TIndexHandler* pai)
    : TBaseIndexTree(pai, [this](const void* a, const void* b) -> int32_t {
        const auto* ra = static_cast<const TIndexTypeRec*>(a);
        const auto* rb = static_cast<const TIndexTypeRec*>(b);
        // This ordering goes through the handler's word holder, whereas the hash table below
        // matches words by their exact bytes. Without a handler there is nothing to compare with,
        // and all words count as equal.
        return IndexPai ? IndexPai->Words().CompareWords(ra->w, rb->w) : 0;
      }) {}

// ClearWords reads the ownership flags of records that may lie in the arena. That works because
// arena_blocks_ is a member and is destroyed only after this body has ended.
TTokenIndexTree::~TTokenIndexTree() {
  TGeneral_Tree::Clear();
  ClearWords();
}

// Places a record and its word side by side in one block. The size covers the word, two zero bytes
// and rounding up to 8: for a record size that is a multiple of 8, a word of 5 bytes adds 8 and
// one of 10 bytes adds 16. The rounding keeps the next record aligned.
TIndexTypeRec* TTokenIndexTree::NewArenaRec(const void* word, size_t bytes) {
  const size_t need = (sizeof(TIndexTypeRec) + bytes + 2 + 7) & ~size_t{7};
  // Both counters start at 0, so the first call also comes here. What is left of the previous
  // block stays unused, and a word too long for a normal block gets one of its own size.
  if (arena_used_ + need > arena_size_) {
    // Blocks of large memory (huge pages where the kernel gives them), as
    // the records are read at random while the words are looked up.
    arena_size_ = std::max<size_t>(rt::kLargeRegionBytes, need);
    arena_blocks_.emplace_back(arena_size_);
    arena_used_ = 0;
  }
  uint8_t* p = arena_blocks_.back().data() + arena_used_;
  arena_used_ += need;
  auto* r = reinterpret_cast<TIndexTypeRec*>(p);
  std::memset(r, 0xFF, sizeof *r);
  uint8_t* w = p + sizeof(TIndexTypeRec);
  if (bytes > 0) std::memcpy(w, word, bytes);
  // Two zero bytes end the word in either encoding: one is enough for 8-bit text, UTF-16 needs
  // both.
  w[bytes] = 0;
  w[bytes + 1] = 0;
  r->w = w;
  r->in_arena = r->word_in_arena = true;
  return r;
}

// After this no arena record or arena word may be touched. Heap words of arena records must have
// been freed through FreeTypeRec before, as their pointers vanish with the blocks. With the sizes
// at 0, the next NewArenaRec opens a new block.
void TTokenIndexTree::ReleaseArena() {
  arena_blocks_.clear();
  arena_used_ = arena_size_ = 0;
}

// Seeds put words in the table before any text is read. Their frequency of -10 marks them as
// unmet: AddWord of the handler turns a seed into a real type at its first occurrence, and Save
// frees those still at or below 0 and counts them in DudSeeds. The tree's encoding must be set
// before this call, as it picks the key list.
void TTokenIndexTree::Seed_Tree() {
  for (int k = 0; k < kSeedKeyCount; ++k) {
    TIndexTypeRec* r = NewTypeRec();
    r->freq = -10;
    r->w = unicode_ ? static_cast<void*>(NewWordW(SeedKeysW[k])) : static_cast<void*>(NewWordA(SeedKeysA[k]));
    AddWord(r, Units(r->w, unicode_));
  }
}

// The length goes into the starting value, so the zero padding of the tail can't make two words of
// different length equal by itself. An 11-byte word takes one round of 8 bytes and a tail of 3.
// The last step folds the high half into the low one, because the table keeps only the low 32
// bits.
uint64_t TTokenIndexTree::Hash(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, b, 8);
    h = (h ^ (v * 0xFF51AFD7ED558CCDull)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    b += 8;
    n -= 8;
  }
  // The last n < 8 bytes, zero-padded, by two fixed-size loads (a copy of
  // a variable length went byte by byte).
  const uint64_t v = LoadPartial(b, n);
  h = (h ^ (v * 0xFF51AFD7ED558CCDull)) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 32);
}

// The table starts at 1024 slots and doubles, so its size stays a power of two, which the masks in
// Insert, FindWord and AddWord need. The stored hashes are used again, so no word has to be read.
void TTokenIndexTree::Grow() {
  // Large memory (huge pages where the kernel gives them): the look-ups
  // land all over the table, and with small pages nearly each one missed
  // the TLB as well as the cache, which reading ahead does not hide.
  rt::LargeArray<Slot> old = std::move(slots_);
  slots_ = rt::LargeArray<Slot>(old.size() == 0 ? 1024 : old.size() * 2);  // zero bytes: empty slots
  // Insert counts each record again while they move over; without the reset the load would be
  // counted twice.
  used_ = 0;
  for (const Slot& s : old)
    if (s.rec) Insert(s.rec, s.hash, s.bytes);
}

// Adds without looking for an equal word, so AddWord must search first. The table is never more
// than half full, which guarantees that the probe meets an empty slot: with 1024 slots and 512 in
// use, 513 * 2 = 1026 exceeds 1024 and the table grows before the insertion.
void TTokenIndexTree::Insert(TIndexTypeRec* rec, uint32_t h, uint32_t bytes) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].rec != nullptr) i = (i + 1) & mask;
  slots_[i] = Slot{h, bytes, rec};
  ++used_;
}

namespace {

// Whether the n bytes at a and b are equal, without a library call.
inline bool SameWordBytes(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  // The caller has already found the lengths equal, so short words can be compared as two
  // zero-padded numbers.
  return n < 8 ? LoadPartial(x, n) == LoadPartial(y, n) : SameBytesFrom8(x, y, n);
}

}  // namespace

// The hash must be the one Hash gives for these bytes, as only its low 32 bits pick the start slot
// and are compared. An empty table returns early, because its size minus one would make a
// meaningless mask.
TIndexTypeRec* TTokenIndexTree::FindWord(const void* word, size_t units, uint64_t hash) const {
  if (slots_.size() == 0) return nullptr;
  const size_t bytes = ByteLength(units);
  const auto h = static_cast<uint32_t>(hash);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask; slots_[i].rec != nullptr; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // Hash and length sit in the slot itself, so most mismatches are settled without reading the
    // record's memory. The bytes decide in the end, as two words can share a hash.
    if (s.hash == h && s.bytes == bytes && SameWordBytes(s.rec->w, word, bytes)) return s.rec;
  }
  return nullptr;
}

// The tree takes ownership of the record. If the same spelling is present, the older record is
// freed and replaced in its slot, so no pointer to it may be kept elsewhere; used_ stays as it is.
// This is how a type loaded from a file takes the place of a seed.
void TTokenIndexTree::AddWord(TIndexTypeRec* rec, size_t units) {
  const size_t bytes = ByteLength(units);
  const auto h = static_cast<uint32_t>(Hash(rec->w, bytes));
  if (slots_.size() != 0) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask; slots_[i].rec != nullptr; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.hash == h && s.bytes == bytes && std::memcmp(s.rec->w, rec->w, bytes) == 0) {
        FreeTypeRec(s.rec);  // a seed (or an older record) of the same spelling
        s.rec = rec;
        return;
      }
    }
  }
  Insert(rec, h, static_cast<uint32_t>(bytes));
}

// Hands ownership of the records to the caller and leaves an empty table. They come in slot order,
// which is neither word order nor type number order.
std::vector<TIndexTypeRec*> TTokenIndexTree::TakeAll() {
  std::vector<TIndexTypeRec*> all;
  all.reserve(used_);
  for (const Slot& s : slots_)
    if (s.rec) all.push_back(s.rec);
  slots_ = rt::LargeArray<Slot>();
  used_ = 0;
  return all;
}

void TTokenIndexTree::ClearWords() {
  for (TIndexTypeRec* r : TakeAll()) FreeTypeRec(r);
}

// Taking the records out and adding them anew computes hash and length from the words as they now
// stand. If two have come to the same spelling, the one added later remains and the other is
// freed.
void TTokenIndexTree::Rehash() {
  for (TIndexTypeRec* r : TakeAll()) AddWord(r, Units(r->w, unicode_));
}

// Converts the words in place: the records keep their addresses and only the word pointers change.
// The table is emptied first, since its hashes and lengths belong to the 8-bit bytes. A replaced
// heap word is freed at once; one in the arena stays there until ReleaseArena.
void TTokenIndexTree::ConvertToUnicode(uint16_t code_page) {
  if (unicode_) return;
  std::vector<TIndexTypeRec*> all = TakeAll();
  for (TIndexTypeRec* r : all) {
    char16_t* w = TQSBaseHolder::BaseConvertedToUnicode(code_page, static_cast<const char*>(r->w));
    if (!r->word_in_arena) DisposeWord(r->w);
    r->w = w;
    r->word_in_arena = false;
  }
  temp_codepage = code_page;
  // The flag changes before the words go back in, so that they are measured and hashed as UTF-16.
  unicode_ = true;
  already_converted_to_Unicode = true;
  for (TIndexTypeRec* r : all) AddWord(r, Units(r->w, true));
}

TTypeIndexTree::TTypeIndexTree(TIndexHandler* pai)
    : TBaseIndexTree(pai, [](const void* a, const void* b) -> int32_t {
        const uint32_t x = static_cast<const TIndexTypeRec*>(a)->word_type_num;
        const uint32_t y = static_cast<const TIndexTypeRec*>(b)->word_type_num;
        // Compared rather than subtracted, as the numbers are unsigned and 1 - 2 would wrap to a
        // large value.
        return x < y ? -1 : (x > y ? 1 : 0);
      }) {}

// Cleared here, while the object is still a TTypeIndexTree: once a base destructor runs, a virtual
// call no longer reaches this class's Do_Deleting.
TTypeIndexTree::~TTypeIndexTree() { Clear(); }

void TTypeIndexTree::Do_Deleting(anything_ptr& item) {
  FreeTypeRec(static_cast<TIndexTypeRec*>(item->this_));
  item->this_ = nullptr;
}

// The records belong to the tree's items and are freed by Do_Deleting. records_ and by_number_
// only point at them, so they are emptied without freeing anything.
void TTypeIndexTree::Clear() {
  SortedWords.Clear();
  sorted_built = false;
  TGeneral_Tree::Clear();
  records_.clear();
  by_number_.clear();
}

// Takes ownership of the records, which must already be in order, since the tree is built from
// them without sorting. The types argument is the number of types in the file, not of those kept:
// with 5 types of which numbers 0 and 3 are kept, by_number_ has null at 1, 2 and 4, and users of
// it must expect that.
void TTypeIndexTree::SetRecords(std::vector<TIndexTypeRec*> recs, int32_t types) {
  Clear();
  records_ = std::move(recs);
  by_number_.assign(static_cast<size_t>(std::max(types, 0)), nullptr);
  for (TIndexTypeRec* r : records_)
    if (r->word_type_num < by_number_.size()) by_number_[r->word_type_num] = r;
  RebuildFromSorted(TTreeArrayOfPointer(records_.begin(), records_.end()));
}

// ---- the handler ---------------------------------------------------------------------------

namespace {

// Offset 3212 of the index settings holds the vedivarance's collocate
// horizons (words left and right, offset 1704 of its settings), taken
// whenever the index settings come from the shared block.
void CopyCollocateHorizons(settings::TWordlist_index_settings_rec& index_settings) {
  settings::TConcSettingsRec32 conc{};
  GetConcSaveRec(&conc);
  static_assert(sizeof index_settings.colloc_horizons_copy == sizeof conc.CollocHorizons);
  // The horizons are declared separately in two settings records. The assertion stops the build if
  // their sizes drift apart, as this copy would then run over or read too much.
  std::memcpy(&index_settings.colloc_horizons_copy, conc.CollocHorizons, sizeof conc.CollocHorizons);
}

}  // namespace

// Only prepares the handler: settings come from the shared block, language and encoding from the
// holder. The index files are opened later by LoadedTheFiles, so a constructed handler with fOk
// set has no streams yet.
TIndexHandler::TIndexHandler(TTextoriumholder* holder, TQSStatsList* stats, const std::u16string& name,
                             TIndexFileOpeningMode mode)
    : fIndexMode(mode), TypeIndexTree(this), TokenIndexTree(this), fMae(holder), fStats(stats) {
  GetWordlistIndexSettings(&IndexSettings);
  CopyCollocateHorizons(IndexSettings);
  rt::SetStopState(0);
  IndexSettings.latest_text_start = 0;
  SetFileNameOfIndex(name);
  fFilename_changed = false;
  // Kept so that Save can tell whether the name has since changed; the streams stay tied to the
  // files they were opened under.
  opened_base_ = fFilename;
  // Without a holder the language is US English, whose Windows identifier is 0x0409.
  const uint32_t lcid = fMae ? static_cast<uint32_t>(fMae->TextSettings().lang.lcid) : 0x0409;
  word_holder_.SetLCID(lcid);
  if (fMae) word_holder_.SetCodePage(fMae->CodePage());
  // The words arrive in the holder's encoding (the reader makes UTF-16
  // chunks for a UTF-16 holder), so the index starts in it.
  SetWordsUnicode(fMae != nullptr && fMae->Unicode());
  IndexSettings.unicode_set_late = 0;
  TypeIndexTree.fLCID = TokenIndexTree.fLCID = lcid;
  TypeIndexTree.fUsing_stoplist = TokenIndexTree.fUsing_stoplist = IndexSettings.cluster_settings.use_stop_list != 0;
  fOk = !name.empty();
  // A new build draws a random identity, which goes into its files so that parts of different
  // builds can be told apart. 0 is drawn again because it stands for files without an identity. A
  // reader takes over the identity in the token file instead.
  if (mode != ifom_read) {
    std::random_device random;
    while (build_identity_ == 0) build_identity_ = static_cast<int32_t>(random());
  }
}

TIndexHandler::~TIndexHandler() {
  TypeIndexTree.Clear();
  // Only the pointers are dropped here. The records are also in the token tree, whose destructor
  // frees them.
  types_by_number_.clear();
}

// Keeps the handler, the word holder and an open type file in the same encoding. The token tree
// has its own flag and is switched separately, as its stored words may need converting.
void TIndexHandler::SetWordsUnicode(bool u) {
  unicode_ = u;
  word_holder_.SetUnicode(u);
  if (fTypeFileStream) fTypeFileStream->SetUseUnicode(u);
}

// fOk stays false from here on, which makes the later word and save calls give up early.
// failure_text_ keeps the first cause, while later messages still go to rt::Fail.
void TIndexHandler::FailWith(const std::u16string& text) {
  fOk = false;
  if (failure_text_.empty()) failure_text_ = text;
  rt::Fail(text);
}

// A dot counts as the start of an extension only after the last slash: "/a/index.tokens" becomes
// "/a/index", while "/a.b/index" is left whole. The four file names are built from that base.
// Names that differ only in case are not taken as a change.
void TIndexHandler::SetFileNameOfIndex(const std::u16string& name) {
  std::u16string base = name;
  const size_t slash = base.rfind(u'/');
  const size_t dot = base.rfind(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) base.resize(dot);
  const uint32_t lcid = word_holder_.LCID();
  fFilename_changed = rt::UpperCased(lcid, base) != rt::UpperCased(lcid, fFilename);
  fFilename = base;
  StatsFilename = base + u".stats";
  MarkupSectionsFilename = base + u".markup";
  TypeOrderFilename = base + u".types";
  TokenOrderFilename = base + u".tokens";
}

// Compares with the name the handler was created under, unlike fFilename_changed, which looks at
// the name set just before.
bool TIndexHandler::NameDiffersFromOpened() const {
  const uint32_t lcid = word_holder_.LCID();
  return rt::UpperCased(lcid, fFilename) != rt::UpperCased(lcid, opened_base_);
}

// ---- opening -------------------------------------------------------------------------------

namespace {

// The files of an index as the system knows them (0 for one not there).
std::array<std::pair<dev_t, ino_t>, 4> FileIds(const std::vector<std::u16string>& names) {
  // A rename puts a different file under the same name, so device and inode change even if size
  // and time agree. LoadedTheFiles compares two such lists to see a swap that happened while it
  // was reading.
  std::array<std::pair<dev_t, ino_t>, 4> ids{};
  for (size_t k = 0; k < ids.size() && k < names.size(); ++k) {
    struct stat st {};
    if (::stat(rt::PathToUtf8(names[k]).c_str(), &st) == 0) ids[k] = {st.st_dev, st.st_ino};
  }
  return ids;
}

// Waits (up to a few seconds, or a stop) while another run puts a new index
// in place of `name`: its renames take moments.
void WaitForASwapToEnd(const std::u16string& name) {
  // At most 2000 waits of 2 ms, about 4 seconds. It then returns even if the swap is still going
  // on, and the caller makes its attempt anyway.
  for (int i = 0; i < 2000 && IndexSwapUnderWay(name) && rt::StopState() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

bool TIndexHandler::LoadedTheFiles() {
  if (!fOk) return false;
  if (fIndexMode != ifom_read) return LoadTheFilesOnce();
  // A reader never sees a build's swap half done: it waits for one under
  // way, and when the files changed while it opened them (their four reads
  // can span a swap, which then mixes two builds), it opens them again.
  const std::vector<std::u16string> names = IndexFileNames(TokenOrderFilename);
  // OpenExisting copies the settings of the file into the shared block, and a failed attempt
  // leaves a failure message. Both are saved here so that the next attempt starts from the same
  // state as the first.
  settings::TWordlist_index_settings_rec shared{};
  GetWordlistIndexSettings(&shared);
  const std::u16string said_before = rt::FailureMessage();
  for (int attempt = 0;; ++attempt) {
    WaitForASwapToEnd(TokenOrderFilename);
    const auto before = FileIds(names);
    if (LoadTheFilesOnce()) return true;
    // Attempts run from 0 to 4, so the files are opened five times at most.
    if (attempt >= 4 || rt::StopState() >= 2) return false;
    // If the files are the same as before and no swap is under way, the failure lies in the index
    // itself and trying again would not help. Its message is left in place for the user.
    if (FileIds(names) == before && !IndexSwapUnderWay(TokenOrderFilename)) return false;
    rt::AddToLogFile(u"index " + fFilename + u": its files changed while they were opened; opened again");
    SetWordlistIndexSettings(&shared);
    IndexSettings = shared;
    fOk = true;
    failure_text_.clear();
    rt::SetFailureMessage(said_before);
  }
}

// One attempt to open or create the index. Both main files must be valid or both absent: one alone
// is reported and nothing is changed. With neither, a reader fails and a build starts afresh; with
// both, OpenExisting takes over.
bool TIndexHandler::LoadTheFilesOnce() {
  // A run killed while it put a new index in place left it half swapped.
  if (fIndexMode != ifom_create) FinishInterruptedIndexSwapIfFree(TokenOrderFilename);
  std::u16string types_why, tokens_why;
  const bool types_there = IsIndexPart(TypeOrderFilename, lt_wordlist_index, &types_why);
  const bool tokens_there = IsIndexPart(TokenOrderFilename, lt_wordlist_index, &tokens_why);
  if (types_there != tokens_there) {
    NoticeToUser(QSFormat(idxtexts::kXOrYNotFoundOrFaulty, {TypeOrderFilename, TokenOrderFilename}));
    return false;
  }
  if (!types_there) {
    // A lone statistics file is no index; files of that name that are none
    // say what they are.
    if (fIndexMode == ifom_read) {
      // When the files simply aren't there, both texts are empty and false is returned without a
      // failure message. The token file's reason is preferred if both have one.
      if (!tokens_why.empty())
        FailWith(TokenOrderFilename + u": " + tokens_why);
      else if (!types_why.empty())
        FailWith(TypeOrderFilename + u": " + types_why);
      return false;
    }
    // Statistics and section starts left from an earlier index would not match the new one, so
    // they go before it is created.
    RemoveFile(StatsFilename);
    RemoveFile(MarkupSectionsFilename);
    return CreateNew();
  }
  // A create request that finds both parts in place goes on as an addition, so OpenExisting loads
  // the old types and new tokens follow the old ones.
  if (fIndexMode == ifom_create) {
    RemoveFile(StatsFilename);
    fIndexMode = ifom_add;
  }
  return OpenExisting();
}

bool TIndexHandler::CreateNew() {
  IndexSettings.running_word_base = 0;
  fTypeFileStream = std::make_unique<TTypeFileStream>(&word_holder_, TypeOrderFilename, TIndexFileStream::OpenMode::kCreate);
  fTokenFileStream = std::make_unique<TTokenFileStream>(&word_holder_, TokenOrderFilename, TIndexFileStream::OpenMode::kCreate);
  fTypeFileStream->SetBuildIdentity(build_identity_);
  fTokenFileStream->SetBuildIdentity(build_identity_);
  if (!fTypeFileStream->IsOpen() || !fTokenFileStream->IsOpen() || !fTokenFileStream->WriteNEntries(0)) {
    FailWith(SaveFailure(TokenOrderFilename, fTokenFileStream.get()));
    return false;
  }
  // The index word list shows the word list's columns.
  fTypeFileStream->GridHeadings() = StandardGridHeadings(lt_wordlist);
  // The encoding is set before seeding, as Seed_Tree chooses the keys and their width by it.
  TokenIndexTree.SetUnicode(unicode_);
  TokenIndexTree.Seed_Tree();
  return true;
}

// The order follows what depends on what: the entry count gives the place of the settings, the
// settings give the encoding and language in which the types are read, and the cross-check of the
// files needs the statistics and the types together.
bool TIndexHandler::OpenExisting() {
  const bool reading = fIndexMode == ifom_read;
  fTypeFileStream = std::make_unique<TTypeFileStream>(&word_holder_, TypeOrderFilename, TIndexFileStream::OpenMode::kReadWrite);
  fTokenFileStream =
      std::make_unique<TTokenFileStream>(&word_holder_, TokenOrderFilename, TIndexFileStream::OpenMode::kReadWrite);
  auto fail_tokens = [&](const std::u16string& why) {
    if (!why.empty()) rt::AddToLogFile(why);
    FailWith(QSFormat(idxtexts::kFailedToReadX, {TokenOrderFilename}));
    return false;
  };
  if (!reading && (!fTypeFileStream->Writable() || !fTokenFileStream->Writable()))
    return fail_tokens(idxtexts::kNotWritable);
  const int32_t n = fTokenFileStream->ReadNEntries();
  if (n < 0) return fail_tokens(u"");
  // Taken before SetBuildIdentity replaces it on the stream, since FilesBelongTogether needs the
  // identity the file came with.
  const int32_t tokens_identity = fTokenFileStream->BuildIdentity();
  if (reading) build_identity_ = tokens_identity;
  fTypeFileStream->SetBuildIdentity(build_identity_);
  fTokenFileStream->SetBuildIdentity(build_identity_);
  // The settings record follows the last token record. The sum is made in 64 bits, as the count
  // times the record size can pass the 32-bit range.
  const int64_t settings_at = kIndexHeaderBytes + int64_t{kTokenRecBytes} * n;
  settings::TWordlist_index_settings_rec rec{};
  // The size is tested first, so a cut-off file or an impossible entry count is refused before the
  // read.
  if (settings_at + kIndexSettingsBytes > fTokenFileStream->Size() ||
      !fTokenFileStream->ReadAt(settings_at, &rec, sizeof rec))
    return fail_tokens(u"");
  std::u16string why;
  if (fTokenFileStream->CheckSaveWidth() >= 0) return fail_tokens(idxtexts::kOlderLayout);
  // Must pass before the next line, which makes the record visible to the rest of the program
  // through the shared block.
  if (!SettingsRecordSound(rec, n, why)) return fail_tokens(why);
  SetWordlistIndexSettings(&rec);
  IndexSettings = rec;
  SetWordsUnicode(rec.words_are_utf16 != 0);
  if (fMae) fMae->SetUnicode(unicode_);
  IndexSettings.running_word_base = static_cast<int32_t>(-static_cast<int64_t>(rec.running_word_base) - 1);
  settings::TTextsett_rec32 ts = rec.text_settings;
  // An empty language name means the index carries no text settings, so the current ones are used.
  // A text limit below 1 is then raised to the largest value.
  if (ts.lang.language_name[0] == 0) {
    GetTextSettings(&ts);
    if (ts.MaxTexts < 1) ts.MaxTexts = INT32_MAX;
  }
  if (fMae) fMae->SetTextSettings(ts);
  word_holder_.SetLCID(static_cast<uint32_t>(ts.lang.lcid));
  if (ts.lang.win_codepage != 0) word_holder_.SetCodePage(ts.lang.win_codepage);
  // Starts at the top so that the std::min in ReadAllTypes ends with the lowest frequency it kept.
  least_frequent_entry_showing = INT32_MAX;
  settings::TWordlist_index_settings_rec shared{};
  GetWordlistIndexSettings(&shared);
  if (IndexSettings.relation_settings.min_joint_freq == 0)
    IndexSettings.relation_settings.min_joint_freq = shared.relation_settings.min_joint_freq;
  if (IndexSettings.cluster_settings.min_freq == 0)
    IndexSettings.cluster_settings.min_freq = shared.cluster_settings.min_freq;
  if (IndexSettings.index_min_freq == 0) IndexSettings.index_min_freq = shared.index_min_freq;
  TypeIndexTree.fLCID = TokenIndexTree.fLCID = static_cast<uint32_t>(ts.lang.lcid);
  IndexSettings.running_word_base = IndexSettings.latest_text_start;
  // ReadStatistics and ReadAllTypes both ask the stream for this count, one to find the end of the
  // records and one to check the chains.
  fTokenFileStream->SetTokenEntries(n);
  if (!ReadStatistics()) return fail_tokens(u"");
  if (!reading) {
    // Added texts go on from the index's own texts and running words: a
    // new run counts both from the start again.
    IndexSettings.running_word_base = n;
    // With 12 texts already in the index, text number 1 of the new run is stored as 13, and with
    // 50,000 token records its word 1 counts as 50,001.
    text_offset_ = fStats ? fStats->Count() : 0;
  }
  // Cut only after ReadStatistics, because an index without a separate statistics file keeps them
  // at the end of this one. New token records then continue after the old ones.
  if (!reading && !fTokenFileStream->Truncate()) return fail_tokens(u"");

  if (!ReadAllTypes(fIndexMode)) {
    FailWith(QSFormat(idxtexts::kFailedToReadX, {TypeOrderFilename}));
    return false;
  }
  TotalTokensInIndex = n - IndexSettings.token_count_correction;
  types_in_file_ = fTypeFileStream->TypeEntries();
  if (!FilesBelongTogether(n, tokens_identity)) return false;
  if (!reading) {
    // New types are numbered on from those in the file: with 300 types, numbers 0 to 299 are taken
    // and the next is 300.
    overall_index_types = types_in_file_;
    if (!fTypeFileStream->Truncate()) {
      FailWith(QSFormat(idxtexts::kFailedToReadX, {TypeOrderFilename}));
      return false;
    }
  }
  return true;
}

// The token file holds one record per running word of the index; the
// type file's frequencies add up to them, and the statistics (when kept)
// count the same running words and types. Files of two different builds (one
// copied over, one left from an interrupted copy) disagree, and the index
// is refused before anything is computed from it.
bool TIndexHandler::FilesBelongTogether(int32_t token_records, int32_t tokens_identity) {
  // Files written since builds carry an identity have the same one; files
  // of older versions have none (0 in all), and only the counts are compared.
  const int32_t types_identity = fTypeFileStream->BuildIdentity();
  bool same_build = types_identity == tokens_identity;
  // -1 means that no identity was read because the file isn't there, so an absent part can't cause
  // a mismatch.
  for (const int32_t other : {stats_identity_, markup_identity_})
    if (other != -1) same_build = same_build && other == tokens_identity;
  if (!same_build) {
    rt::AddToLogFile(u"index " + fFilename + u": its files carry the identities of different builds");
    FailWith(QSFormat(idxtexts::kFilesOfOtherBuildIdentities, {fFilename}));
    return false;
  }
  const int64_t stats_tokens = fStats ? fStats->Overall_stats.tokens : -1;
  const int64_t stats_types = fStats ? fStats->Overall_stats.types : -1;
  // Statistics that count nothing (none kept, or an index made without a
  // word list) are not compared.
  const bool stats_agree =
      stats_tokens <= 0 || (stats_tokens == TotalTokensInIndex && stats_types == types_in_file_);
  // The frequencies are compared with all token records, the statistics with the corrected total.
  // With 1000 records and a correction of 20, the frequencies must add up to 1000 and the
  // statistics must say 980.
  const bool ok = types_freq_total_ == token_records && stats_agree;
  if (ok) return true;
  const auto Num64 = [](int64_t v) { return rt::Utf8ToUtf16(std::to_string(v)); };
  rt::AddToLogFile(u"index " + fFilename + u": " + Num64(token_records) + u" token records, type frequencies " +
                   Num64(types_freq_total_) + u", " + Num64(types_in_file_) + u" types; statistics: " +
                   Num64(stats_tokens) + u" running words, " + Num64(stats_types) + u" types");
  FailWith(QSFormat(idxtexts::kFilesOfOtherBuilds, {fFilename}));
  return false;
}

// Makes a list of its own if the caller gave none, so fStats is set from here on. Absent
// statistics or section starts are no failure; a file that exists but can't be read is.
bool TIndexHandler::ReadStatistics() {
  if (!fStats) {
    own_stats_ = std::make_unique<TQSStatsList>(fMae);
    fStats = own_stats_.get();
  }
  fMarkupSectionStarts.Clear();
  stats_identity_ = markup_identity_ = -1;
  if (!FileExists(StatsFilename)) {
    // Older indexes keep the statistics after the settings record.
    const int64_t at = kIndexHeaderBytes + int64_t{kTokenRecBytes} * fTokenFileStream->TokenEntries() +
                       kIndexSettingsBytes;
    const int64_t left = fTokenFileStream->Size() - at;
    if (left > 0) {
      std::vector<uint8_t> bytes(static_cast<size_t>(left));
      if (!fTokenFileStream->ReadAt(at, bytes.data(), bytes.size())) return false;
      TQSMemoryStream m(std::move(bytes));
      if (!fStats->ReadFromStream(m)) return false;
      stats_total_running_words = fStats->Overall_stats.tokens;
    }
  } else if (!fStats->ReadFromFile(StatsFilename, &stats_identity_)) {
    return false;
  }
  return !FileExists(MarkupSectionsFilename) ||
         fMarkupSectionStarts.ReadFromFile(MarkupSectionsFilename, &markup_identity_);
}

// Serves two uses. A reader keeps only the types that reach index_min_freq and puts them in
// TypeIndexTree by number; a build keeps them all, in the word-keyed tree and in types_by_number_,
// so that counting can go on. It needs the settings, the encoding and the token count to be in
// place.
bool TIndexHandler::ReadAllTypes(TIndexFileOpeningMode mode) {
  TTypeFileStream& ts = *fTypeFileStream;
  if (!ts.ReadOffsets()) return false;
  const int32_t m = ts.TypeEntries();
  if (m <= 0) return false;
  TypeIndexTree.Clear();
  TokenIndexTree.fTotal_tokens = 0;
  LibraryProgress().ProgressLongMessage(idxtexts::kReadingIndex);
  const int64_t n_tokens = fTokenFileStream->TokenEntries();
  std::vector<TIndexTypeRec*> kept;
  std::vector<TIndexTypeRec*> building;
  // Until they are handed to a tree the records belong to these two lists, so each failure inside
  // and just after the loop has to free them here.
  auto drop_all = [&] {
    for (TIndexTypeRec* r : kept) FreeTypeRec(r);
    for (TIndexTypeRec* r : building) FreeTypeRec(r);
    return false;
  };
  int64_t total = 0;
  for (int32_t i = 0; i < m; ++i) {
    if ((i & 1023) == 0) {
      rt::MaybeYield();
      LibraryProgress().OverallPercent(static_cast<int32_t>(int64_t{i} * 100 / m));
    }
    TIndexTypeRec rec{};
    if (!ts.ReadTypeRecInto(i, rec)) return drop_all();
    // A chain must start and end inside the token records.
    if (rec.freq < 1 || rec.n_texts < 0 || rec.first_token_place < 0 || rec.first_token_place >= n_tokens ||
        rec.last_token_place < rec.first_token_place || rec.last_token_place >= n_tokens) {
      DisposeWord(rec.w);
      return drop_all();
    }
    // Added before the frequency filter, as FilesBelongTogether compares the total with all token
    // records, not only with those of the types shown.
    total += rec.freq;
    if (mode == ifom_read && rec.freq < IndexSettings.index_min_freq) {
      DisposeWord(rec.w);
      continue;
    }
    least_frequent_entry_showing = std::min(least_frequent_entry_showing, rec.freq);
    // The copy takes over the word pointer, so rec.w must not be freed after this. The flags mark
    // both as heap memory for FreeTypeRec.
    auto* r = new TIndexTypeRec(rec);
    std::memset(r->spare, 0xFF, sizeof r->spare);
    r->in_arena = r->word_in_arena = false;
    (mode == ifom_read ? kept : building).push_back(r);
  }
  if (!ts.ReadHeadingsAndNotes()) return drop_all();
  types_freq_total_ = total;
  TokenIndexTree.fTotal_tokens = total;
  TypeIndexTree.fTotal_tokens = total;
  if (mode == ifom_read) {
    // Passes m, the number of types in the file, so that numbers above the count of kept types
    // still find their place.
    TypeIndexTree.SetRecords(std::move(kept), m);
  } else {
    TokenIndexTree.ClearWords();
    TokenIndexTree.SetUnicode(unicode_);
    // Seeds go in before the types of the file, so a type with the spelling of a seed replaces it.
    // The other way round the seed would free the real record.
    TokenIndexTree.Seed_Tree();
    types_by_number_ = std::move(building);
    for (TIndexTypeRec* r : types_by_number_) TokenIndexTree.AddWord(r, Units(r->w, unicode_));
    TokenIndexTree.fTotal_tokens = n_tokens;
  }
  LibraryProgress().ClearBarsOnly();
  return true;
}

// ---- building ------------------------------------------------------------------------------

bool TIndexHandler::ReadyToStartComputing() {
  this_files_index_entries = 0;
  DudSeeds = 0;
  fHapaxes = 0;
  return fOk && fTokenFileStream != nullptr && fIndexMode != ifom_read;
}

void TIndexHandler::SetRunningWordsAtFileStart(int32_t n) {
  rt::MaybeYield();
  this_files_index_entries = 0;
  // Places the text within the whole index: after 50,000 earlier words, a text starting at word
  // 200 of this run starts at 50,200. A type whose last occurrence is not above this value has not
  // been met in this text yet.
  text_start_count = n + IndexSettings.running_word_base;
  IndexSettings.latest_text_start = text_start_count;
  // If the record count is still the same when the text ends, the text had no words;
  // MakeLastEntryEOT and MarkLastWord then leave the previous text's last record alone.
  tokens_at_text_start_ = fTokenFileStream ? fTokenFileStream->RecordsNow() : 0;
  window_start_ = text_start_count;  // a window restarts with every text
}

void TIndexHandler::WindowStartsAfter(int32_t running_words) {
  // Added in 64 bits and clamped, so that a base near the limit can't overflow.
  window_start_ = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{running_words} + IndexSettings.running_word_base, INT32_MIN, INT32_MAX));
}

void TIndexHandler::AllowThreads() {
  if (fTokenFileStream) fTokenFileStream->SetWritesInBackground(true);
}

void TIndexHandler::HandleAWord(int32_t& window_types, const void* word, const void*, uint16_t, int32_t, int32_t,
                                int32_t text_number, int64_t byte_position, int32_t running_words, int32_t,
                                uint8_t flags, int32_t hinted_units, uint64_t hint, void** known_type) {
  // The result of AddWord isn't passed on. A failure remains visible through fOk and the failure
  // text.
  AddWord(word, text_number, byte_position, running_words, flags, window_types, hinted_units, hint, known_type);
}

// Place, byte position and running word number are all stored in 32 bits, so each is checked
// before anything is counted or written. AddWord passes running_words both as input and as output;
// that works because the input is a copy.
bool TIndexHandler::TokenFits(int64_t place, int64_t byte_position, int32_t running_words,
                              int32_t& overall_running) {
  if (place >= kMaxIndexTokens) {
    FailWith(idxtexts::kTooManyTokens);
    return false;
  }
  if (byte_position < 0 || byte_position > INT32_MAX) {
    FailWith(idxtexts::kPositionTooLarge);
    return false;
  }
  const int64_t overall = int64_t{running_words} + IndexSettings.running_word_base;
  if (overall > INT32_MAX) {
    FailWith(idxtexts::kTooManyTokens);
    return false;
  }
  overall_running = static_cast<int32_t>(overall);
  return true;
}

// Each test must see the previous occurrence, so last_running_word_count is updated after both.
// With a text starting at 1000 and a window at 1200, a last occurrence at 1100 counts as a new
// type of the window but not of the text, one at 900 as both, and one at 1250 as neither.
void TIndexHandler::CountKnownType(TIndexTypeRec& rec, int32_t overall_running, int64_t place, int32_t& window_types) {
  ++rec.freq;
  // A type of the window unless it occurred in this text after the window
  // began (every type of a window counts, not only those new to the index).
  if (rec.last_running_word_count <= std::max(window_start_, text_start_count)) ++window_types;
  if (rec.last_running_word_count <= text_start_count) {
    ++this_files_index_entries;
    ++rec.n_texts;
  }
  rec.last_running_word_count = overall_running;
  // The previous record of the type is linked to this one when the index
  // is saved (RelinkChains), in one pass instead of a write per token.
  rec.last_token_place = static_cast<int32_t>(place);
}

// The short path for a word whose record the caller already holds, with no hashing or look-up.
// known_type must be a record handed back by AddWord, so that its frequency is at least 1. The
// result is true on every path; failure shows in fOk.
bool TIndexHandler::HandleKnownWord(int32_t& window_types, void* known_type, int32_t text_number, int64_t byte_position,
                                    int32_t running_words, uint8_t flags) {
  if (!fOk || !fTokenFileStream || fIndexMode == ifom_read) return true;
  TTokenFileStream& tokens = *fTokenFileStream;
  const int64_t place = tokens.RecordsNow();
  int32_t overall_running = 0;
  if (!TokenFits(place, byte_position, running_words, overall_running)) return true;
  // The word's record, met before: counted as AddWord counts a known type.
  auto* rec = static_cast<TIndexTypeRec*>(known_type);
  CountKnownType(*rec, overall_running, place, window_types);
  // The low three flag bits go into bits 28 to 30, above the type number. Type 42 with flags 5 is
  // written as 0x5000002A.
  const uint32_t feature = static_cast<uint32_t>(flags & 7) << 28;
  if (!tokens.WriteAtEnd((rec->word_type_num & kTypeNumberMask) | feature, -1, text_number + text_offset_,
                         static_cast<int32_t>(byte_position))) {
    FailWith(SaveFailure(TokenOrderFilename, fTokenFileStream.get()));
    return true;
  }
  ++TokenIndexTree.fTotal_tokens;
  return true;
}

// Records one token: it finds or creates the word's type, updates its counts and appends a token
// record. True means the token was written. Calls are ignored with false for a reader, a null word
// or an index that has already failed.
bool TIndexHandler::AddWord(const void* word, int32_t text_number, int64_t byte_position, int32_t running_words,
                            uint8_t flags, int32_t& window_types, int32_t hinted_units, uint64_t hint,
                            void** known_type) {
  if (!fOk || !fTokenFileStream || fIndexMode == ifom_read || word == nullptr) return false;
  TTokenFileStream& tokens = *fTokenFileStream;
  const int64_t place = tokens.RecordsNow();
  if (!TokenFits(place, byte_position, running_words, running_words)) return false;
  const size_t units = hinted_units >= 0 ? static_cast<size_t>(hinted_units) : Units(word, unicode_);
  const uint32_t feature = static_cast<uint32_t>(flags & 7) << 28;
  TTokensFileRec tok{0, -1, text_number + text_offset_, static_cast<int32_t>(byte_position)};
  // A known record is the word's only with the hint (the caller's spelling).
  if (hinted_units < 0) known_type = nullptr;
  TIndexTypeRec* rec = known_type != nullptr ? static_cast<TIndexTypeRec*>(*known_type) : nullptr;
  if (rec == nullptr)
    rec = TokenIndexTree.FindWord(word, units, hinted_units >= 0 ? hint : TokenIndexTree.HashOf(word, units));
  // A seed is found but has a frequency below 1, so it takes this branch too and becomes a type in
  // its existing record; only a word not in the table gets a new one.
  if (rec == nullptr || rec->freq <= 0) {
    if (overall_index_types >= kMaxIndexTypes) {
      FailWith(idxtexts::kTooManyTypes);
      return false;
    }
    if (rec == nullptr) {
      rec = TokenIndexTree.NewArenaRec(word, units * (unicode_ ? 2 : 1));
      TokenIndexTree.AddWord(rec, units);
    }
    ++window_types;
    rec->n_texts = 1;
    rec->freq = 1;
    // Types are numbered in the order they are first met, and the record is appended to
    // types_by_number_ below, so a type's number is also its position in that list. The feature
    // bits of the first occurrence stay in the number until Save masks them off.
    rec->word_type_num = static_cast<uint32_t>(overall_index_types) | feature;
    rec->last_running_word_count = running_words;
    rec->first_token_place = rec->last_token_place = static_cast<int32_t>(place);
    ++overall_index_types;
    ++this_files_index_entries;
    types_by_number_.push_back(rec);
    tok.word_type_number = rec->word_type_num;
  } else {
    CountKnownType(*rec, running_words, place, window_types);
    tok.word_type_number = (rec->word_type_num & kTypeNumberMask) | feature;
  }
  // Gives the caller the record, so that the next occurrence of the word can skip the look-up or
  // go straight to HandleKnownWord.
  if (known_type != nullptr) *known_type = rec;
  if (!tokens.WriteAtEnd(tok)) {
    FailWith(SaveFailure(TokenOrderFilename, fTokenFileStream.get()));
    return false;
  }
  ++TokenIndexTree.fTotal_tokens;
  return true;
}

bool TIndexHandler::UpdatedMarkupSections(TSectionStartsList& starts, int32_t text_number) {
  fMarkupSectionStarts.TakeFrom(starts, text_number + text_offset_);
  return true;
}

bool TIndexHandler::MakeLastEntryEOT() {
  if (!fOk || !fTokenFileStream) return false;
  // A text without words leaves the previous text's last word alone.
  if (fTokenFileStream->RecordsNow() <= tokens_at_text_start_) return true;
  if (!fTokenFileStream->MakeLastEntryEOT()) {
    FailWith(SaveFailure(TokenOrderFilename, fTokenFileStream.get()));
    return false;
  }
  return true;
}

void TIndexHandler::MarkLastWord(uint8_t flags) {
  if (!fOk || !fTokenFileStream || fIndexMode == ifom_read) return;
  if (fTokenFileStream->RecordsNow() <= tokens_at_text_start_) return;
  // Only bits 1 and 2 of the flags are added and bit 0 is dropped: flags 7 give 0x60000000.
  if (!fTokenFileStream->AddMarkersToLast(static_cast<uint32_t>(flags & 6) << 28))
    FailWith(SaveFailure(TokenOrderFilename, fTokenFileStream.get()));
}

void TIndexHandler::SetIndexHandlerUnicode(bool value) {
  IndexSettings.unicode_set_late = 1;
  IndexSettings.words_are_utf16 = value ? 1 : 0;
  if (fMae) fMae->SetUnicode(value);
  if (value) ConvertTokenTreeToUnicode();
}

// The words already collected are converted with the holder's code page before the rest switches
// over. The test makes a second call harmless, since UTF-16 words must not be converted again.
void TIndexHandler::ConvertTokenTreeToUnicode() {
  if (!TokenIndexTree.Unicode()) {
    TokenIndexTree.ConvertToUnicode(word_holder_.CodePage());
  }
  SetWordsUnicode(true);
  IndexSettings.words_are_utf16 = 1;
}

// ---- saving --------------------------------------------------------------------------------

bool TIndexHandler::ProcessAfterWordHandling(double, const std::vector<std::u16string>& notes) {
  if (!fTypeFileStream) return false;
  std::vector<std::u16string>& own = fTypeFileStream->Notes();
  if (fIndexMode == ifom_add) own.push_back(idxtexts::kAddingToIndex);
  own.insert(own.end(), notes.begin(), notes.end());
  // Save gets copies because own and the headings belong to the type stream, and Save ends by
  // reading headings and notes from that file again.
  const bool ok = Save(std::vector<std::u16string>(own), TGridHeaderList(fTypeFileStream->GridHeadings()));
  LibraryProgress().ClearBarsOnly();
  return ok;
}

bool TIndexHandler::SaveAs(const std::u16string& name, const std::vector<std::u16string>& notes,
                           const TGridHeaderList& headings) {
  SetFileNameOfIndex(name);
  // For a build, WriteAllData is given only the records, so the notes and headings must already be
  // in the stream. A reader's are passed through Save to RewriteHeadingsAndNotes.
  if (fTypeFileStream && fIndexMode != ifom_read) {
    fTypeFileStream->Notes() = notes;
    fTypeFileStream->GridHeadings() = headings;
  }
  return Save(notes, headings);
}

bool TIndexHandler::SaveStatsAndMarkup() {
  if (!fStats) return false;
  LibraryProgress().ProgressShortMessage(idxtexts::kStatistics);
  // Both files carry the identity of the token and type files, which is what FilesBelongTogether
  // checks at the next opening.
  return fStats->SaveToFile(StatsFilename, build_identity_) &&
         fMarkupSectionStarts.SaveToFile(MarkupSectionsFilename, build_identity_);
}

// A reader writes only the side data. A build writes the types, frees them, links the token
// chains, adds the settings, writes the statistics and then turns into a reader of its own files.
// A failed step in a build ends in FailWith, so no later save can go on from half-finished data.
bool TIndexHandler::Save(const std::vector<std::u16string>& notes, const TGridHeaderList& headings) {
  LibraryProgress().ProgressShortMessage(idxtexts::kSaving);
  // A function rather than a ready text, so that the write errors are asked for at the moment a
  // step fails.
  const auto failed = [this] { return SaveFailure(idxtexts::kIndex, fTokenFileStream.get(), fTypeFileStream.get()); };
  if (!fOk || !fTypeFileStream || !fTokenFileStream) {
    rt::Fail(failed());
    return false;
  }
  if (fIndexMode == ifom_read) {
    // The token and type records stay as they are; only the statistics,
    // the section starts, the headings and the notes are written.
    if (NameDiffersFromOpened()) {
      rt::Fail(idxtexts::kNotSavedUnderOtherName);
      return false;
    }
    const bool ok = SaveStatsAndMarkup() && fTypeFileStream->RewriteHeadingsAndNotes(notes, headings);
    if (!ok) rt::Fail(failed());
    return ok;
  }
  if (NameDiffersFromOpened()) {
    // The open files carry the name the index was created under.
    rt::Fail(idxtexts::kNotSavedUnderOtherName);
    return false;
  }
  // Seeds never met go; the types leave the word-keyed tree.
  for (TIndexTypeRec* r : TokenIndexTree.TakeAll())
    if (r->freq <= 0) {
      ++DudSeeds;
      FreeTypeRec(r);
    }
  // The feature bits belong to single tokens, which have their own copy; the type record must hold
  // the bare number.
  for (TIndexTypeRec* r : types_by_number_) r->word_type_num &= kTypeNumberMask;
  fTypeFileStream->SetUseUnicode(unicode_);
  const bool types_written = fTypeFileStream->WriteAllData(types_by_number_);
  // Taken before the list is emptied, because RelinkChains needs the number of types after the
  // records are gone.
  const size_t types_in_file_now = types_by_number_.size();
  for (TIndexTypeRec* r : types_by_number_) FreeTypeRec(r);
  // Swapping with an empty vector gives the memory back, which clear() would not do. FreeTypeRec
  // has to be done with every record before the arena they may lie in is released.
  std::vector<TIndexTypeRec*>().swap(types_by_number_);
  TokenIndexTree.ReleaseArena();
  if (!types_written) {
    FailWith(fTypeFileStream->Size() >= kMaxTypeFileBytes ? std::u16string(idxtexts::kTypeFileTooLarge) : failed());
    return false;
  }
  if (!fTokenFileStream->RelinkChains(static_cast<uint32_t>(types_in_file_now))) {
    FailWith(failed());
    return false;
  }
  settings::TWordlist_index_settings_rec out = IndexSettings;
  out.settings_version = std::max(out.settings_version, 1);
  const int64_t base = std::abs(static_cast<int64_t>(IndexSettings.running_word_base));
  // The negative form marks the layout that SettingsRecordSound accepts: 500 is written as -501.
  // The cap at INT32_MAX - 1 gives -2147483647 at the lowest, which still fits.
  out.running_word_base = static_cast<int32_t>(-std::min<int64_t>(base, INT32_MAX - 1) - 1);
  if (fMae) out.text_settings = fMae->TextSettings();
  out.words_are_utf16 = unicode_ ? 1 : 0;
  if (!fTokenFileStream->Saved(out)) {
    FailWith(failed());
    return false;
  }
  if (fStats && !SaveStatsAndMarkup()) {
    FailWith(failed());
    return false;
  }
  types_in_file_ = fTypeFileStream->TypeEntries();
  TotalTokensInIndex = fTokenFileStream->TokenEntries() - IndexSettings.token_count_correction;
  // The index is read from here on, as it would be when opened again.
  fIndexMode = ifom_read;
  // An index without types is skipped, since ReadAllTypes treats a count of 0 as a failure.
  if (types_in_file_ > 0 && !ReadAllTypes(ifom_read)) {
    FailWith(QSFormat(idxtexts::kFailedToReadX, {TypeOrderFilename}));
    return false;
  }
  LibraryProgress().ProgressShortMessage(idxtexts::kDone);
  return true;
}

// ---- settings ------------------------------------------------------------------------------

void TIndexHandler::ResetTheSettingsFromTextbuf() {
  settings::TWordlist_index_settings_rec shared{};
  GetWordlistIndexSettings(&shared);
  IndexSettings.index_min_freq = shared.index_min_freq;
  IndexSettings.relation_settings = shared.relation_settings;
  IndexSettings.cluster_settings = shared.cluster_settings;
  CopyCollocateHorizons(IndexSettings);
}

// Types below the minimum were dropped when the file was read, so a lower minimum needs them read
// again. If the rarest type kept has frequency 5 and the minimum becomes 2, the types are marked;
// a higher minimum marks nothing.
void TIndexHandler::MarkTypesForRereadIfMinimumLowered() {
  if (fIndexMode == ifom_read && IndexSettings.index_min_freq < least_frequent_entry_showing) types_modified = true;
}

bool TIndexHandler::RereadTypesIfMarked() {
  if (!types_modified) return true;
  // Cleared before the reading, so a failure is reported once and not repeated by each later call.
  types_modified = false;
  least_frequent_entry_showing = INT32_MAX;
  if (fIndexMode != ifom_read || !fTypeFileStream || !ReadAllTypes(ifom_read)) {
    rt::Fail(QSFormat(idxtexts::kFailedToReadX, {TypeOrderFilename}));
    return false;
  }
  return true;
}

std::vector<std::u16string> TIndexHandler::TypeFileNotes() const {
  return fTypeFileStream ? fTypeFileStream->Notes() : std::vector<std::u16string>{};
}

TGridHeaderList TIndexHandler::TypeFileHeadings() const {
  return fTypeFileStream ? fTypeFileStream->GridHeadings() : TGridHeaderList{};
}

std::vector<std::u16string> TIndexHandler::DetailsOfCurrentSettings(bool clustering) {
  using namespace idxtexts;
  auto yes_no = [](bool b) { return std::u16string(b ? kYes : kNo); };
  std::vector<std::u16string> lines;
  lines.push_back(QSFormat(kMinimumXIs, {kIndexFrequency, QSNum(IndexSettings.index_min_freq)}));
  if (!clustering) {  // the relationships list's lines
    if (relationships_)
      for (std::u16string& l : relationships_->SettingsLines()) lines.push_back(std::move(l));
    return lines;
  }
  const settings::TWordClusterSettingsRec& c = IndexSettings.cluster_settings;
  const settings::TRelation_settings32& r = IndexSettings.relation_settings;
  lines.push_back(QSFormat(kIncludingXY, {kStopList, yes_no(c.use_stop_list != 0)}));
  lines.push_back(QSFormat(kXContainingYWillBeExcluded, {kClusters, kStopListWords}) + u": " +
                  yes_no(c.exclude_stop_clusters != 0));
  // numbers_removed and no_phrase_frames are stored in the negative sense, so they are compared
  // with 0 to answer whether the item is included.
  lines.push_back(QSFormat(kIncludingXY, {kNumbers, yes_no(r.numbers_removed == 0)}));
  lines.push_back(QSFormat(kIncludingXY, {kDispersion, yes_no(c.dispersion != 0)}));
  lines.push_back(QSFormat(kIncludingXY, {kPhraseFrames, yes_no(c.no_phrase_frames == 0)}));
  lines.push_back(QSFormat(kMaximumXIs, {kSecondsPerWord, QSNum(c.seconds_per_node)}));
  lines.push_back(QSFormat(kMinimumXIs, {kClusterSize, QSNum(c.min_size)}));
  lines.push_back(QSFormat(kMaximumXIs, {kClusterSize, QSNum(c.max_size)}));
  lines.push_back(QSFormat(kMaximumFloatIs, {kWorkingPercent, FormattedWithDecimals(c.max_working_percentage, 2)}));
  lines.push_back(QSFormat(kMinimumXIs, {kFrequency, QSNum(c.min_freq)}));
  std::u16string mode;
  // 0 gives no limits, values up to 5 name the break to stop at, and larger ones mean the end of
  // the text.
  if (r.stop_at == 0) {
    mode = kNoLimits;
  } else if (r.stop_at <= 5) {
    mode = QSFormat(kStopAtXBreak, {QSNum(r.stop_at)});
  } else {
    mode = kStopAtEndOfText;
  }
  lines.push_back(QSFormat(kStopAt, {mode}));
  return lines;
}

// The returned function holds a pointer to this handler, so it must not be called after the
// handler is gone. It visits what TypeIndexTree holds at the time of the call: the types that
// reached the minimum frequency at the last reading, and none while a build is under way.
TIndexTypeWalk TIndexHandler::TypeWalk() {
  return [this](const TIndexTypeVisitor& visit) {
    for (const TIndexTypeRec* r : TypeIndexTree.Records()) visit(r->w, r->freq, r->n_texts);
  };
}

// Must run before an index handler is asked for through the default factory, as it is this
// assignment that makes the factory produce a TIndexHandler.
void InstallIndexHandlerFactory() {
  DefaultIndexHandlerFactory() = [](TTextoriumholder* holder, TQSStatsList* stats, const std::u16string& name,
                                    TIndexFileOpeningMode mode) -> std::unique_ptr<TWordlistIndexHandler> {
    return std::make_unique<TIndexHandler>(holder, stats, name, mode);
  };
}

}  // namespace qs
