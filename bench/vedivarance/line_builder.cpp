// Building vedivarance lines: for every occurrence of "the" (a whole word)
// in about 8 MB of classified English made from the licence texts, the
// documentation and the manual pages of the machine, the 1,000-character line is cut,
// compacted and its words located at positions 40..60, as the search does
// for each accepted hit. Items are lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "support/real_text_corpus.h"
#include "vedivarance/LineText.h"

namespace {

constexpr size_t kTarget = 8u * 1000 * 1000;

struct Corpus {
  std::u16string text;
  std::vector<uint16_t> kinds;
  std::vector<int64_t> hits;
};

const Corpus& TheCorpus() {
  static Corpus c = [] {
    Corpus out;
    std::string bytes;
    const bench::RealTexts texts(kTarget);
    for (const std::string& t : texts.Texts()) {
      if (!qs::rt::IsValidUtf8(t)) continue;
      bytes += t;
      bytes += '\n';
      if (bytes.size() >= kTarget) break;
    }
    if (bytes.empty()) bytes = "the cat sat on the mat\n";
    while (bytes.size() < kTarget) bytes += bytes.substr(0, kTarget - bytes.size());
    out.text.assign(bytes.begin(), bytes.end());  // nearly all ASCII; others as Latin-1
    out.kinds.assign(out.text.size() + 2, 0);
    qs::rt::GetCharKindsW(out.text.data(), out.text.size(), out.kinds.data());
    out.text.append(2, u'\0');
    for (size_t p = out.text.find(u"the"); p != std::u16string::npos; p = out.text.find(u"the", p + 1)) {
      if (p > 0 && qs::IsWordKind(out.kinds[p - 1])) continue;
      if (qs::IsWordKind(out.kinds[p + 3])) continue;
      out.hits.push_back(static_cast<int64_t>(p));
    }
    return out;
  }();
  return c;
}

void BM_BuildLines(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  std::vector<uint16_t> kinds;
  std::vector<qs::TSortInfoRec> positions(qs::kSpanPositions);
  qs::TLineScanState st;
  qs::TContextLineParams p;
  p.text = c.text.data();
  p.kinds = c.kinds.data();
  p.kinds_count = static_cast<int64_t>(c.kinds.size());
  p.hit_length = 3;
  p.characters_to_save = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int64_t hit : c.hits) {
      p.hit_index = hit;
      qs::TContextLine line;
      qs::BuildContextLine(p, kinds, line);
      qs::ComputeSortPositions(kinds.data(), line.midpoint, line.blanks, line.length, 3, 40, 60, false,
                               positions.data(), st);
      benchmark::DoNotOptimize(positions.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.hits.size()));
  state.counters["lines"] = static_cast<double>(c.hits.size());
}
BENCHMARK(BM_BuildLines)->Arg(1000)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
