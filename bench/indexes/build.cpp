// Building a word-list index end to end from a 100 MB English UTF-8 corpus
// (generated as the word-list benchmarks make it: Zipf-distributed words of
// an English-like vocabulary, sentences, paragraphs, a few accented words):
// the word-list holder reads the text, the word tree cuts it and hands every
// running word to the index, which is then saved. The argument is how many
// times the corpus is given (1 or 3): memory follows the types, not the
// tokens, so the peak should hardly change. Run each argument in its own
// process (--benchmark_filter) to compare peaks. Reported: bytes per second,
// tokens, types, the peak resident memory and the time to walk the chain of
// the most frequent word in the reopened index, and a digest of the index
// files on the error stream (to compare builds). Argument 0 builds the index
// of about 100 MB of the machine's own documentation instead
// (support/real_text_corpus.h), as one text. The texts are written by a
// child process, so that the peaks are the build's alone.
//
// BM_IndexBuildOnThreads builds the index of that documentation with 1 and
// with 4 threads (CORPUS_THREADS), and BM_BareHashCount counts the same
// text with 1 and 4 threads the bare way (every run of ASCII letters and
// digits, upper-cased, in a standard hash map; with 4 threads each thread
// counts a quarter of the file into a map of its own, and the maps are
// merged): wall times, to set the build against its peer in one run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "indexes/IndexHandler.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "support/english_vocabulary.h"
#include "support/file_digest.h"
#include "support/real_text_corpus.h"
#include "support/word_list_settings.h"

namespace {

using namespace qs;

constexpr size_t kCorpusBytes = size_t{100} << 20;
constexpr int kVocabulary = 250000;

using bench::WordOfRank;

const char* const kIndexExtensions[] = {".tokens", ".types", ".stats", ".markup"};

struct Corpus {
  std::string dir;
  std::string prose_path;
  std::string real_path;  // empty until the real texts are asked for
  int64_t tokens = 0;
  ~Corpus() {
    if (dir.empty()) return;
    for (const std::string& p : {prose_path, dir + "/prose2.txt", dir + "/prose3.txt", real_path})
      if (!p.empty()) std::remove(p.c_str());
    for (const char* ext : kIndexExtensions) std::remove((dir + "/bench" + ext).c_str());
    rmdir(dir.c_str());
  }
};

// Runs `write` in a child process (its memory never counts in this
// process's peak); aborts when it fails.
template <class Write>
void InChild(Write write) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) _exit(write() ? 0 : 1);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

int64_t WriteProse(const std::string& path);

// Writes the corpus once, and two hard links to it (the same text under
// three names).
Corpus& TheCorpus() {
  static Corpus c;
  if (!c.prose_path.empty()) return c;
  char dir[] = "/tmp/index_benchXXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  c.dir = dir;
  c.prose_path = std::string(dir) + "/prose.txt";
  // The child's token count comes back in a small file.
  const std::string count_path = c.dir + "/tokens.count";
  InChild([&] {
    const int64_t tokens = WriteProse(c.prose_path);
    FILE* f = std::fopen(count_path.c_str(), "w");
    return f != nullptr && std::fprintf(f, "%lld", static_cast<long long>(tokens)) > 0 && std::fclose(f) == 0;
  });
  FILE* f = std::fopen(count_path.c_str(), "r");
  long long tokens = 0;
  if (f == nullptr || std::fscanf(f, "%lld", &tokens) != 1) std::abort();
  std::fclose(f);
  std::remove(count_path.c_str());
  c.tokens = tokens;
  for (int k = 2; k <= 3; ++k) {
    const std::string link_name = c.dir + "/prose" + std::to_string(k) + ".txt";
    if (link(c.prose_path.c_str(), link_name.c_str()) != 0) std::abort();
  }
  return c;
}

// About 100 MB of the machine's documentation as one text.
const std::string& RealTextPath() {
  Corpus& c = TheCorpus();
  if (c.real_path.empty()) {
    const std::string path = c.dir + "/real.txt";
    InChild([&] { return bench::RealTexts(kCorpusBytes + (size_t{1} << 20)).WriteOneText(path, kCorpusBytes); });
    c.real_path = path;
  }
  return c.real_path;
}

// Zipf-distributed words of the vocabulary in sentences and paragraphs;
// returns the running words written.
int64_t WriteProse(const std::string& path) {
  int64_t tokens = 0;

  std::vector<std::string> vocab(kVocabulary);
  for (int i = 0; i < kVocabulary; ++i) vocab[static_cast<size_t>(i)] = WordOfRank(i);
  std::vector<double> cdf(kVocabulary);
  double sum = 0;
  for (int i = 0; i < kVocabulary; ++i) cdf[static_cast<size_t>(i)] = sum += 1.0 / std::pow(i + 1.0, 1.05);
  for (double& v : cdf) v /= sum;

  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(0, 1);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return -1;
  std::string buf;
  size_t written = 0;
  int in_sentence = 0, sentence_len = 10, sentences = 0;
  while (written + buf.size() < kCorpusBytes) {
    const auto rank = static_cast<size_t>(std::lower_bound(cdf.begin(), cdf.end(), u(rng)) - cdf.begin());
    const size_t r = std::min(rank, static_cast<size_t>(kVocabulary - 1));
    ++tokens;
    std::string w = vocab[r];
    if (in_sentence == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
    buf += w;
    if (++in_sentence == sentence_len) {
      buf += ". ";
      in_sentence = 0;
      sentence_len = 5 + static_cast<int>(rng() % 20);
      if (++sentences % 6 == 0) buf += "\n\n";
    } else {
      buf += (rng() % 12 == 0) ? ", " : " ";
    }
    if (buf.size() > (1 << 20)) {
      written += std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), f);
  return std::fclose(f) == 0 ? tokens : -1;
}

void UseSettings() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("SETSTORE_SHM_SUFFIX", ("bench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  bench::ApplyEnglishWordListSettings();
}

// The settings of every build here: every type goes into the index.
void PrepareIndexBuild() {
  UseSettings();
  bench::ApplyEveryTypeIndexSettings();
}

void BM_IndexBuild(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  PrepareIndexBuild();
  const bool real = state.range(0) == 0;
  const int copies = real ? 1 : static_cast<int>(state.range(0));
  const std::string& first_text = real ? RealTextPath() : corpus.prose_path;
  rusage before{}, after_read{}, after_save{};
  getrusage(RUSAGE_SELF, &before);
  const std::u16string index_name = rt::Utf8ToUtf16(corpus.dir + "/bench.tokens");
  int64_t bytes = 0, tokens = 0, types = 0;
  double walk_ms = 0, save_ms = 0, read_ms = 0;
  for (auto _ : state) {
    for (const char* ext : kIndexExtensions)
      std::remove((corpus.dir + "/bench" + ext).c_str());
    T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
    TSharedChosenFilesClass texts(false, nullptr, 0);
    for (int k = 1; k <= copies; ++k) {
      const std::string name = k == 1 ? first_text : corpus.dir + "/prose" + std::to_string(k) + ".txt";
      texts.ToolAddAFile(rt::Utf8ToUtf16(name));
    }
    int32_t converted = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const bool made = holder.StartAnIndexHandler(index_name, ifom_create) && holder.IndexHandler()->LoadedTheFiles() &&
                      holder.MakeWordlist(texts, 0, lt_wordlist_index, converted);
    const auto t1 = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after_read);
    if (!made || !holder.IndexHandler()->ProcessAfterWordHandling(copies, {})) {
      state.SkipWithError("the index could not be built");
      return;
    }
    save_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
    read_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    auto* index = dynamic_cast<TIndexHandler*>(holder.IndexHandler());
    struct stat st{};
    if (stat(first_text.c_str(), &st) != 0) std::abort();
    bytes += static_cast<int64_t>(copies) * static_cast<int64_t>(st.st_size);
    tokens = index->TotalTokensInIndex;
    types = index->Types();
    state.PauseTiming();
    const TIndexTypeRec* top = nullptr;
    for (const TIndexTypeRec* r : index->TypeIndexTree.Records())
      if (top == nullptr || r->freq > top->freq) top = r;
    if (top != nullptr) {
      getrusage(RUSAGE_SELF, &after_save);
      const auto t0 = std::chrono::steady_clock::now();
      size_t places = 0;
      index->ForEachPlaceOf(*top, [&](int64_t, const TTokensFileRec&) { ++places; });
      walk_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (places != static_cast<size_t>(top->freq)) state.SkipWithError("the chain is not the word's frequency");
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  std::fprintf(stderr, "index files (argument %lld): .tokens %016llx .types %016llx\n",
               static_cast<long long>(state.range(0)),
               static_cast<unsigned long long>(bench::FileDigest(corpus.dir + "/bench.tokens")),
               static_cast<unsigned long long>(bench::FileDigest(corpus.dir + "/bench.types")));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["types"] = static_cast<double>(types);
  state.counters["peak_MB"] = static_cast<double>(after_save.ru_maxrss) / 1024.0;
  state.counters["peak_with_walk_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
  state.counters["peak_after_read_MB"] = static_cast<double>(after_read.ru_maxrss) / 1024.0;
  state.counters["peak_before_MB"] = static_cast<double>(before.ru_maxrss) / 1024.0;
  state.counters["top_chain_ms"] = walk_ms;
  state.counters["read_ms"] = read_ms;
  state.counters["save_ms"] = save_ms;
  if (!real && tokens != corpus.tokens * copies)
    state.SkipWithError(("token count " + std::to_string(tokens) + " differs from the corpus's " +
                         std::to_string(corpus.tokens * copies)).c_str());
}
// CPU time is the whole process's (every thread of the build counts).
BENCHMARK(BM_IndexBuild)->Arg(1)->Arg(3)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The index of the documentation text with state.range(0) threads, read and
// saved (wall time).
void BM_IndexBuildOnThreads(benchmark::State& state) {
  const std::string& text = RealTextPath();
  const Corpus& corpus = TheCorpus();
  PrepareIndexBuild();
  setenv("CORPUS_THREADS", std::to_string(state.range(0)).c_str(), 1);
  const std::u16string index_name = rt::Utf8ToUtf16(corpus.dir + "/bench.tokens");
  struct stat st{};
  if (stat(text.c_str(), &st) != 0) std::abort();
  for (auto _ : state) {
    for (const char* ext : kIndexExtensions) std::remove((corpus.dir + "/bench" + ext).c_str());
    T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
    TSharedChosenFilesClass texts(false, nullptr, 0);
    texts.ToolAddAFile(rt::Utf8ToUtf16(text));
    int32_t converted = 0;
    if (!holder.StartAnIndexHandler(index_name, ifom_create) || !holder.IndexHandler()->LoadedTheFiles() ||
        !holder.MakeWordlist(texts, 0, lt_wordlist_index, converted) ||
        !holder.IndexHandler()->ProcessAfterWordHandling(1, {})) {
      state.SkipWithError("the index could not be built");
      break;
    }
  }
  unsetenv("CORPUS_THREADS");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(st.st_size));
  std::fprintf(stderr, "index files (%lld threads): .tokens %016llx .types %016llx\n",
               static_cast<long long>(state.range(0)),
               static_cast<unsigned long long>(bench::FileDigest(corpus.dir + "/bench.tokens")),
               static_cast<unsigned long long>(bench::FileDigest(corpus.dir + "/bench.types")));
}
BENCHMARK(BM_IndexBuildOnThreads)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

using BareCounts = std::unordered_map<std::string, int64_t>;

bool InWord(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The bare count of bytes [from, to) of the file: a word belongs to the part
// it starts in.
void BareCountPart(int fd, int64_t from, int64_t to, int64_t size, BareCounts& counts) {
  std::vector<char> buf(size_t{1} << 20);
  std::string word;
  // A part that starts inside a word leaves it to the part before.
  char before = 0;
  if (from > 0 && pread(fd, &before, 1, from - 1) != 1) std::abort();
  bool skipping = from > 0 && InWord(before);
  for (int64_t at = from; at < size;) {
    const ssize_t n = pread(fd, buf.data(), buf.size(), at);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i, ++at) {
      const char c = buf[static_cast<size_t>(i)];
      if (InWord(c)) {
        if (skipping) continue;
        if (word.empty() && at >= to) return;  // the next part's word
        word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      } else {
        skipping = false;
        if (!word.empty()) ++counts[word];
        word.clear();
        if (at >= to) return;
      }
    }
  }
  if (!word.empty()) ++counts[word];
}

void BM_BareHashCount(benchmark::State& state) {
  const std::string& text = RealTextPath();
  const auto threads = static_cast<int>(state.range(0));
  const int fd = open(text.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) std::abort();
  size_t types = 0;
  int64_t tokens = 0;
  for (auto _ : state) {
    std::vector<BareCounts> parts(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    for (int k = 0; k < threads; ++k) {
      const int64_t from = st.st_size * k / threads, to = st.st_size * (k + 1) / threads;
      running.emplace_back([&, k, from, to] { BareCountPart(fd, from, to, st.st_size, parts[static_cast<size_t>(k)]); });
    }
    for (std::thread& t : running) t.join();
    for (size_t k = 1; k < parts.size(); ++k)
      for (const auto& [w, n] : parts[k]) parts[0][w] += n;
    types = parts[0].size();
    tokens = 0;
    for (const auto& [w, n] : parts[0]) tokens += n;
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(st.st_size));
  state.counters["types"] = static_cast<double>(types);
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_BareHashCount)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
