// Chunk-mode search over about 100 MB of classified English made from the
// plain-text files under /usr/share/doc (repeated up to the size), read in
// chunks of 1 Mi characters as the reader hands them over: one common word,
// and 50 items searched by one pass per chunk and replayed one by one.
// Throughput is in source bytes (characters: the text is nearly all ASCII).
// BM_PrepareOnly is the part every search pays: word starts and unit ends.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/char_kinds.h"
#include "platform/encodings.h"
#include "search/SearchEngine.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kTarget = 100u * 1000 * 1000;
constexpr size_t kChunk = 1u << 20;

struct Corpus {
  std::u16string text;
  std::vector<uint16_t> kinds;
};

const Corpus& TheCorpus() {
  static Corpus c = [] {
    Corpus out;
    std::string bytes;
    std::error_code ec;
    for (const char* root : {"/usr/share/doc", "/usr/share/common-licenses"}) {
      for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
           it != fs::recursive_directory_iterator() && bytes.size() < kTarget; it.increment(ec)) {
        if (ec || !it->is_regular_file(ec)) continue;
        const std::string ext = it->path().extension().string();
        if (ext == ".gz" || ext == ".html" || ext == ".png" || ext == ".pdf" || ext == ".xz") continue;
        std::ifstream f(it->path(), std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!qs::rt::IsValidUtf8(s) || s.find('\0') != std::string::npos) continue;
        bytes += s;
        bytes += '\n';
      }
    }
    if (bytes.empty()) bytes = "The reader reads the text. ";
    std::u16string once = qs::rt::Utf8ToUtf16(bytes);
    while (out.text.size() < kTarget) out.text += once.substr(0, kTarget - out.text.size());
    out.kinds.assign(out.text.size() + 1, 0);
    qs::rt::GetCharKindsW(out.text.data(), out.text.size(), out.kinds.data());
    // Sentence ends where a full stop meets a blank, as automatic marking gives them.
    for (size_t i = 0; i + 1 < out.text.size(); ++i)
      if (out.text[i] == u'.' && (out.kinds[i + 1] & 0x68)) out.kinds[i] = 0x880F;
    return out;
  }();
  return c;
}

bool CountHit(void* n, void*, const qs::TSearchFound_Rec&) {
  ++*static_cast<int64_t*>(n);
  return true;
}

void Run(benchmark::State& state, const std::u16string& typed) {
  const Corpus& c = TheCorpus();
  qs::TSearchWordItems list(0x0409);
  list.AddedSearchWords(typed);
  qs::TSearchAndDoEngine engine(true, true, 0x0409);
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t at = 0; at < c.text.size(); at += kChunk) {
      const size_t n = std::min(kChunk, c.text.size() - at);
      engine.PrepareForVedivarancing(u"corpus", c.text.data() + at, c.kinds.data() + at, c.kinds.data() + at + n,
                                     static_cast<int64_t>(c.text.size() * 2), static_cast<int64_t>(n),
                                     static_cast<int64_t>(at * 2), false, {&CountHit, &hits}, {});
      for (int32_t i = 0; i < list.Count(); ++i) engine.SearchAndDo(list.GetPtr(i), i);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["items"] = list.Count();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.text.size()));
}

void BM_OneCommonWord(benchmark::State& state) { Run(state, u"the"); }

void BM_FiftyItems(benchmark::State& state) {
  Run(state,
      u"the/of/and/to/in/is/that/for/it/with/as/be/on/not/this/by/are/or/from/at/"
      u"file/files/license/software/copyright/program/free/use/work/version/"
      u"the software/this program/free software/source code/GNU General Public License/"
      u"distribut*/licen?e/*tion/modif*/=Debian/#/copy*/permission/warranty/without/under/"
      u"\"(\"c\")\"/any */* license/may/must");
}

}  // namespace

BENCHMARK(BM_OneCommonWord)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FiftyItems)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
namespace {
void BM_PrepareOnly(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  qs::TSearchAndDoEngine engine(true, true, 0x0409);
  for (auto _ : state) {
    for (size_t at = 0; at < c.text.size(); at += kChunk) {
      const size_t n = std::min(kChunk, c.text.size() - at);
      engine.PrepareForVedivarancing(u"corpus", c.text.data() + at, c.kinds.data() + at, c.kinds.data() + at + n,
                                     1, static_cast<int64_t>(n), 1, false, {}, {});
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.text.size()));
}
}  // namespace
BENCHMARK(BM_PrepareOnly)->Unit(benchmark::kMillisecond);
