// A vedivarance made by the vedivarance holder with default settings over
// the machine's own text (support/real_text_corpus.h):
//   1. a common word (at least 1 % of the running words) in about 100 MB,
//      every hit made a line: MB/s end to end (MakeVedivarance, from the
//      chosen texts to the sorted lines);
//   2. a rare word in about 1 GB (ten texts of 100 MB): MB/s and the peak
//      resident memory over the lines' own bytes.
// Printed: bytes, running words, lines, the word's share of the running
// words, seconds, MB/s, and the memory figures.
//
//   bench_vedivarance_make [common-word [rare-word [megabytes of the first text [search|rare]]]]
// With a megabyte figure only the common word runs; "search" as the fourth
// argument leaves out the lists made after the search (fast minimal
// processing), to time the search and sort alone; "rare" runs only the rare
// word over ten texts of that size (the memory figures).
// Besides wall seconds the process's CPU seconds, and the calling thread's,
// are printed: steadier than wall time when other work shares the machine. The digest covers every
// line's text and record in the sorted order: a change of speed must leave
// it as it was.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "results/ResultNotes.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"
#include "texts/ChosenTextsList.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Resident memory now and at its peak, in KiB (from /proc/self/status).
long StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, k.size(), k) == 0) return std::atol(line.c_str() + k.size());
  return -1;
}

// CPU seconds (user and system) the process has used.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user and system) the calling thread has used: the search
// and the sorts, without the work of helper threads.
double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
  bool ok = false;
  double seconds = 0;
  double cpu_seconds = 0;
  double thread_cpu_seconds = 0;
  int64_t bytes = 0;
  int64_t running_words = 0;
  int32_t lines = 0;
  int64_t line_bytes = 0;
  uint64_t digest = 0;  // of the lines and their records in order
};

Result RunOnce(const std::vector<std::string>& files, const std::u16string& word) {
  using namespace qs;
  Result r;
  TSharedChosenFilesClass texts(false, nullptr, 1);
  for (const std::string& f : files) {
    if (texts.ToolAddAFile(rt::PathFromUtf8(f))) r.bytes += static_cast<int64_t>(fs::file_size(f));
  }
  T_WholeHitlinerHolder holder(nullptr, nullptr, nullptr, lt_vedivarance, false, false, nullptr, nullptr);
  TSearchWordItems sw(0x0409);
  sw.AddedSearchWords(word);
  TVedivaranceRunRec run{.texts = texts, .search_words = sw};
  const Clock::time_point start = Clock::now();
  const double cpu_start = CpuSeconds();
  const double thread_cpu_start = ThreadCpuSeconds();
  r.ok = holder.MakeVedivarance(run);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.cpu_seconds = CpuSeconds() - cpu_start;
  r.thread_cpu_seconds = ThreadCpuSeconds() - thread_cpu_start;
  const auto& times = GlobalProcessTimes();
  std::printf("  search %.2f s; collocates %.2f s, clusters %.2f s, patterns %.2f s, plot %.2f s, timeline %.2f s; "
              "sorting %.2f s\n",
              times[kTimeOfVedivarance] / 1000.0, times[kTimeOfCollocates] / 1000.0, times[kTimeOfClusters] / 1000.0,
              times[kTimeOfPatterns] / 1000.0, times[kTimeOfPlot] / 1000.0, times[kTimeOfTimeline] / 1000.0,
              times[kTimeOfSorting] / 1000.0);
  // What the timed steps leave out: mostly the wait, after the derived
  // lists, for work begun beside them (the sort keys).
  double timed_ms = 0;
  for (int slot : {kTimeOfVedivarance, kTimeOfCollocates, kTimeOfClusters, kTimeOfPatterns, kTimeOfPlot,
                   kTimeOfTimeline, kTimeOfSorting})
    timed_ms += times[static_cast<size_t>(slot)];
  std::printf("  outside the timed steps %.3f s\n", r.seconds - timed_ms / 1000.0);
  r.lines = holder.VedivaranceList().Count();
  r.running_words = holder.fSettings.RunningWordsSearched;
  const size_t unit = holder.Unicode() ? 2 : 1;
  // The digest: FNV-1a over each line's text and record, in the sorted order.
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    for (size_t k = 0; k < n; ++k) digest = (digest ^ static_cast<const uint8_t*>(p)[k]) * 1099511628211ull;
  };
  for (int32_t i = 0; i < r.lines; ++i) {
    const THitlinerEntryRec* rec = holder.VedivaranceList().HitlinerData(i);
    if (!rec) continue;
    const size_t chars = static_cast<size_t>(holder.WordLength(rec->conc_line.get()));
    r.line_bytes += static_cast<int64_t>((chars + 1) * unit);
    mix(rec->conc_line.get(), chars * unit);
    THitlinerEntryRecBase base = rec->base;
    base.textfile_date = 0;  // the bench writes its text anew each time
    mix(&base, sizeof(base));
  }
  r.digest = digest;
  return r;
}

void Print(const char* label, const std::u16string& word, const Result& r) {
  const double mb = static_cast<double>(r.bytes) / 1e6;
  std::printf("%s: \"%s\" %s, %.0f MB, %lld running words, %d lines (%.2f %% of the words), %.2f s, %.0f MB/s; "
              "CPU %.2f s (calling thread %.2f s), %.0f MB per CPU second; digest %016llx\n",
              label, qs::rt::Utf16ToUtf8(word).c_str(), r.ok ? "made" : "FAILED", mb,
              static_cast<long long>(r.running_words), r.lines,
              r.running_words ? 100.0 * r.lines / static_cast<double>(r.running_words) : 0.0, r.seconds,
              r.seconds > 0 ? mb / r.seconds : 0.0, r.cpu_seconds, r.thread_cpu_seconds, r.cpu_seconds > 0 ? mb / r.cpu_seconds : 0.0,
              static_cast<unsigned long long>(r.digest));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qs;
  char tmp[] = "/tmp/vedivarance_benchXXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const std::string dir = tmp;
  setenv("SETSTORE_SHM_SUFFIX", ("vdbench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  rt::SetCurrentTool(1);
  rt::SetRunWithoutErrorMessages(true);
  const std::u16string common = argc > 1 ? rt::Utf8ToUtf16(argv[1]) : u"the";
  const std::u16string rare = argc > 2 ? rt::Utf8ToUtf16(argv[2]) : u"penguin";
  const size_t megabytes = argc > 3 ? static_cast<size_t>(std::atol(argv[3])) : 100;
  const std::string mode = argc > 4 ? argv[4] : "";
  if (mode == "search") SetFastMinimalProcessing(1, 1);
  const bool rare_only = mode == "rare";

  bool ok = true;
  const std::string one = dir + "/one.txt";
  {
    const bench::RealTexts corpus((megabytes + 10) << 20);
    std::printf("machine text: %zu texts, %zu bytes\n", corpus.Texts().size(), corpus.Bytes());
    if (!corpus.WriteOneText(one, megabytes * 1000 * 1000)) return 1;
  }
  if (argc > 3 && !rare_only) {
    RunOnce({one}, common);  // warms the page cache
    const Result r = RunOnce({one}, common);
    Print("one text, common word", common, r);
    fs::remove_all(dir);
    return r.ok ? 0 : 1;
  }
  // The rare word first, while the heap is fresh: ten texts repeating the first.
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) {
    const std::string p = dir + "/big" + std::to_string(i) + ".txt";
    fs::copy_file(one, p, fs::copy_options::overwrite_existing);
    ten.push_back(p);
  }
  // The peak is measured from here (writing 5 to clear_refs resets it).
  std::ofstream("/proc/self/clear_refs") << "5";
  const long rss_before = StatusKiB("VmRSS");
  const Result big = RunOnce(ten, rare);
  const long peak = StatusKiB("VmHWM");
  Print("ten texts, rare word", rare, big);
  std::printf("resident at the start %ld KiB, peak %ld KiB (%.1f MiB over the start); the lines' own bytes %lld\n",
              rss_before, peak, (peak - rss_before) / 1024.0, static_cast<long long>(big.line_bytes));
  ok = ok && big.ok;
  for (const std::string& p : ten) fs::remove(p);
  if (rare_only) {
    fs::remove_all(dir);
    return ok ? 0 : 1;
  }

  RunOnce({one}, common);  // warms the page cache
  const Result r = RunOnce({one}, common);
  Print("one text, common word", common, r);
  ok = ok && r.ok;
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
