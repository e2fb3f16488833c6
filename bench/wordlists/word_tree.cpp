// Cutting and counting a 100 MB English UTF-8 corpus: the word-list reader
// reads the text (decoding, classifying, pre-processing), upper-cases each
// chunk and the word tree cuts and counts it; the walk then makes the rows.
// The corpus is generated (Zipf-distributed words of an English-like
// vocabulary with a long tail, sentences, paragraphs, a few accented words).
// Two forms of the same tokens: prose, and sorted (one token a line, in
// alphabetical order, as a dictionary-like file). A third text of 100 MB is
// the machine's own documentation (support/real_text_corpus.h), counted
// with numbers included and with numbers replaced by "#" (the default).
// Reported: bytes per second of the whole read, the tree's own rate (chunk
// step only), types, tokens and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "results/Textoriumholder.h"
#include "support/real_text_corpus.h"
#include "support/word_list_settings.h"
#include "platform/encodings.h"
#include "setstore7.h"
#include "wordlists/WordList.h"
#include "wordlists/WordlistBufferProcessor.h"
#include "wordlists/WordlistTree.h"
#include "support/english_vocabulary.h"

namespace {

using namespace qs;

constexpr size_t kCorpusBytes = size_t{100} << 20;
constexpr int kVocabulary = 250000;

using bench::WordOfRank;

// Owns the temporary directory and its files. The one instance is a function-local static, so the
// destructor runs at normal process exit, and the files go first because rmdir only removes an
// empty directory.
struct Corpus {
  std::string dir;
  std::string prose_path;
  std::string sorted_path;
  std::string real_path;
  // Words written to the prose file. The sorted file repeats exactly these, so CountCorpus can
  // check both results against this one number.
  int64_t tokens = 0;
  ~Corpus() {
    if (dir.empty()) return;
    std::remove(prose_path.c_str());
    std::remove(sorted_path.c_str());
    if (!real_path.empty()) std::remove(real_path.c_str());
    rmdir(dir.c_str());
  }
};

// Writes both corpus files once.
const Corpus& TheCorpus() {
  static Corpus c;
  // The path doubles as the "already built" flag: it is empty only until the first call fills it
  // in.
  if (!c.prose_path.empty()) return c;
  // A writable array, because mkdtemp replaces the X's in place.
  char dir[] = "/tmp/wordtree_benchXXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  c.dir = dir;
  c.prose_path = std::string(dir) + "/prose.txt";
  c.sorted_path = std::string(dir) + "/sorted.txt";

  std::vector<std::string> vocab(kVocabulary);
  for (int i = 0; i < kVocabulary; ++i) vocab[static_cast<size_t>(i)] = WordOfRank(i);
  std::vector<double> cdf(kVocabulary);
  double sum = 0;
  // Running sum of the weights 1/(rank+1)^1.05: rank 0 adds 1, rank 1 about 0.48. Dividing by the
  // total afterwards turns the sums into cumulative shares that end at 1.
  for (int i = 0; i < kVocabulary; ++i) cdf[static_cast<size_t>(i)] = sum += 1.0 / std::pow(i + 1.0, 1.05);
  for (double& v : cdf) v /= sum;

  // The fixed seed makes repeated runs of the same build draw the same words.
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<int64_t> counts(kVocabulary, 0);
  FILE* f = std::fopen(c.prose_path.c_str(), "wb");
  std::string buf;
  size_t written = 0;
  int in_sentence = 0, sentence_len = 10, sentences = 0;
  // Unflushed bytes count too, so the text passes the target by no more than its last word and
  // separators.
  while (written + buf.size() < kCorpusBytes) {
    // Picks the first rank whose cumulative share reaches the draw: with shares 0.5, 0.8 and 1.0,
    // a draw of 0.6 gives index 1. Frequent words cover wider stretches and so come up more often.
    const auto rank = static_cast<size_t>(std::lower_bound(cdf.begin(), cdf.end(), u(rng)) - cdf.begin());
    const size_t r = std::min(rank, static_cast<size_t>(kVocabulary - 1));
    ++counts[r];
    ++c.tokens;
    std::string w = vocab[r];
    // Only an ASCII first letter is capitalised; subtracting 32 from the lead byte of an accented
    // letter would break its UTF-8 sequence. The count stays with the vocabulary form.
    if (in_sentence == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
    buf += w;
    if (++in_sentence == sentence_len) {
      buf += ". ";
      in_sentence = 0;
      // Later sentences have 5 to 24 words; the first has 10.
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
  written += std::fwrite(buf.data(), 1, buf.size(), f);
  std::fclose(f);

  // The same tokens, sorted, one a line.
  std::vector<size_t> order(kVocabulary);
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // std::string compares bytes as unsigned values, so words starting with an accented letter
  // follow those starting with z.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return vocab[a] < vocab[b]; });
  f = std::fopen(c.sorted_path.c_str(), "wb");
  buf.clear();
  for (size_t r : order) {
    for (int64_t k = 0; k < counts[r]; ++k) {
      buf += vocab[r];
      buf += '\n';
    }
    if (buf.size() > (1 << 20)) {
      std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  return c;
}

// The real text, written beside the generated corpus once.
const std::string& RealTextPath() {
  static std::string path;
  // A failed write leaves the path empty, so the next call tries again and the caller sees an
  // empty path as failure.
  if (!path.empty()) return path;
  // The object behind the const reference is itself not const, so storing real_path in it is
  // allowed; ~Corpus needs that path to delete the file.
  Corpus& c = const_cast<Corpus&>(TheCorpus());
  const std::string p = c.dir + "/real.txt";
  const bench::RealTexts texts(kCorpusBytes);  // released once written
  if (!texts.WriteOneText(p, kCorpusBytes)) return path;
  std::fprintf(stderr, "real text: %zu texts, %.1f MB on this machine, %.1f %% of tokens hold a digit\n",
               texts.Texts().size(), static_cast<double>(texts.Bytes()) / (1 << 20), 100 * texts.DigitTokenShare());
  c.real_path = path = p;
  return path;
}

void UseSettings() {
  static bool done = false;
  if (done) return;
  done = true;
  // The suffix is set before sharing is set up and carries the process id, so benchmark processes
  // running side by side use different values.
  setenv("SETSTORE_SHM_SUFFIX", ("bench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  bench::ApplyEnglishWordListSettings();
}

// The word-list reader, timing its chunk step (the tree's share).
class TimedReader : public TWordlistBufferProcessor {
 public:
  using TWordlistBufferProcessor::TWordlistBufferProcessor;
  bool ProcessAChunkOfFile(int32_t filenum, int32_t chunknum, int32_t chunksToDo) override {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = TWordlistBufferProcessor::ProcessAChunkOfFile(filenum, chunknum, chunksToDo);
    tree_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok;
  }
  // Summed over the chunks of one reader; CountCorpus makes a new reader in each iteration and
  // adds the sums up.
  double tree_seconds = 0;
};

enum class Text { prose, sorted, real };

void CountCorpus(benchmark::State& state, Text which, bool numbers_included = true) {
  // Building the texts and settings happens before the timed loop. The generated corpus is needed
  // even for the real text, which is written into its directory.
  const Corpus& corpus = TheCorpus();
  UseSettings();
  const std::string& path =
      which == Text::real ? RealTextPath() : which == Text::sorted ? corpus.sorted_path : corpus.prose_path;
  if (path.empty()) {
    state.SkipWithError("no real text could be written");
    return;
  }
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  ts.numbers_included = numbers_included ? 1 : 0;
  int64_t bytes = 0, tokens = 0, types = 0, rows = 0;
  double tree_seconds = 0;
  for (auto _ : state) {
    // Everything is built anew in each iteration so that counts start from nothing; this setup and
    // the teardown are part of the measured time. The host points at the locals declared before
    // the tree, which therefore outlive it.
    TTextoriumholder holder(nullptr, nullptr, nullptr, ts, false, false, nullptr, nullptr);
    TQSWordList list(&holder, &MakeEntryOf<TWordlistEntry>, 0, 0);
    int32_t running = 0;
    settings::TWordlist_settings_rec wl{};
    GetWordlistSettings(&wl);
    TWordlistTreeHost host;
    host.holder = &holder;
    host.running_words = &running;
    host.wordlist_settings = &wl;
    host.word_list = &list;
    TWordlistTree tree(host, TOne_text_stats_rec{}, {});
    tree.StartText(1);
    TChosenFileDetailsFullRec d;
    // Splits at the last slash: a path ending in "/prose.txt" gives the folder without its
    // trailing slash and the name "prose.txt".
    d.folder = rt::Utf8ToUtf16(path.substr(0, path.rfind('/')));
    d.short_name = rt::Utf8ToUtf16(path.substr(path.rfind('/') + 1));
    TimedReader reader(&holder, true, false, 0, d, &tree, nullptr,
                       [&tree](bool u) { tree.ChangeUnicodeSettingTo(u); }, 0);
    if (!reader.SetupTheBuffer() || !reader.ReadAndProcess(1)) {
      state.SkipWithError("the corpus could not be read");
      return;
    }
    // Runs after the whole text has been read and before the rows are counted. Its time is in the
    // iteration but not in tree_seconds.
    tree.WalkIntoRows();
    bytes += reader.FileHandledInfo.FileSize;
    tokens = running;
    types = tree.TypeCount();
    rows = list.Count();
    tree_seconds += reader.tree_seconds;
  }
  state.SetBytesProcessed(bytes);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["types"] = static_cast<double>(types);
  state.counters["rows"] = static_cast<double>(rows);
  // Bytes and seconds are both totals over the iterations, so their quotient is the average rate;
  // 300 MB in 2 seconds gives 150.
  state.counters["tree_MB/s"] = tree_seconds > 0 ? bytes / tree_seconds / (1 << 20) : 0;
  // Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process, so
  // building the corpus and earlier benchmarks count too.
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
  // The real text has no token count known beforehand, so only the generated texts are checked.
  if (which != Text::real && tokens != corpus.tokens) state.SkipWithError("token count differs from the corpus");
}

void BM_WordTreeProse(benchmark::State& state) { CountCorpus(state, Text::prose); }
void BM_WordTreeSorted(benchmark::State& state) { CountCorpus(state, Text::sorted); }
void BM_WordTreeRealText(benchmark::State& state) { CountCorpus(state, Text::real); }
void BM_WordTreeRealTextNumbersAsHash(benchmark::State& state) { CountCorpus(state, Text::real, false); }
BENCHMARK(BM_WordTreeProse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordTreeSorted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordTreeRealText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordTreeRealTextNumbersAsHash)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
