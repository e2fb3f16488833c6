// The collocate computation: the words within the collocate horizons of each
// line are counted by span position in a tree of items keyed by word (and,
// unless search words are merged, by search word); the tree walked in key
// order gives the rows.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "lemmatix.h"
#include "setstore7.h"
#include "platform/encodings.h"
#include "platform/locale.h"
#include "platform/process_state.h"
#include "engine/Progress.h"
#include "results/StandardHeadings.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {

namespace {

// The key of a tree item: word, prefix, suffix; with unmerged search words
// also the search-word number and the search word as found.
struct TCollocKey {
  std::u16string wd;
  std::u16string prefix_or_tag;
  std::u16string suffix;
  int32_t s_w_number = 0;
  std::u16string search_w;
};

struct TCollocKeyLess {
  bool merged = false;
  bool operator()(const TCollocKey& a, const TCollocKey& b) const {
    if (int c = a.wd.compare(b.wd)) return c < 0;
    if (int c = a.prefix_or_tag.compare(b.prefix_or_tag)) return c < 0;
    if (int c = a.suffix.compare(b.suffix)) return c < 0;
    if (merged) return false;
    if (a.s_w_number != b.s_w_number) return a.s_w_number < b.s_w_number;
    return a.search_w < b.search_w;
  }
};

// The counts of one tree item.
struct TCollocTreeRec {
  int32_t tag_number_1Based = 0;
  std::set<int32_t> textnumbers;
  Tarray_of_colloc_freqs freqs;
  bool ignore_freq = false;
  bool is_lemmatised = false;
};

bool ContainsADigit(const std::u16string& w) {
  for (char16_t c : w)
    if (c >= u'0' && c <= u'9') return true;
  return false;
}

}  // namespace

// The collocate tree: items by key; a repeat counts into the existing item.
// Seeds are not needed with a balanced tree and are never rows.
class TCollocateTree {
 public:
  TCollocateTree(bool merged, TSpanPositions spans) : items_(TCollocKeyLess{merged}), spans_(spans) {}
  void Add(TCollocKey&& key, int32_t counter, int32_t textnum, int32_t tag, bool is_lemmatised, bool ignore_freq) {
    auto it = items_.find(key);
    if (it == items_.end()) {
      TCollocTreeRec rec;
      rec.freqs.assign(static_cast<size_t>(spans_.right - spans_.left + 1), 0);
      rec.tag_number_1Based = tag;
      rec.is_lemmatised = is_lemmatised;
      rec.ignore_freq = ignore_freq;
      it = items_.emplace(std::move(key), std::move(rec)).first;
    }
    TCollocTreeRec& r = it->second;
    if (counter >= 0 && counter < static_cast<int32_t>(r.freqs.size())) ++r.freqs[static_cast<size_t>(counter)];
    r.textnumbers.insert(textnum);
  }
  std::map<TCollocKey, TCollocTreeRec, TCollocKeyLess>& Items() { return items_; }

 private:
  std::map<TCollocKey, TCollocTreeRec, TCollocKeyLess> items_;
  TSpanPositions spans_;
};

void T_WholeHitlinerHolder::ComputeCollocates() { ComputeCollocateList(*this); }

bool ComputeCollocateList(T_WholeHitlinerHolder& holder) {
  TVedivaranceList& lines = holder.VedivaranceList();
  if (lines.Count() == 0) return false;
  TCollocateList& list = CollocateListOf(holder);
  list.Clear();
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  holder.fSettings.CollocatesStopAt = shared.CollocatesStopAt;
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  const settings::TConcSettingsRec32& s = holder.fSettings;
  const bool merged = s.MergeSWSForCollocs != 0 || holder.Using_Lemmalist;
  const bool case_sensitive = s.CollocatesCaseSensitive != 0;
  const bool numbers_included = ts.numbers_included != 0;
  const Tcollocates_stop_at stop_level = s.CollocatesStopAt;
  const int32_t min_texts = s.CollocMinTexts;
  const int32_t min_freq = s.CollocMinFreq;
  const int32_t min_length = s.CollocMinLength;
  if (holder.Using_Stoplist) holder.LoadStopListIfWanted();

  list.CollocateSettings.current_has_set_column = true;
  list.ComputeLeftAndRightSpan();
  const TSpanPositions spans = list.CollocateSettings.setting_of_spans;
  TGridHeaderList headings = list.CopyOfBaseHeadings();
  for (TGridHeading& h : headings.Items())
    if (h.true_col >= kColFirstStatistic && h.true_col <= kColLastStatistic) h.visible = false;
  list.SetGridHeadings(std::move(headings));
  LibraryProgress().ProgressShortMessage(u"collocates");

  TCollocateTree tree(merged, spans);
  const uint32_t lcid = holder.LCID();
  const bool unicode = holder.Unicode();
  const int32_t n = lines.Count();
  for (int32_t i = 0; i < n; ++i) {
    if (lines.GetDeleted(i)) continue;
    if ((i & 0xFF) == 0) LibraryProgress().OverallPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / n));
    rt::MaybeYield();
    const THitlinerEntryRec* rec = lines.HitlinerData(i);
    if (!rec || !rec->conc_line) continue;
    // The line as UTF-16, upper-cased unless collocates are case-sensitive.
    std::u16string text;
    if (unicode) {
      text = static_cast<const char16_t*>(rec->conc_line.get());
    } else {
      rt::CodePageToUtf16(holder.CodePage(), std::string_view(static_cast<const char*>(rec->conc_line.get())), text);
    }
    if (text.empty()) continue;
    if (!case_sensitive) text = rt::UpperCased(lcid, text);
    const int32_t left = SpanLimitFromCentre(false, spans.left, stop_level, *rec);
    const int32_t right = SpanLimitFromCentre(true, spans.right, stop_level, *rec);
    const int32_t textnum = rec->base.filename_num_original;
    const std::u16string found = lines.SearchWordInLine(*rec);
    for (int32_t p = left; p <= right; ++p) {
      const TSortInfoRec w = SortInfoAtPosition(*rec, p);
      if (w.coll_length <= 0) continue;
      const int64_t start = static_cast<int64_t>(rec->base.midpoint) + w.start_position;
      if (start < 0 || start + w.coll_length > static_cast<int64_t>(text.size())) continue;
      TCollocKey key;
      key.wd = text.substr(static_cast<size_t>(start), static_cast<size_t>(w.coll_length));
      if (!numbers_included && ContainsADigit(key.wd)) key.wd = u"#";
      key.search_w = found;
      key.s_w_number = merged ? kSwMerged : rec->base.sw_number;
      tree.Add(std::move(key), p - spans.left, textnum, w.Tag_number_1Based, false, false);
    }
  }

  // Rows in key order.
  std::set<std::u16string> sws_found;
  const bool stop_wanted = s.StopListWanted != 0;
  for (auto& [key, item] : tree.Items()) {
    TCollocateEntryRec32 d;
    for (size_t k = 0; k < item.freqs.size(); ++k) {
      const int32_t pos = spans.left + static_cast<int32_t>(k);
      const int32_t f = item.freqs[k];
      d.total += f;
      if (pos < kSpanCentre) d.total_left += f;
      if (pos > kSpanCentre) d.total_right += f;
      d.most_frequent = std::max(d.most_frequent, f);
    }
    if (stop_wanted && FoundInTheList(rt::CurrentTool(), key.wd.c_str(), 1, 2) != nullptr) continue;
    d.n_texts = static_cast<int32_t>(item.textnumbers.size());
    if (!item.ignore_freq && (d.n_texts < min_texts || d.total < min_freq ||
                              static_cast<int32_t>(key.wd.size()) < min_length))
      continue;
    d.is_lemmatised = item.is_lemmatised ? 1 : 0;
    d.wd = key.wd;
    d.prefix_or_tag = key.prefix_or_tag;
    d.suffix = key.suffix;
    d.search_w = key.search_w;
    d.sw_number = key.s_w_number;
    d.freqs = std::move(item.freqs);
    sws_found.insert(d.search_w);
    list.Add(std::make_unique<TCollocateEntry>(&list, std::move(d)));
  }
  list.StoredListInfo().node_sw_count = static_cast<int32_t>(sws_found.size());
  const int32_t sw_col = list.GridHeadings().GridColumnOf(kColSearchWord);
  if (TGridHeading* h = list.GridHeadings().Get(sw_col)) h->visible = sws_found.size() > 1;
  holder.work_done.Collocates_computed = list.Count() > 0;
  if (holder.Using_Lemmalist) list.CheckLemmas(true);
  if (holder.Using_Stoplist) list.CheckStops();
  list.Set1Sort(0, kColTotal);
  list.SetSortAscending(0, false);
  list.CompleteResort(lcid, -1);
  LibraryProgress().ProgressShortMessage(u"");
  LibraryProgress().ClearBarsOnly();
  return list.Count() > 0;
}

}  // namespace qs
