// Three-level sort of rows that are already in order: the engine's sort must
// stay O(n log n) on sorted input (reported complexity, up to 100,000 rows).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/BaseDataClass.h"

namespace {

using namespace qs;

class Row : public TQSBaseListObject {
 public:
  Row(TQSBaseDataClass* l, TQSBaseHolder* h) : TQSBaseListObject(l, h) {}
  ~Row() override { DisposeWord(word); }
  const void* MainWordAsPointer() const override { return word; }
  int32_t MainWordFrequency() const override { return freq; }
  void* word = nullptr;
  int32_t freq = 0;
  int32_t texts = 0;
};

// Level 0 frequency descending, level 1 texts ascending, level 2 the word.
class Rows : public TQSBaseDataClass {
 public:
  explicit Rows(TQSBaseHolder* h) : TQSBaseDataClass(h, &MakeEntryOf<Row>, 6, 0, 1) {}
  void Set1Sort(int32_t level, int32_t key) override {
    TQSBaseDataClass::Set1Sort(level, key);
    if (key == 4)
      SetLevelComparison(level, [this](const TQSBaseListObject& e) {
        return IntegerComparison(static_cast<const Row&>(e).freq, base_freq_);
      });
    if (key == 6)
      SetLevelComparison(level, [this](const TQSBaseListObject& e) {
        return IntegerComparison(static_cast<const Row&>(e).texts, base_texts_);
      });
  }
  void SetBase(const TQSBaseListObject& p, int32_t level) override {
    base_freq_ = static_cast<const Row&>(p).freq;
    base_texts_ = static_cast<const Row&>(p).texts;
  }

 private:
  int32_t base_freq_ = 0, base_texts_ = 0;
};

void BM_ThreeLevelSortOfSortedRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TQSBaseHolder holder;
  Rows list(&holder);
  for (int i = 0; i < n; ++i) {
    auto r = std::make_unique<Row>(&list, &holder);
    r->freq = n - i / 4;  // descending, four rows per frequency
    r->texts = i % 4 / 2;  // ascending within a frequency
    std::u16string w = u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i % 2));
    r->word = holder.NewWordFromString(w);
    list.Add(std::move(r));
  }
  list.Set1Sort(0, 4);
  list.SetSortAscending(0, false);
  list.Set1Sort(1, 6);
  list.Set1Sort(2, 0);
  for (auto _ : state) list.DoASort(-1, 0, list.Count() - 1);
  state.SetComplexityN(n);
}

BENCHMARK(BM_ThreeLevelSortOfSortedRows)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
