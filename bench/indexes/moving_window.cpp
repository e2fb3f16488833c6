// The moving window of the index of a large real text: about state.range(0)
// MiB of the machine's own documentation (support/real_text_corpus.h) as one
// text, indexed once, then the moving window computed and saved as a user
// gets it (1,000-word windows, 10 runs, the 100 most frequent words left out,
// words of a window seen at least twice). The window runs in a child process,
// so its peak resident memory is its own (from wait4). Reported: the peak,
// the wall time, the tokens and the size of the report; the digests of the
// report and the plot data go to the error stream, to compare two builds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "indexes/HolderIndexOperations.h"
#include "indexes/IndexHandler.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "support/file_digest.h"
#include "support/real_text_corpus.h"
#include "support/word_list_settings.h"

namespace {

using namespace qs;

const char* const kFiles[] = {"/text.txt",  "/mw.tokens", "/mw.types",
                              "/mw.stats",  "/mw.markup", "/mw_moving_window.txt",
                              "/mw_moving_window.plotdata"};

struct Folder {
  std::string dir;
  ~Folder() {
    if (dir.empty()) return;
    for (const char* f : kFiles) std::remove((dir + f).c_str());
    rmdir(dir.c_str());
  }
};

struct ChildResult {
  bool ok = false;
  double seconds = 0, peak_mib = 0;
};

// Runs `work` in a child process and measures it.
template <class Work>
ChildResult InChild(Work work) {
  std::fflush(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return {};
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
          static_cast<double>(u.ru_maxrss) / 1024.0};
}

void UseSettings() {
  setenv("SETSTORE_SHM_SUFFIX", ("mwbench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  bench::ApplyEnglishWordListSettings();
  bench::ApplyEveryTypeIndexSettings();
  settings::TMovingWindowSettingsRec ms{};
  GetMovingWindowSettings(&ms);
  ms.value0 = 1000;
  ms.value4 = 100;
  ms.value12 = 2;
  ms.value16 = 10;
  SetMovingWindowSettings(&ms);
}

bool BuildIndex(const std::string& text, const std::string& index) {
  UseSettings();
  T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  TSharedChosenFilesClass texts(false, nullptr, 0);
  texts.ToolAddAFile(rt::Utf8ToUtf16(text));
  int32_t converted = 0;
  return holder.StartAnIndexHandler(rt::Utf8ToUtf16(index), ifom_create) && holder.IndexHandler()->LoadedTheFiles() &&
         holder.MakeWordlist(texts, 0, lt_wordlist_index, converted) &&
         holder.IndexHandler()->ProcessAfterWordHandling(1, {});
}

bool MovingWindow(const std::string& index) {
  UseSettings();
  T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  if (!holder.OpenAnIndexAndLoadWords(rt::Utf8ToUtf16(index)).first) return false;
  return !MakeAndSaveMovingWindow(holder, 1000, 10).TXTFName.empty();
}

int64_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void BM_MovingWindowOfALargeIndex(benchmark::State& state) {
  Folder folder;
  char dir[] = "/tmp/mw_benchXXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  folder.dir = dir;
  const std::string text = folder.dir + "/text.txt", index = folder.dir + "/mw.tokens";
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  if (!InChild([&] { return bench::RealTexts(bytes + (size_t{1} << 20)).WriteOneText(text, bytes); }).ok ||
      !InChild([&] { return BuildIndex(text, index); }).ok) {
    state.SkipWithError("the index could not be built");
    return;
  }
  ChildResult run;
  for (auto _ : state) {
    run = InChild([&] { return MovingWindow(index); });
    if (!run.ok) {
      state.SkipWithError("the moving window was not saved");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  const std::string report = folder.dir + "/mw_moving_window.txt", plot = folder.dir + "/mw_moving_window.plotdata";
  std::fprintf(stderr, "moving window (%lld MiB): report %016llx plot data %016llx\n",
               static_cast<long long>(state.range(0)), static_cast<unsigned long long>(bench::FileDigest(report)),
               static_cast<unsigned long long>(bench::FileDigest(plot)));
  state.counters["text_MB"] = static_cast<double>(FileSize(text)) / 1048576.0;
  state.counters["tokens_file_MB"] = static_cast<double>(FileSize(index)) / 1048576.0;
  state.counters["report_MB"] = static_cast<double>(FileSize(report)) / 1048576.0;
  state.counters["peak_MB"] = run.peak_mib;
  state.counters["seconds"] = run.seconds;
}
BENCHMARK(BM_MovingWindowOfALargeIndex)->Arg(128)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
