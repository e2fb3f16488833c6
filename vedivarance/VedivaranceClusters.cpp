// Vedivarance clusters; see VedivaranceClusters.h.
#include "vedivarance/VedivaranceClusters.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "engine/StreamForms.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "vedivarance/LineCounting.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace qs {
namespace {

std::u16string Number(int64_t v) { return rt::Utf8ToUtf16(std::to_string(v)); }

std::vector<std::u16string_view> SplitWords(std::u16string_view text) {
  std::vector<std::u16string_view> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t sp = text.find(u' ', start);
    const size_t end = sp == std::u16string_view::npos ? text.size() : sp;
    out.push_back(text.substr(start, end - start));
    if (sp == std::u16string_view::npos) break;
    start = sp + 1;
  }
  return out;
}

// Whether `part` is a run of whole words of `whole`.
bool StandsIn(std::u16string_view part, std::u16string_view whole) {
  if (part.empty() || part.size() > whole.size()) return false;
  for (size_t at = whole.find(part); at != std::u16string_view::npos; at = whole.find(part, at + 1)) {
    const bool left = at == 0 || whole[at - 1] == u' ';
    const size_t end = at + part.size();
    const bool right = end == whole.size() || whole[end] == u' ';
    if (left && right) return true;
  }
  return false;
}

TQSBaseHolder& FallbackHolder() {
  static TQSBaseHolder h;
  return h;
}

}  // namespace

// ---- counting ----------------------------------------------------------------------------------

void TVedivaranceClusterTree::Add(const std::u16string& text, int32_t cluster_length) {
  if (text.empty()) return;
  auto [it, added] = items_.try_emplace(text);
  if (added) it->second.cluster_length = cluster_length;
  ++it->second.frequency;
}

void TVedivaranceClusterTree::Traverse() {
  fFreqList.clear();
  for (auto& [text, c] : items_) {
    max_found = std::max(max_found, c.frequency);
    if (c.frequency < fminimum_frequency) continue;
    TVedivaranceClusterTreeRecHolder h;
    h.data.frequency = c.frequency;
    h.data.cluster_length = c.cluster_length;
    h.text = text;
    fFreqList.push_back(std::move(h));
  }
  items_.clear();
  std::sort(fFreqList.begin(), fFreqList.end(), [](const auto& a, const auto& b) {
    return a.data.frequency != b.data.frequency ? a.data.frequency > b.data.frequency : a.text < b.text;
  });
}

// ---- related clusters ----------------------------------------------------------------------------

int32_t ClusterRelation(const TVedivaranceClusterTreeRecHolder& x, const TVedivaranceClusterTreeRecHolder& y) {
  if (y.data.cluster_length > x.data.cluster_length && StandsIn(x.text, y.text)) return 1;
  if (y.data.cluster_length < x.data.cluster_length && StandsIn(y.text, x.text)) return 2;
  return 0;
}

void AddRelatedText(const std::u16string& t, TClusterEntryRec& r, std::unordered_set<std::u16string>& present) {
  if (!present.insert(t).second) return;
  if (!r.related_line.empty()) r.related_line += u',';
  r.related_line += t;
}

void FindRelatedClusters(std::vector<TVedivaranceClusterTreeRecHolder>& list) {
  const size_t n = list.size();
  std::unordered_map<std::u16string_view, size_t> index;
  index.reserve(n);
  for (size_t i = 0; i < n; ++i) index.emplace(list[i].text, i);
  // related[k]: the holders related to k; each pair is found from the longer side.
  std::vector<std::vector<size_t>> related(n);
  for (size_t y = 0; y < n; ++y) {
    if (rt::StopState() != 0) break;
    if ((y & 0xFF) == 0) rt::MaybeYield();
    const std::vector<std::u16string_view> words = SplitWords(list[y].text);
    const std::u16string_view whole = list[y].text;
    for (size_t first = 0; first < words.size(); ++first) {
      for (size_t last = first; last < words.size(); ++last) {
        if (first == 0 && last + 1 == words.size()) continue;
        const size_t from = static_cast<size_t>(words[first].data() - whole.data());
        const size_t to = static_cast<size_t>(words[last].data() + words[last].size() - whole.data());
        const auto it = index.find(whole.substr(from, to - from));
        if (it == index.end() || it->second == y) continue;
        const size_t x = it->second;
        if (ClusterRelation(list[x], list[y]) != 1) continue;
        related[x].push_back(y);
        related[y].push_back(x);
      }
    }
  }
  // Each cluster's related texts stand in the order of the list.
  for (size_t k = 0; k < n; ++k) {
    std::vector<size_t>& r = related[k];
    std::sort(r.begin(), r.end());
    std::unordered_set<std::u16string> present;
    for (size_t other : r)
      AddRelatedText(list[other].text + u" (" + Number(list[other].data.frequency) + u")", list[k].data, present);
  }
}

// ---- the computation -----------------------------------------------------------------------------

void T_WholeHitlinerHolder::ComputeClusters(bool After_Options_Chosen) {
  settings::TConcSettingsRec32 shared{};
  GetConcSaveRec(&shared);
  if (!After_Options_Chosen) {
    fSettings.ClusterNMIn = shared.ClusterNMIn;
    fSettings.ClusterNMax = shared.ClusterNMax;
  }
  if (!dynamic_cast<TVedivaranceClusterList*>(fClusterList.get())) {
    fClusterList = std::make_unique<TVedivaranceClusterList>(this, CurrentSignature(rt::CurrentTool()));
    ClearBaseLists();
  }
  auto& list = static_cast<TVedivaranceClusterList&>(*fClusterList);
  list.ClearButNotGridHeadings();
  fSettings.CollocatesStopAt = shared.CollocatesStopAt;

  // The spaces of the search word make a phrase's clusters longer.
  int32_t spaces = 0;
  for (size_t i = 0; i < std::size(fSettings.Searchword) && fSettings.Searchword[i] != 0; ++i)
    if (fSettings.Searchword[i] == u' ') ++spaces;
  // Spans are clamped so that a damaged settings record cannot leave the line.
  const int32_t left = kSpanCentre - std::clamp<int32_t>(fSettings.ClusterSettingsToLeft & 0xFF, 0, 50);
  const int32_t right = kSpanCentre + std::clamp<int32_t>(fSettings.ClusterSettingsToRight & 0xFF, 0, 51);
  const int32_t nmin = fSettings.ClusterNMIn, nmax = fSettings.ClusterNMax;
  const uint8_t stop_at = fSettings.CollocatesStopAt;

  TVedivaranceList& lines = VedivaranceList();
  if (lines.Count() > 0) {
    TVedivaranceClusterTree tree(fSettings.ClusterSettingsMinFreq);
    auto finish = [&] {
      tree.Traverse();
      max_clusters_found = tree.max_found;
      if (nmin != nmax) FindRelatedClusters(tree.fFreqList);
      for (TVedivaranceClusterTreeRecHolder& h : tree.fFreqList) {
        rt::MaybeYield();
        h.data.line.reset(NewWordFromString(h.text));
        list.Add(std::make_unique<TVedivaranceClusterEntry>(&list, this, std::move(h.data)));
      }
      tree.fFreqList.clear();
      list.MarkModified(8);
    };
    try {
      std::u16string text;
      std::vector<std::u16string> W(kSpanPositions);
      std::vector<uint8_t> B(kSpanPositions);
      std::u16string cluster;
      for (int32_t row = 0; row < lines.Count(); ++row) {
        if (rt::StopState() >= 2) break;
        if (lines.GetDeleted(row)) continue;
        const THitlinerEntryRec* rec = lines.HitlinerData(row);
        if (!rec || line_counting::CopyLineText(*this, row, text) == 0) continue;
        // Words are taken once per line, for the positions a cluster can use.
        for (int32_t p = left; p < right && p < kSpanPositions; ++p) {
          W[static_cast<size_t>(p)] = line_counting::WordAtSpanPosition(*this, *rec, text, p);
          B[static_cast<size_t>(p)] = SortInfoAtPosition(*rec, p).barrier;
        }
        for (int32_t start = left; start < right; ++start) {
          if (W[static_cast<size_t>(start)].empty()) continue;
          // AddClustersStartingAt: every size from the smallest to the largest.
          for (int32_t len = std::max(nmin, 1); len <= nmax; ++len) {
            if (start + len > right) break;
            cluster.clear();
            bool ok = true;
            for (int32_t k = start; k < start + len; ++k) {
              const size_t kk = static_cast<size_t>(k);
              // A cluster may end on a barrier but not cross one; level 0 stops nothing.
              if (W[kk].empty() || (k != start + len - 1 && stop_at != 0 && B[kk] != 0 && B[kk] >= stop_at)) {
                ok = false;
                break;
              }
              if (!cluster.empty()) cluster += u' ';
              cluster += W[kk];
            }
            if (ok) tree.Add(cluster, spaces + len);
          }
        }
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
  }
  work_done.Clusters_computed = true;
}

// ---- entry ---------------------------------------------------------------------------------------

TVedivaranceClusterEntry::TVedivaranceClusterEntry(TQSBaseDataClass* list, TQSBaseHolder* holder,
                                                   TClusterEntryRec&& d)
    : TQSBaseListObject(list, holder), data(std::move(d)) {}

std::u16string TVedivaranceClusterEntry::Text() const {
  return (Holder() ? *Holder() : FallbackHolder()).WordAsString(data.line.get());
}

float TVedivaranceClusterEntry::GetAValueAsSingle(int32_t row, int32_t column) const {
  return Parent() ? Parent()->NumericalData(column, row).value : 0.0f;
}

std::u16string TVedivaranceClusterEntry::GetAWordAsString(int32_t row, int32_t column) const {
  if ((column & 0xFF) == 1) return Text();
  return TQSBaseListObject::GetAWordAsString(row, column);
}

void TVedivaranceClusterEntry::SetAWordAsString(int32_t, int32_t column, const std::u16string& value) {
  if ((column & 0xFF) != 1) return;
  data.line.reset((Holder() ? *Holder() : FallbackHolder()).NewWordFromString(value));
}

bool TVedivaranceClusterEntry::SaveToStream(TQSStream& s) const {
  try {
    const TQSBaseHolder& h = Holder() ? *Holder() : FallbackHolder();
    const bool freq = s.WriteBuffer(&data.frequency, 4);
    h.WriteWord(s, data.line.get());
    const bool length = freq && s.WriteBuffer(&data.cluster_length, 4);
    WriteAString(s, data.related_line);
    return length;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVedivaranceClusterEntry::ReadFromStream(TQSStream& s) {
  try {
    ZeroTheDataRec();
    const TQSBaseHolder& h = Holder() ? *Holder() : FallbackHolder();
    if (!s.ReadBuffer(&data.frequency, 4)) return false;
    if (Parent()) Parent()->WidenFreqRange(data.frequency);
    void* word = nullptr;
    if (!h.ReadWord(s, word)) return false;
    data.line.reset(word);
    const int32_t version = Parent() ? Parent()->GetVersionNumber() : kClusterListVersion;
    if (version <= 10) return true;
    if (!s.ReadBuffer(&data.cluster_length, 4)) return false;
    return ReadAString(s, data.related_line);
  } catch (const std::exception&) {
    return false;
  }
}

// ---- list ----------------------------------------------------------------------------------------

TVedivaranceClusterList::TVedivaranceClusterList(TQSBaseHolder* holder, int32_t signature, TTextoriumList list_type,
                                                 uint8_t grid_kind)
    : TQSBaseLemmaMatchCapableList(holder, &MakeEntryOf<TVedivaranceClusterEntry>, signature, list_type, grid_kind) {
  SetVersionNumber(kClusterListVersion);
  SetSortSettingsToDefault(true);
}

TClusterEntryRec TVedivaranceClusterList::ClusterData(int32_t row) const {
  TClusterEntryRec d;
  if (const TVedivaranceClusterEntry* e = Row(row)) {
    d.frequency = e->data.frequency;
    d.cluster_length = e->data.cluster_length;
    d.related_line = e->data.related_line;
  }
  return d;
}

void TVedivaranceClusterList::SetClusterLengths() {
  for (int32_t r = 0; r < Count(); ++r) {
    TVedivaranceClusterEntry* e = Row(r);
    if (!e) continue;
    std::u16string t = e->Text();
    const size_t a = t.find_first_not_of(u' ');
    const size_t b = t.find_last_not_of(u' ');
    t = a == std::u16string::npos ? std::u16string() : t.substr(a, b - a + 1);
    e->data.cluster_length = 1 + static_cast<int32_t>(std::count(t.begin(), t.end(), u' '));
  }
}

TGrid_data_rec TVedivaranceClusterList::DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) {
  TGrid_data_rec c = TQSBaseLemmaMatchCapableList::DrawgridDataRec(column, row, grid_kind);
  if (!c.cell_in_data || c.cell_filled) return c;
  const TClusterEntryRec d = ClusterData(c.data_row);
  const int32_t col = c.true_col & 0xFF;
  const bool numeric = col == 0 || col == 2 || col == 4 || (c.is_numeric && col > 5);
  if (numeric) {
    c.cell_kind = gdk_number;
    c.is_numeric = true;
    c.numbers = NumericalData(c.true_col, c.data_row);
    CheckForDontShowConstAndDecimals(c);
    if (c.colour_percentages && GetShouldColourPercentages())
      c.cell_colour = static_cast<uint32_t>(GetAPercentageColour(static_cast<uint32_t>(std::lround(c.numbers.value))));
    return c;
  }
  c.cell_kind = gdk_text;
  c.is_numeric = false;
  if (col == 1)
    c.text = GetSomeWordAsString(c.data_row, c.true_col);
  else if (col == 5)
    c.text = d.related_line;
  else if (col == 3 || IsASetColumnColumn(c.true_col))
    c.text = GetACategoryString(c.data_row, c.true_col);
  else
    c.text = u"bolol";
  return c;
}

TNumberDisplayAndSinglesRec TVedivaranceClusterList::NumericalData(int32_t column, int32_t row) {
  TNumberDisplayAndSinglesRec r = TQSBaseLemmaMatchCapableList::NumericalData(column, row);
  const TClusterEntryRec d = ClusterData(row);
  switch (column & 0xFF) {
    case 0: r.value = static_cast<float>(row + 1); break;
    case 2: r.value = static_cast<float>(d.frequency); break;
    case 4: r.value = static_cast<float>(d.cluster_length); break;
    default:
      if (column > 5) return GetParsedValue(column - OfficialStandardNOfHeaders(lt_vedivarance_clusters), row);
      r.value = 1;
  }
  return r;
}

int32_t TVedivaranceClusterList::HeaderColumnToSortNeeded(int32_t, int32_t column) {
  switch (column & 0xFF) {
    case 1: return 0;
    case 2: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 1;
  }
}

void TVedivaranceClusterList::Set1Sort(int32_t level, int32_t key) {
  if (level < 0 || level >= kSortLevels) return;
  TQSBaseLemmaMatchCapableList::Set1Sort(level, key);
  const size_t l = static_cast<size_t>(level);
  auto entry = [](const TQSBaseListObject& o) { return dynamic_cast<const TVedivaranceClusterEntry*>(&o); };
  TLevelCompare cmp;
  switch (key & 0xFF) {
    case 0:
      cmp = [this, l, entry](const TQSBaseListObject& o) {
        const auto* e = entry(o);
        const auto* p = pivot_[l];
        if (!e || !p) return 0;
        return Holder() ? Holder()->CompareWords(e->data.line.get(), p->data.line.get()) : e->Text().compare(p->Text());
      };
      break;
    case 1:
      cmp = [this, l](const TQSBaseListObject& o) { return CompareCategories(o.GetCategory(), pivot_category_[l]); };
      break;
    case 2:
    case 3: {
      const bool length = (key & 0xFF) == 3;
      cmp = [this, l, entry, length](const TQSBaseListObject& o) {
        const auto* e = entry(o);
        const auto* p = pivot_[l];
        if (!e || !p) return 0;
        return length ? IntegerComparison(e->data.cluster_length, p->data.cluster_length)
                      : IntegerComparison(e->data.frequency, p->data.frequency);
      };
      break;
    }
    case 4:
      cmp = [this, l, entry](const TQSBaseListObject& o) {
        const auto* e = entry(o);
        const auto* p = pivot_[l];
        if (!e || !p) return 0;
        return BaseStringComparison(e->data.related_line, p->data.related_line);
      };
      break;
    default: return;
  }
  SetLevelComparison(level, std::move(cmp));
}

void TVedivaranceClusterList::SetBase(const TQSBaseListObject& pivot, int32_t level) {
  if (level < 0 || level >= kSortLevels) return;
  pivot_[static_cast<size_t>(level)] = dynamic_cast<const TVedivaranceClusterEntry*>(&pivot);
  pivot_category_[static_cast<size_t>(level)] = pivot.GetCategory();
}

void TVedivaranceClusterList::SetSortSettingsToDefault(bool clearing) {
  TQSBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, 0);
  ToggleMainSortAscendsUntilAscending();
}

TWordFreqAndSourceNum TVedivaranceClusterList::GetNextCloudDatum() {
  TWordFreqAndSourceNum d;
  if (cloud_cursor >= 0 && cloud_cursor < Count()) {
    if (const TVedivaranceClusterEntry* e = Row(cloud_cursor)) {
      d.word = e->Text();
      d.freq = e->data.frequency;
      d.source_num = cloud_cursor + 1;
    }
  }
  ++cloud_cursor;
  return d;
}

bool TVedivaranceClusterList::SaveToStream(TQSStream& s) {
  if (GetVersionNumber() < kClusterListVersion) SetVersionNumber(kClusterListVersion);
  return TQSBaseLemmaMatchCapableList::SaveToStream(s);
}

}  // namespace qs
