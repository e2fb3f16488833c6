// The word list's stream (layout in WordList.h) and the rows that clusters
// settings leave out of a saved list.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "results/Textoriumholder.h"
#include "platform/failure.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListCells.h"
#include "wordlists/WordListEndThreads.h"
#include "wordlists/WordlistChunkWorkers.h"

namespace qs {

namespace {

// Collects what a list writes from the target's position on in memory and
// hands it to the target in large pieces: a list writes a few small pieces
// per row, each of which would otherwise be one call into the file. Positions
// are the target's. A seek outside the collected bytes (or a read) first
// hands them over; the stream then passes everything straight on.
class TWriteBehindStream : public TQSStream {
 public:
  explicit TWriteBehindStream(TQSStream& target) : target_(target), base_(target.Position()) {}

  size_t Read(void* dst, size_t n) override { return HandedOver() ? target_.Read(dst, n) : 0; }
  size_t Write(const void* src, size_t n) override {
    if (passing_) return target_.Write(src, n);
    if (n == 0) return 0;
    if (pos_ == bytes_.size() && bytes_.size() >= kPieceBytes && !HandOverPiece()) return 0;
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    std::memcpy(bytes_.data() + pos_, src, n);
    pos_ += n;
    return n;
  }
  int64_t Position() const override { return passing_ ? target_.Position() : base_ + static_cast<int64_t>(pos_); }
  bool Seek(int64_t pos) override {
    if (!passing_ && pos >= base_ && pos <= base_ + static_cast<int64_t>(bytes_.size())) {
      pos_ = static_cast<size_t>(pos - base_);
      return true;
    }
    return HandedOver() && target_.Seek(pos);
  }
  int64_t Size() const override {
    return passing_ ? target_.Size() : std::max(target_.Size(), base_ + static_cast<int64_t>(bytes_.size()));
  }
  // Hands the collected bytes to the target, leaving it at this stream's
  // position; false when the target refuses them.
  bool HandedOver() {
    if (passing_) return ok_;
    passing_ = true;
    const int64_t at = base_ + static_cast<int64_t>(pos_);
    ok_ = bytes_.empty() ||
          (target_.Seek(base_) && target_.WriteBuffer(bytes_.data(), bytes_.size()) &&
           (at == base_ + static_cast<int64_t>(bytes_.size()) || target_.Seek(at)));
    bytes_ = {};
    return ok_;
  }

 private:
  static constexpr size_t kPieceBytes = size_t{4} << 20;

  // Writing at the end of a full buffer: the buffer goes to the target and
  // collecting starts again after it.
  bool HandOverPiece() {
    if (!target_.Seek(base_) || !target_.WriteBuffer(bytes_.data(), bytes_.size())) {
      passing_ = true;
      ok_ = false;
      return false;
    }
    base_ += static_cast<int64_t>(bytes_.size());
    bytes_.clear();
    pos_ = 0;
    return true;
  }

  TQSStream& target_;
  int64_t base_;
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  bool passing_ = false;
  bool ok_ = true;
};

// Rows of a list below which the rows are written on the calling thread
// alone, and rows a part takes at least.
constexpr int32_t kLeastRowsForSavingThreads = 16384;
constexpr size_t kLeastRowsOfASavingPart = 2048;
// Rows whose bytes are made before the calling thread hands them on (and
// yields): the threads' memory stays small, and so does the time without a
// yield.
constexpr int32_t kRowsOfASavingRound = 65536;

// Bytes a part reserves for each row (most rows of ordinary text take less).
constexpr size_t kSavedRowBytes = 48;

// The bytes of a part of the rows, made on a thread (a cache line of its
// own: the parts next to it are made at the same time).
struct alignas(128) TSavedRowsPart {
  TQSMemoryStream bytes;
  int32_t rows = 0;       // rows in `bytes`
  int32_t last_row = -1;  // the last of them
  // The rows at which the progress is shown (r % 1024 == 0), each with the
  // number of rows of the part before it.
  std::vector<std::pair<int32_t, int32_t>> progress;
  bool failed = false;  // a row could not be made; `bytes` ends before it
};

}  // namespace

bool TQSWordList::SaveRows(TQSStream& s, int32_t& written) {
  const int32_t n = Count();
  const int32_t threads = n >= kLeastRowsForSavingThreads ? WordlistThreads() : 1;
  if (threads <= 1) return TQSBaseLemmaMatchCapableList::SaveRows(s, written);
  const size_t round_rows = static_cast<size_t>(kRowsOfASavingRound);
  std::vector<TSavedRowsPart> parts(EndPartsFor(round_rows, threads, kLeastRowsOfASavingPart));
  for (int32_t first = 0; first < n; first += kRowsOfASavingRound) {
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t{first} + kRowsOfASavingRound, n));
    const size_t rows = static_cast<size_t>(last - first);
    const size_t used = std::min(parts.size(), EndPartsFor(rows, threads, kLeastRowsOfASavingPart));
    RunEndParts(rows, used, threads, [&](size_t k, size_t from, size_t to) {
      TSavedRowsPart& p = parts[k];
      p.bytes.Clear();
      p.bytes.Bytes().reserve((to - from) * kSavedRowBytes);
      p.rows = 0;
      p.last_row = -1;
      p.progress.clear();
      p.failed = false;
      for (int32_t r = first + static_cast<int32_t>(from); r < first + static_cast<int32_t>(to); ++r) {
        if (GetNotForSaving(r)) continue;
        const TQSBaseListObject* e = Get(r);
        if (!e) continue;
        const int64_t at = p.bytes.Position();
        if (!SaveRow(p.bytes, *e)) {
          p.bytes.Bytes().resize(static_cast<size_t>(at));
          p.failed = true;
          return;
        }
        if (r % 1024 == 0) p.progress.emplace_back(p.rows, r);
        ++p.rows;
        p.last_row = r;
      }
    });
    // In row order, as the rows' loop would: a yield for each row, the
    // progress at its rows, then the part's bytes.
    for (size_t k = 0; k < used; ++k) {
      TSavedRowsPart& p = parts[k];
      int32_t yielded = 0;
      for (const auto& [before, r] : p.progress) {
        for (; yielded <= before; ++yielded) rt::MaybeYield();
        ProgressThisPercent(PercentOf(r, n));
      }
      for (; yielded < p.rows; ++yielded) rt::MaybeYield();
      if (p.last_row >= 0) current_entry_saving = p.last_row;
      const std::vector<uint8_t>& bytes = p.bytes.Bytes();
      if (!s.WriteBuffer(bytes.data(), bytes.size())) return false;
      written += p.rows;
      if (p.failed) return false;
    }
  }
  return true;
}

void TQSWordList::MarkClustersNotForSaving() {
  settings::TWordlist_index_settings_rec index_settings{};
  GetWordlistIndexSettings(&index_settings);
  const settings::TWordClusterSettingsRec& cs = index_settings.cluster_settings;
  if (!cs.leave_clusters_out && !cs.leave_phrase_frames_out) return;
  int32_t marked = 0;
  for (int32_t r = Count() - 1; r >= 0; --r) {
    rt::MaybeYield();
    const TQSBaseListObject* e = Get(r);
    if (!e) continue;
    const std::u16string w = wlcells::WithAffixes(*e);
    if (w.find(u' ') == std::u16string::npos) continue;  // not a cluster
    const bool frame = w.find(u'*') != std::u16string::npos;
    const bool leave_out = frame ? cs.leave_phrase_frames_out != 0 : cs.leave_clusters_out != 0;
    SetNotForSaving(r, leave_out);
    if (leave_out) ++marked;
  }
  StoredListInfo().subtracted_count = marked;
}

bool TQSWordList::SaveToStream(TQSStream& s) {
  try {
    MarkClustersNotForSaving();
    if (GetVersionNumber() < kWordListStreamVersion) SetVersionNumber(kWordListStreamVersion);
    // The count and the order cover the rows written, numbered by their
    // places in the stream, so that a reader's rows and order agree.
    const int32_t n = Count();
    std::vector<int32_t> saved_at(static_cast<size_t>(n), -1);
    int32_t written = 0;
    for (int32_t r = 0; r < n; ++r)
      if (!GetNotForSaving(r)) saved_at[static_cast<size_t>(r)] = written++;
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(written));
    if (FreqNumsArePermutation()) {
      for (int32_t r : fFreqNums)
        if (saved_at[static_cast<size_t>(r)] >= 0) order.push_back(saved_at[static_cast<size_t>(r)]);
    } else {
      for (int32_t r = 0; r < n; ++r)
        if (saved_at[static_cast<size_t>(r)] >= 0) order.push_back(saved_at[static_cast<size_t>(r)]);
    }
    TWriteBehindStream out(s);
    if (!out.WriteByte(0) || !out.WriteInt32(written) || !out.WriteBuffer(order.data(), order.size() * 4))
      return false;
    const bool saved = TQSBaseLemmaMatchCapableList::SaveToStream(out);
    return out.HandedOver() && saved;
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not write the word-list rows: " + rt::CaughtExceptionText());
    return false;
  }
}

void TQSWordList::RebuildAfterBadFrequencyOrder() {
  EnsureAlphabeticalAscendingSort();
  DoASort(MainWordColumn(), 0, Count() - 1);
  DoAnyFreqSorting();
}

bool TQSWordList::ReadFromStream(TQSStream& s) {
  bool ok = false;
  int32_t count = 0;
  int32_t rows_read = 0;
  reading_ = true;
  try {
    uint8_t reserved = 0;
    ok = s.ReadByte(reserved) && s.ReadInt32(count) && count >= 0 &&
         static_cast<int64_t>(count) * 4 <= s.Remaining();
    if (ok) {
      fFreqNums.assign(static_cast<size_t>(count), 0);
      ok = s.ReadBuffer(fFreqNums.data(), static_cast<size_t>(count) * 4);
    }
    const int32_t before = Count();
    ok = ok && TQSBaseLemmaMatchCapableList::ReadFromStream(s);
    rows_read = Count() - before;
    if (ok) SetTextFormat(Holder() ? Holder()->Unicode() : true);
  } catch (const std::exception&) {
    rt::FailUnlessSaid(u"could not read the word-list rows: " + rt::CaughtExceptionText());
    ok = false;
  }
  reading_ = false;
  if (!ok) {
    ClearButNotGridHeadings();
    fFreqNums.clear();
    SetModified(0);
    return false;
  }

  // An order of another length, or one that names a row twice or one that
  // does not exist, is not trusted: the rows are sorted alphabetically and
  // the order is built again. (The rows were sorted after reading, and the
  // order followed them when it was a permutation of the rows.)
  if (count != rows_read || !FreqNumsArePermutation())
    RebuildAfterBadFrequencyOrder();
  else if (!FreqNumsDescend())
    DoAnyFreqSorting();
  else
    frequency_order_valid = true;

  TStoredListInfoHolder& info = StoredListInfo();
  if (!info.HasDispersionData()) info.SetSomeDataFieldsMissing(true);
  if (GetVersionNumber() < kWordListStreamVersion || (!info.HasAffixes() && !info.HasWords())) {
    bool cluster_seen = false;
    for (int32_t r = 0; r < Count(); ++r) {
      const TWordlistEntry* e = WordRow(r);
      if (!e) continue;
      const std::u16string w = e->MainWordOnly();
      if (!cluster_seen && WordsInCluster(w) > 1) {
        info.SetBasedOnClusters(true);
        cluster_seen = true;
      }
      if (!w.empty()) info.SetHasWords(true);
      if (!e->MainWordPrefix().empty() || !e->MainWordSuffix().empty()) {
        info.SetHasAffixes(true);
        break;
      }
      if (info.HasWords() && info.HasAffixes()) break;
    }
  }
  if (info.HasAffixes()) {
    if (TTextoriumholder* th = TextHolder())
      if (th->ftextsettings.tag_treatment == 0) th->ftextsettings.tag_treatment = 1;
  }
  SetModified(0);
  return true;
}

}  // namespace qs
