// The key-word link list (list type 18, grid kind 17) and the key-cluster
// list (list type 24, grid kind 14) of a keywords holder, and the two
// conversions of a key-cluster text.
//
// A link row is one key word with the later key words found near it in the
// study text; linked key words are named by their 1-based number in the
// holder's plot list, so the link list asks the plot list (through
// TKWLinkPlotNames) for their words and for whether the stored numbers can
// be trusted.
//
// Link row stream (current layout):
//   Int32  -|hits|   (the sign marks this layout)
//   word             stored word form of the holder's encoding (StreamForms.h)
//   Int32  n         number of linked key words, 0 <= n
//   n x { Int32 linked key word number (1-based); Int32 link strength }
// Older layout (read when the plot list's numbers are not reliable): Int32
// hits, the word, Int32 n, n x Int32 numbers and, when the stored hits were
// negative, n x Int32 strengths; the linked key words of such a row are
// passed over and not kept.
//
// Key-cluster row stream: the cluster (string form, StreamForms.h), Int32
// frequency (a row cut short after its text keeps frequency 0).
//
// Columns of the link list: 0 N, 1 key word, 2 number of linked key words,
// 3 hits, 4 the linked key words joined by ",". Sort kinds: 0 word, 1 hits,
// 2 links, 3 first linked word, 4 set.
// Columns of the key-cluster list: 0 N, 1 cluster, 2 frequency. Sort kinds:
// 0 cluster, 1 frequency, 2 set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "results/BaseLemmaMatchCapableList.h"

namespace qs {

inline constexpr uint8_t kKWLinkGridKind = 17;
inline constexpr uint8_t kKWClusterGridKind = 14;

// What the link list needs of the plot list.
class TKWLinkPlotNames {
 public:
  virtual ~TKWLinkPlotNames() = default;
  // The plot rows' numbers are the ones the links were computed with.
  virtual bool LinkNumbersReliable() const = 0;
  // Number of plot entries (the overall row not counted).
  virtual int32_t PlotEntryCount() const = 0;
  // The word of plot entry n (0-based); empty outside the entries.
  virtual std::u16string PlotEntryWordOf(int32_t n) const = 0;
};

struct TKWLinkEntryLinkedInfoRec {
  int32_t link_wordtype_nums_1based = 0;
  int32_t freq = 0;
};

struct TKWLink_entry_rec {
  int32_t hits = 0;
  void* w = nullptr;  // in the holder's encoding; owned by whoever holds the record
  std::vector<TKWLinkEntryLinkedInfoRec> linked_words_info;
};

// An older link row (read only to pass over it).
struct TKWLink_entry_rec_old {
  int32_t hits = 0;
  void* w = nullptr;
  std::vector<int32_t> link_type_nums1based;
  std::vector<int32_t> link_type_freq;
};

class TKWLinkList;
template <class List>
class TSortKeyTable;

class TKWLinkEntry : public TQSBaseListObject {
 public:
  TKWLinkEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  // Takes over the word of d.
  TKWLinkEntry(TQSBaseLemmaMatchCapableList* AParent, const TKWLink_entry_rec& d);
  ~TKWLinkEntry() override;

  TKWLink_entry_rec data;

  void ZeroTheDataRec() override;
  void ConvertEntryToUnicode(uint16_t cp) override;
  std::u16string MainWordOnly() const override;
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  const void* MainWordAsPointer() const override { return data.w; }
  int32_t MainWordLength() const override;
  int32_t MainWordFrequency() const override { return data.hits; }

 private:
  const TKWLinkList* LinkList() const;
};

class TKWLinkList : public TQSBaseLemmaMatchCapableList {
 public:
  TKWLinkList(TQSBaseHolder* APatrao, const TKWLinkPlotNames* aPlots);
  ~TKWLinkList() override;

  const TKWLinkPlotNames* fPlots;
  bool links_limit_reached = false;

  TKWLinkEntry* Row(int32_t r) const { return dynamic_cast<TKWLinkEntry*>(Get(r)); }
  // A copy of row ARow's data without its word (use the entry for the word).
  TKWLink_entry_rec LinkData(int32_t ARow) const;
  // The linked key words of a row joined by ",": numbers that name no plot
  // entry are skipped.
  std::u16string LinkedWordsText(int32_t ARow) const;
  // The text of the first linked key word that names a plot entry ("" when none).
  std::u16string FirstLinkedWord(const TKWLinkEntry& e) const;
  bool LinkNumbersReliable() const { return fPlots && fPlots->LinkNumbersReliable(); }

  TGridHeaderList CopyOfBaseHeadings() const override;
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  bool ReadFromStream(TQSStream& s) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;

 private:
  struct LevelBase {
    std::u16string text;
    int64_t number = 0;
  };
  std::array<LevelBase, kSortLevels> base_{};
  // The sort kinds: each one's comparison and the pivot values it notes.
  static const TSortKeyTable<TKWLinkList>& SortKeys();
};

struct TKWLinkClusterRec {
  std::u16string cluster;
  int32_t freq = 0;
};

class TKWLinkClusterEntry : public TQSBaseListObject {
 public:
  TKWLinkClusterEntry(TQSBaseDataClass* list, TQSBaseHolder* holder);
  TKWLinkClusterEntry(TQSBaseLemmaMatchCapableList* AParent, TKWLinkClusterRec d);

  TKWLinkClusterRec data;

  void ZeroTheDataRec() override;
  std::u16string MainWordOnly() const override { return data.cluster; }
  std::u16string GetAWordAsString(int32_t row, int32_t column) const override;
  void SetAWordAsString(int32_t row, int32_t column, const std::u16string& value) override;
  bool ReadFromStream(TQSStream& s) override;
  bool SaveToStream(TQSStream& s) const override;
  // The cluster's characters (UTF-16); a fixed empty text for an empty cluster.
  const void* MainWordAsPointer() const override;
  int32_t MainWordLength() const override { return static_cast<int32_t>(data.cluster.size()); }
  int32_t MainWordFrequency() const override { return data.freq; }
};

class TKWClusterList : public TQSBaseLemmaMatchCapableList {
 public:
  explicit TKWClusterList(TQSBaseHolder* APatrao);
  ~TKWClusterList() override;

  TKWLinkClusterEntry* Row(int32_t r) const { return dynamic_cast<TKWLinkClusterEntry*>(Get(r)); }
  TKWLinkClusterRec ClusterData(int32_t ARow) const;

  // chunk1, the distance marker, chunk2: distance 1 is one space; distance d
  // otherwise is " [", d - 1 full stops (none for d <= 0) and "] ".
  static std::u16string ClusterFormattedByDistance(const std::u16string& chunk1, const std::u16string& chunk2,
                                                   int32_t distance);
  // The vedivarance search word of a cluster: each full stop of the marker
  // becomes one wildcard word "*"; a cluster without a marker stays as it is.
  static std::u16string ClusterAsVedivaranceSW(const std::u16string& cluster);

  TGridHeaderList CopyOfBaseHeadings() const override;
  TGrid_data_rec DrawgridDataRec(int32_t column, int32_t& row, uint8_t grid_kind) override;
  void EnsureAlphabeticalAscendingSort() override;
  int32_t HeaderColumnToSortNeeded(int32_t level, int32_t column) override;
  TNumberDisplayAndSinglesRec NumericalData(int32_t column, int32_t row) override;
  void Set1Sort(int32_t level, int32_t key) override;
  void SetBase(const TQSBaseListObject& pivot, int32_t level) override;
  void SetSortSettingsToDefault(bool clearing) override;

 private:
  struct LevelBase {
    std::u16string text;
    int64_t number = 0;
  };
  std::array<LevelBase, kSortLevels> base_{};
  // The sort kinds: each one's comparison and the pivot values it notes.
  static const TSortKeyTable<TKWClusterList>& SortKeys();
};

}  // namespace qs
