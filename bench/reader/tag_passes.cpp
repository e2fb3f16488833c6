// The text-marker and unwanted-tag passes of a chunk over the machine's own
// documentation (support/real_text_corpus.h: man pages, HTML and plain
// text, with the full stops and "<" of real mark-up): the automatic end of
// sentence, then "<...>" blanked, on 2 MiB chunks of UTF-16 text, as the
// reader runs them with the default settings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "reader/TagHandler.h"
#include "support/real_text_corpus.h"

namespace {

struct Corpus {
  std::u16string text;
  std::vector<uint16_t> kinds;
  Corpus() {
    bench::RealTexts real(size_t{32} << 20);
    std::string all;
    for (const std::string& t : real.Texts()) all += t + "\n\n";
    text = qs::rt::Utf8ToUtf16(all);
    kinds.assign(text.size() + 2, 0);
    qs::rt::GetCharKindsW(text.data(), text.size(), kinds.data());
  }
};

const Corpus& TheCorpus() {
  static const Corpus c;
  return c;
}

void TagPasses(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  constexpr size_t kChunk = size_t{1} << 20;  // 2 MiB of UTF-16
  // Each chunk is copied in before its passes, as the reader's passes find
  // it: just classified, in the cache as far as it fits.
  std::u16string text(kChunk, u' ');
  std::vector<uint16_t> kinds(kChunk + 2, 0);
  const bool sentence_ends = state.range(0) != 0, unwanted = state.range(1) != 0;
  int64_t ends = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < c.text.size(); at += kChunk) {
      const size_t n = std::min(kChunk, c.text.size() - at);
      state.PauseTiming();
      std::copy(c.text.begin() + static_cast<std::ptrdiff_t>(at), c.text.begin() + static_cast<std::ptrdiff_t>(at + n),
                text.begin());
      std::copy(c.kinds.begin() + static_cast<std::ptrdiff_t>(at), c.kinds.begin() + static_cast<std::ptrdiff_t>(at + n),
                kinds.begin());
      state.ResumeTiming();
      if (sentence_ends) ends += qs::TTextTagHandler::SentenceEnds<char16_t>(text.data(), kinds.data(), n, 100);
      if (unwanted) qs::TTextTagHandler::UnwantedUnits<char16_t>(false, u'<', u'>', text.data(), kinds.data(), n, 100);
    }
  }
  benchmark::DoNotOptimize(ends);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.text.size() * 2));
}
BENCHMARK(TagPasses)->ArgNames({"ends", "unwanted"})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
