// The small lists a vedivarance line or a vedivarance keeps in memory:
//   TSortInfoRec / TSortInfoRecList  a word position of a line (6 bytes each)
//   TTagPositionRec / TTagPositionsList  the tag runs inside a line, with
//                                    the 64-byte extra record of its search word
//   TUnusedFileRec / TUnusedFileList the texts searched that gave no line
// The fixed records are laid out as they are stored (little-endian; offsets
// pinned below); their streams are written by the vedivarance file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qs {

struct TStoredTagRec;

// Boundary levels between two words of a line (one byte).
using Tcollocates_stop_at = uint8_t;
inline constexpr Tcollocates_stop_at cs_none = 0, cs_punctuation = 1, cs_sentence = 2,
                                     cs_paragraph = 3, cs_heading = 4, cs_section = 5;

// One span position of a line: where its word starts (characters from the
// line's midpoint; negative on the left), how long it is (0: no word), the
// boundary level to the next word on its right, the tag met beside it.
#pragma pack(push, 1)
struct TSortInfoRec {
  int16_t start_position = 0;  // 0
  int16_t coll_length = 0;     // 2
  Tcollocates_stop_at barrier = 0;  // 4
  uint8_t Tag_number_1Based = 0;    // 5
  bool operator==(const TSortInfoRec&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TSortInfoRec) == 6);
static_assert(offsetof(TSortInfoRec, coll_length) == 2);
static_assert(offsetof(TSortInfoRec, barrier) == 4);
static_assert(offsetof(TSortInfoRec, Tag_number_1Based) == 5);

// A record of a fixed layout held only once it holds a byte other than zero
// (as read from a file that carried one): a line a search makes keeps a
// pointer for it. An empty one reads as zeros.
template <class T>
class THeldIfSet {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  THeldIfSet() = default;
  THeldIfSet(const THeldIfSet& o) { Set(o.Get()); }
  THeldIfSet& operator=(const THeldIfSet& o) {
    if (this != &o) Set(o.Get());
    return *this;
  }
  THeldIfSet(THeldIfSet&&) = default;
  THeldIfSet& operator=(THeldIfSet&&) = default;
  const T& Get() const { return held_ ? *held_ : None(); }
  // For writing: made (zeroed) when absent.
  T& Mutable() {
    if (!held_) held_ = std::make_unique<T>();
    return *held_;
  }
  // e has a byte other than zero: Set would keep it.
  static bool AnySet(const T& e) { return std::memcmp(&e, &None(), sizeof e) != 0; }
  // Keeps a copy of e, or nothing when e is all zeros.
  void Set(const T& e) {
    if (!AnySet(e)) {
      held_.reset();
      return;
    }
    Mutable() = e;
  }

 private:
  static const T& None() {
    static const T kNone{};
    return kNone;
  }
  std::unique_ptr<T> held_;
};

// Records of a fixed layout behind one pointer: a line keeps several such
// lists, most of them empty, and an empty one takes 8 bytes (a vector 24).
// The count and room stand before the records in the one block.
template <class T>
class TPackedList {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8);

 public:
  TPackedList() = default;
  TPackedList(const TPackedList& o) {
    if (!o.empty()) {
      Reserve(o.size());
      std::memcpy(Items(), o.begin(), o.size() * sizeof(T));
      Head()->size = o.Head()->size;
    }
  }
  TPackedList& operator=(const TPackedList& o) {
    if (this != &o) {
      TPackedList copy(o);
      std::swap(block_, copy.block_);
    }
    return *this;
  }
  TPackedList(TPackedList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  TPackedList& operator=(TPackedList&& o) noexcept {
    if (this != &o) {
      clear();
      block_ = std::exchange(o.block_, nullptr);
    }
    return *this;
  }
  ~TPackedList() { clear(); }

  size_t size() const { return block_ ? Head()->size : 0; }
  bool empty() const { return size() == 0; }
  const T* data() const { return begin(); }
  const T* begin() const { return block_ ? Items() : nullptr; }
  const T* end() const { return begin() + size(); }
  T* begin() { return block_ ? Items() : nullptr; }
  T* end() { return begin() + size(); }
  const T& operator[](size_t i) const { return begin()[i]; }
  T& operator[](size_t i) { return begin()[i]; }
  void push_back(const T& v) {
    if (size() == Room()) Reserve(std::max<size_t>(4, 2 * Room()));
    std::memcpy(Items() + Head()->size, &v, sizeof(T));
    ++Head()->size;
  }
  // Empties the list and gives its block back.
  void clear() {
    ::operator delete(block_);
    block_ = nullptr;
  }
  bool operator==(const TPackedList& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

 private:
  struct THead {
    uint32_t size;
    uint32_t room;
  };
  static_assert(sizeof(THead) == 8);
  THead* Head() const { return static_cast<THead*>(block_); }
  T* Items() const { return reinterpret_cast<T*>(static_cast<char*>(block_) + sizeof(THead)); }
  size_t Room() const { return block_ ? Head()->room : 0; }
  void Reserve(size_t room) {
    void* grown = ::operator new(sizeof(THead) + room * sizeof(T));
    const size_t n = size();
    if (n > 0) std::memcpy(static_cast<char*>(grown) + sizeof(THead), Items(), n * sizeof(T));
    ::operator delete(block_);
    block_ = grown;
    Head()->size = static_cast<uint32_t>(n);
    Head()->room = static_cast<uint32_t>(room);
  }
  void* block_ = nullptr;
};

// Word positions of a line beyond the eleven kept inline (context words,
// left and right collocates), in list order.
class TSortInfoRecList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Add(const TSortInfoRec& r) { items_.push_back(r); }
  void Clear() { items_.clear(); }
  // A copy of element index, or a zero record outside 0..Count()-1.
  static void SortInfoAt(const TSortInfoRecList* list, int32_t index, TSortInfoRec& out);
  TSortInfoRec SortInfoAt(int32_t index) const;
  const TPackedList<TSortInfoRec>& Items() const { return items_; }

 private:
  TPackedList<TSortInfoRec> items_;
};

// One tag run in a line's text (16 bytes).
struct TTagPositionRec {
  int16_t used_length = 0;       // 0: characters of the run
  int16_t tag_position = 0;      // 2: 0-based index of the run in the line
  int32_t tag_colours[2] = {};   // 4: foreground, background
  int16_t tagnumber_1Based = 0;  // 12: number in the saved tags (0 none)
  uint8_t padding14[2] = {};     // 14
  bool operator==(const TTagPositionRec&) const = default;
};
static_assert(sizeof(TTagPositionRec) == 16);
static_assert(offsetof(TTagPositionRec, tag_colours) == 4);
static_assert(offsetof(TTagPositionRec, tagnumber_1Based) == 12);

// About a line's search word (64 bytes).
struct TTagPositionsExtraRec {
  int32_t version = 0;                      // 0: 2 in every list written
  int32_t centre_sw_position = 0;           // 4: the search word's start in the line
  uint8_t search_word_started_with_Tag = 0; // 8
  uint8_t padding9 = 0;                     // 9
  int16_t tag_sort_numbers_1Based[11] = {}; // 10: positions 45..55
  uint8_t spare1[28] = {};                  // 32
  uint8_t spare2[4] = {};                   // 60
  bool operator==(const TTagPositionsExtraRec&) const = default;
};
static_assert(sizeof(TTagPositionsExtraRec) == 64);
static_assert(offsetof(TTagPositionsExtraRec, search_word_started_with_Tag) == 8);
static_assert(offsetof(TTagPositionsExtraRec, tag_sort_numbers_1Based) == 10);
static_assert(offsetof(TTagPositionsExtraRec, spare1) == 32);
static_assert(offsetof(TTagPositionsExtraRec, spare2) == 60);

// The extra record as a line holds it: the search word's start and the
// version, which every line has, in the line; the rest of the record only
// when a byte of it is set (tags in the line, or a file that carried some).
class TTagPositionsExtra {
 public:
  int32_t version = 0;
  int32_t centre_sw_position = 0;

  uint8_t SearchWordStartedWithTag() const { return rest_.Get().search_word_started_with_Tag; }
  void SetSearchWordStartedWithTag(uint8_t v) {
    if (v != SearchWordStartedWithTag()) rest_.Mutable().search_word_started_with_Tag = v;
  }
  // The tag sort number of span position 45 + k (k 0..10).
  int16_t TagSortNumber(int32_t k) const { return rest_.Get().tag_sort_numbers_1Based[k]; }
  void SetTagSortNumber(int32_t k, int16_t n) {
    if (n != TagSortNumber(k)) rest_.Mutable().tag_sort_numbers_1Based[k] = n;
  }

  // The record as it is stored, and the fields taken from one.
  TTagPositionsExtraRec Stored() const;
  void SetStored(const TTagPositionsExtraRec& e);
  bool operator==(const TTagPositionsExtra& o) const { return Stored() == o.Stored(); }

 private:
  // The stored record but for its version and search-word start (zero here).
  THeldIfSet<TTagPositionsExtraRec> rest_;
};

inline constexpr int32_t kTagPositionsVersion = 2;

// The tag runs of one line, in line order.
class TTagPositionsList {
 public:
  TTagPositionsExtra extrainfo;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Add(const TTagPositionRec& r) { items_.push_back(r); }
  // Zeroes extrainfo and empties the list.
  void Clear();
  // Runs numbered n (1..tags.size()) take the colours of tags[n - 1].
  void ChangeColoursTo(const std::vector<TStoredTagRec>& tags);
  // used_length of a run := 0 (valid index only).
  void SetToZeroLength(int32_t index);
  // tagnumber_1Based of a run; 0 when the index is not below the count.
  static int16_t TagNumberAt(const TTagPositionsList* list, int32_t index);
  // A copy of a run; beyond the list a zero record with tagnumber_1Based -1.
  static void TagPositionAt(const TTagPositionsList* list, int32_t index, TTagPositionRec& out);
  // The display kind of the word at sort level 0, 1, 2: 4, 5, 6 (others 4).
  static int32_t SortLevelHighlightKind(int32_t level);
  const TPackedList<TTagPositionRec>& Items() const { return items_; }
  TTagPositionRec& Item(int32_t index) { return items_[static_cast<size_t>(index)]; }

 private:
  TPackedList<TTagPositionRec> items_;
};

// What is stored of a text without lines (56 bytes).
struct TUnusedFileRecOLd {
  double Juliandate = 0;    // 0: the text's date
  int32_t wordcount = 0;    // 8
  uint8_t spare[44] = {};   // 12
};
static_assert(sizeof(TUnusedFileRecOLd) == 56);
static_assert(offsetof(TUnusedFileRecOLd, wordcount) == 8);
static_assert(offsetof(TUnusedFileRecOLd, spare) == 12);

struct TUnusedFileRec {
  TUnusedFileRecOLd old{};
  std::u16string filename;  // full file name
};

// The texts that were searched and gave no line.
class TUnusedFileList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Add(const TUnusedFileRec& r) { items_.push_back(r); }
  // Raises the version to at least 1 and empties the list.
  void Clear();
  // A copy of a text's record, or a zeroed record beyond the list.
  void GetAnUnusedFileRec(int32_t index, TUnusedFileRec& out) const;
  // The first index whose file name equals name ignoring case, or -1.
  int32_t IndexOfAFilename(const std::u16string& name) const;
  // Sorts by file name, comparing code units.
  void SortAlphabetically();
  int32_t version_num() const { return fversion_num; }
  void set_version_num(int32_t v) { fversion_num = v; }
  const std::vector<TUnusedFileRec>& Items() const { return items_; }

 private:
  std::vector<TUnusedFileRec> items_;
  int32_t fversion_num = 0;
};

// Case-insensitive equality of two file names (full Unicode case folding).
bool SameFilename(std::u16string_view a, std::u16string_view b);

}  // namespace qs
