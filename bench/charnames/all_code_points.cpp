// Naming every code point, U+0000 to U+10FFFF, through the exported function
// of libCodenamer.so (loaded at run time from the build's library folder).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using NameFunction = void (*)(uint32_t, char16_t*);

NameFunction LoadNameFunction() {
  void* library = dlopen("libCodenamer.so", RTLD_NOW);
  if (library == nullptr) {
    // Fall back to the library folder beside this program's bin/ folder.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      std::string path(self, static_cast<size_t>(n));
      path = path.substr(0, path.rfind('/'));
      path = path.substr(0, path.rfind('/')) + "/lib/libCodenamer.so";
      library = dlopen(path.c_str(), RTLD_NOW);
    }
  }
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load libCodenamer.so: %s\n", dlerror());
    std::exit(1);
  }
  return reinterpret_cast<NameFunction>(dlsym(library, "CardinalToUnicodeName"));
}

void NameAllCodePoints(benchmark::State& state) {
  static const NameFunction name_of = LoadNameFunction();
  char16_t buffer[101];
  for (auto _ : state) {
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      name_of(cp, buffer);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * 0x110000);
}

BENCHMARK(NameAllCodePoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
