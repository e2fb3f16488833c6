// Reading a keep-tag file of 60,000 lines of "<a>" (about 240 KB): parsing
// the lines and pairing the partners, as a computation's set-up does.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/encodings.h"
#include "reader/TagSwapLists.h"

namespace {

void KeepTagFile(benchmark::State& state) {
  char tmpl[] = "/tmp/qs_bench_tags_XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string path = dir + "/keep.tag";
  {
    std::ofstream f(path, std::ios::binary);
    for (int64_t i = 0; i < state.range(0); ++i) f << "<a>\r\n";
  }
  for (auto _ : state) {
    qs::TTagsToKeepList list(0x0409, 1252);
    list.SetColourStyle({0, 0xFFFFFF, 0xFFFFFF});
    benchmark::DoNotOptimize(list.ReadFromUserSpecifiedFile(qs::rt::Utf8ToUtf16(path)));
    if (list.Count() != static_cast<size_t>(state.range(0))) state.SkipWithError("lines lost");
  }
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}
BENCHMARK(KeepTagFile)->Arg(60000)->Arg(600000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
