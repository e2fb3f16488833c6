// Classified texts and a recording driver for the search engine tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/char_kinds.h"
#include "search/SearchEngine.h"

namespace qs::test {

// A UTF-16 text with the kinds the reader would give it, plus overrides.
struct Classified {
  std::u16string text;
  std::vector<uint16_t> kinds;
  explicit Classified(std::u16string t) : text(std::move(t)), kinds(text.size() + 1, 0) {
    rt::GetCharKindsW(text.data(), text.size(), kinds.data());
  }
  Classified& Tag(size_t from, size_t to) {  // inclusive, a blanked tag
    for (size_t i = from; i <= to; ++i) kinds[i] = 0x800;
    return *this;
  }
  Classified& Marker(size_t at, uint16_t slot = 15) {
    kinds[at] = static_cast<uint16_t>(0x8800 + slot);
    return *this;
  }
};

using Hit = std::pair<int32_t, int32_t>;

// Runs chunk mode and records hits, hook calls and the word count.
struct Driver {
  TSearchAndDoEngine engine{true, true, 0x0409};
  std::vector<Hit> hits;
  std::vector<TSearchFound_Rec> found;
  std::vector<std::vector<int32_t>> hooks;  // unit, number, words
  std::vector<TSearchStatsRec> counts;
  bool answer = true;
  int stop_after = 0;  // FoundEnough after this many hits (0: never)

  static bool OnFound(void* ctx, void* sender, const TSearchFound_Rec& r) {
    auto* d = static_cast<Driver*>(ctx);
    d->hits.emplace_back(r.index, r.length);
    d->found.push_back(r);
    d->hooks.push_back({0, r.index, r.length});
    if (d->stop_after && static_cast<int>(d->hits.size()) >= d->stop_after)
      static_cast<TSearchAndDoEngine*>(sender)->FoundEnough();
    return d->answer;
  }
  static void OnCount(void* ctx, void*, const TSearchStatsRec& s) { static_cast<Driver*>(ctx)->counts.push_back(s); }
  static void OnUnit(void* ctx, int32_t number, int32_t words, int unit) {
    static_cast<Driver*>(ctx)->hooks.push_back({unit, number, words});
  }
  static void U1(void* c, int32_t n, int32_t w) { OnUnit(c, n, w, 1); }
  static void U2(void* c, int32_t n, int32_t w) { OnUnit(c, n, w, 2); }
  static void U3(void* c, int32_t n, int32_t w) { OnUnit(c, n, w, 3); }
  static void U4(void* c, int32_t n, int32_t w) { OnUnit(c, n, w, 4); }

  Driver() { Install(); }
  // The hooks are process-wide: the driver that searches installs its own.
  void Install() {
    SetHandleSentenceEndProc({&U1, this});
    SetHandleParagraphEndProc({&U2, this});
    SetHandleHeadingEndProc({&U3, this});
    SetHandleSectionEndProc({&U4, this});
  }
  ~Driver() {
    for (int u = 1; u <= 4; ++u) SetUnitEndHook(u, {});
  }
  void Prepare(const Classified& c, bool skip = false, int64_t chunk_pos = 0, int64_t file_size = 0) {
    engine.PrepareForVedivarancing(u"t.txt", c.text.data(), c.kinds.data(), c.kinds.data() + c.text.size(),
                                   file_size ? file_size : static_cast<int64_t>(c.text.size() * 2),
                                   static_cast<int64_t>(c.text.size()), chunk_pos, skip, {&OnFound, this},
                                   {&OnCount, this});
  }
  void Clear() {
    hits.clear();
    found.clear();
    hooks.clear();
    counts.clear();
  }
  std::vector<Hit> Search(const TBaseSearchItems& list, int32_t i) {
    return SearchItem(list.GetPtr(i), i);
  }
  std::vector<Hit> SearchItem(const TSearch_word_format_rec* item, int32_t i) {
    Install();
    Clear();
    engine.SearchAndDo(item, i);
    return hits;
  }
};

}  // namespace qs::test
