// Clusters, phrase frames and relationships from a word-list index of the
// machine's own text (support/real_text_corpus.h, as one text or as many),
// against the peer: a small standalone word-trigram counter over the raw
// text (bench/indexes/trigram_peer.h) in the same run.
//
//   bench_indexes_clusters [megabytes [texts [what]]]
//
// megabytes (default 228) of text, in one text or `texts` texts. The index
// is built (every type kept) and timed, then opened again and timed
// separately: clusters of 3 words (minimum frequency 3, no stop but the end
// of a text, every word a node, phrase frames on) through the holder, as
// the command line runs them; relationships with the standard settings;
// and the peer over the same bytes. Each is given with its wall time, its
// peak resident memory (the index build and the peer run in child
// processes) and a digest of what it made (the cluster list row by row:
// words, frequency, texts, category; the relationships in their list
// order), to compare two builds. `what` limits the run to "clusters",
// "counting" (the clusters counted alone, without a word list),
// "relationships" or "peer". The texts and the index are made only when
// missing: set BENCH_DIR to keep the folder between runs.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "indexes/HolderIndexOperations.h"
#include "indexes/IndexHandler.h"
#include "indexes/RelationshipsList.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "results/StatsList.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"
#include "support/word_list_settings.h"
#include "texts/ChosenTextsList.h"
#include "trigram_peer.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"
#include "wordlists/WordListEntry.h"

namespace {

using namespace qs;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Runs `work` in a child process; its peak memory in MiB (aborts when it fails).
template <class Work>
double InChild(Work work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    const bool ok = work();
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct Digest {
  uint64_t h = 0xCBF29CE484222325ull;
  void Add(const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001B3ull;
  }
  void Add(const std::u16string& s) { Add(s.data(), s.size() * 2 + 2); }
  template <class T>
  void AddValue(T v) {
    Add(&v, sizeof v);
  }
};

// The settings of every part (again after a child process, whose end may
// leave the shared block as it found it).
void ApplySettings() {
  bench::ApplyEnglishWordListSettings();
  settings::TWordlist_index_settings_rec is{};
  GetWordlistIndexSettings(&is);
  is.index_min_freq = 1;
  is.cluster_settings.min_size = 3;
  is.cluster_settings.max_size = 3;
  is.cluster_settings.min_freq = 3;
  is.cluster_settings.min_texts = 1;
  is.cluster_settings.no_phrase_frames = 0;
  is.cluster_settings.max_working_percentage = 100;
  is.cluster_settings.dispersion = 0;
  is.relation_settings.stop_at = 0;
  is.relation_settings.max_working_percentage = 100;
  SetWordlistIndexSettings(&is);
}

void UseSettings() {
  setenv("SETSTORE_SHM_SUFFIX", ("bench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  ApplySettings();
  rt::SetCurrentTool(0);
  InstallIndexHandlerFactory();
}

std::unique_ptr<T_WholeWordlistHolder> NewHolder() {
  return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr,
                                                 nullptr);
}

bool BuildIndex(const std::vector<std::string>& texts, const std::u16string& index_name) {
  auto holder = NewHolder();
  TSharedChosenFilesClass chosen(false, nullptr, 0);
  for (const std::string& t : texts) chosen.ToolAddAFile(rt::Utf8ToUtf16(t));
  int32_t converted = 0;
  return holder->StartAnIndexHandler(index_name, ifom_create) && holder->IndexHandler()->LoadedTheFiles() &&
         holder->MakeWordlist(chosen, 0, lt_wordlist_index, converted) &&
         holder->IndexHandler()->ProcessAfterWordHandling(static_cast<double>(texts.size()), {});
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 228;
  const int n_texts = argc > 2 ? std::atoi(argv[2]) : 1;
  const std::string what = argc > 3 ? argv[3] : "";
  const size_t bytes = megabytes << 20;
  std::string dir;
  if (const char* d = std::getenv("BENCH_DIR")) {
    dir = d;
    std::filesystem::create_directories(dir);
  } else {
    char tmpl[] = "/tmp/index_clustersXXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    dir = tmpl;
  }
  UseSettings();
  const std::string base = dir + "/bench";
  const std::u16string index_name = rt::Utf8ToUtf16(base + ".tokens");

  std::vector<std::string> texts;
  if (n_texts <= 1) {
    texts.push_back(dir + "/one.txt");
  } else {
    for (int k = 1; k <= n_texts; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "/text%04d.txt", k);
      texts.push_back(dir + name);
    }
  }
  struct stat st{};
  if (stat(texts.back().c_str(), &st) != 0) {
    InChild([&] {
      const bench::RealTexts real(bytes + (size_t{1} << 20));
      if (n_texts <= 1) return real.WriteOneText(texts[0], bytes);
      return real.WriteTextFolder(dir, n_texts, bytes).size() == texts.size();
    });
  }
  size_t text_bytes = 0;
  for (const std::string& t : texts)
    if (stat(t.c_str(), &st) == 0) text_bytes += static_cast<size_t>(st.st_size);
  std::printf("text: %.1f MB in %zu text(s) under %s\n", static_cast<double>(text_bytes) / 1e6, texts.size(),
              dir.c_str());

  if (stat((base + ".types").c_str(), &st) != 0) {
    const auto t0 = Clock::now();
    const double peak = InChild([&] { return BuildIndex(texts, index_name); });
    std::printf("index build: %.2f s, peak %.0f MiB\n", Seconds(t0, Clock::now()), peak);
  }

  ApplySettings();
  if (what.empty() || what == "clusters") {
    {
      auto holder = NewHolder();
      if (!holder->OpenAnIndexAndLoadWords(rt::Utf8ToUtf16(base)).first) return 1;
      const auto t0 = Clock::now();
      const bool ok = ComputeClusters(*holder);
      const auto t1 = Clock::now();
      if (!ok) return 1;
      const TQSWordList& list = holder->WordList();
      Digest d;
      int32_t frames = 0;
      for (int32_t i = 0; i < list.Count(); ++i) {
        const auto* e = static_cast<const TWordlistEntry*>(list.Get(i));
        d.Add(e->MainWordOnly());
        d.AddValue(e->data.freq);
        d.AddValue(e->data.n_texts);
        d.Add(e->GetCategory());
        if (e->GetCategory().empty()) ++frames;
      }
      std::printf("ours, clusters of 3 as a word list with phrase frames: %.2f s, peak %.0f MiB, %d rows (%d frames), "
                  "digest %016llx\n",
                  Seconds(t0, t1), PeakMiB(), list.Count(), frames, static_cast<unsigned long long>(d.h));
    }
  }

  if (what.empty() || what == "counting") {
    // The counting alone: the clusters reported to a callback that only
    // digests them (no word list, no phrase frames).
    auto holder = NewHolder();
    if (!holder->OpenAnIndexAndLoadWords(rt::Utf8ToUtf16(base)).first) return 1;
    auto* x = dynamic_cast<TIndexHandler*>(holder->IndexHandler());
    x->ResetTheSettingsFromTextbuf();
    Digest d;
    int64_t n = 0;
    x->OnClusterAddToWordlist = [&](TIndexHandler&, const TClusterAddInfo& c) {
      ++n;
      d.AddValue(c.word_info->freq);
      d.AddValue(c.word_info->neighbour_n_files);
      d.Add(c.word_info->neighbours.data(), c.word_info->neighbours.size() * 4);
    };
    const auto t0 = Clock::now();
    const bool ok = x->ComputeClusters();
    const auto t1 = Clock::now();
    if (!ok) return 1;
    std::printf("ours, counting the clusters of 3 alone: %.2f s, %lld clusters, digest %016llx\n", Seconds(t0, t1),
                static_cast<long long>(n), static_cast<unsigned long long>(d.h));
  }

  if (what.empty() || what == "relationships") {
    auto holder = NewHolder();
    if (!holder->OpenAnIndexAndLoadWords(rt::Utf8ToUtf16(base)).first) return 1;
    auto* x = dynamic_cast<TIndexHandler*>(holder->IndexHandler());
    x->ResetTheSettingsFromTextbuf();
    // The standard relationship settings, with no stop but the end of a text.
    settings::TRelation_settings32& rs = x->IndexSettings.relation_settings;
    rs.stop_at = 0;
    rs.max_working_percentage = 100;
    rs.span = 5;
    rs.min_texts = 1;
    rs.min_joint_freq = 5;
    rs.min_word2_freq = 5;
    for (float& v : rs.min_statistic) v = -999.0f;
    rs.min_statistic[1] = 3.0f;
    rs.min_statistic[2] = 3.0f;
    rs.min_statistic[4] = 3.0f;
    rs.min_statistic[3] = 1.0f;
    rs.min_statistic[5] = 2.0f;
    int64_t collocates = 0;
    const auto t0 = Clock::now();
    const bool ok = x->ComputeMIAssociation([&](TIndexHandler& h, uint32_t b, int32_t f,
                                                const TIndexCollocatesPairedRec& r) {
      ++collocates;
      h.MIIndexCollocateInfoAddToMIList(h, b, f, r);
    });
    const auto t1 = Clock::now();
    if (!ok) return 1;
    TRelationshipsList& list = x->RelationshipsList();
    Digest d;
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TRelationshipEntry* e = list.Row(i);
      d.Add(e->Word(1));
      d.Add(e->Word(2));
      d.AddValue(e->data.joint);
      d.AddValue(e->data.gap);
      d.AddValue(e->data.n_texts);
      d.AddValue(e->data.freq1);
      d.AddValue(e->data.freq2);
    }
    std::printf("ours, relationships (span 5): %.2f s, %lld collocates reaching the joint frequency, %d pairs, digest %016llx\n",
                Seconds(t0, t1), static_cast<long long>(collocates), list.Count(),
                static_cast<unsigned long long>(d.h));
  }

  if (what.empty() || what == "peer") {
    double seconds = 0;
    size_t reaching = 0, distinct = 0;
    const std::string result = dir + "/peer.result";
    const double peak = InChild([&] {
      const auto t0 = Clock::now();
      const bench::TrigramCounts counts = bench::CountTrigrams(texts, 3);
      const double s = Seconds(t0, Clock::now());
      FILE* f = std::fopen(result.c_str(), "w");
      return f != nullptr && std::fprintf(f, "%f %zu %zu", s, counts.reaching, counts.distinct) > 0 &&
             std::fclose(f) == 0;
    });
    FILE* f = std::fopen(result.c_str(), "r");
    if (f == nullptr || std::fscanf(f, "%lf %zu %zu", &seconds, &reaching, &distinct) != 3) return 1;
    std::fclose(f);
    std::remove(result.c_str());
    std::printf("peer, word trigrams over the raw text: %.2f s, peak %.0f MiB, %zu trigrams, %zu of frequency 3 or more\n",
                seconds, peak, distinct, reaching);
  }
  if (std::getenv("BENCH_DIR") == nullptr) std::filesystem::remove_all(dir);
  return 0;
}
