// The whole word list (read, count, sort, save) over the machine's own
// documentation (support/real_text_corpus.h), as a folder of 200 texts of
// about 200 MB together and as one text holding the same bytes, with one
// thread and with eight (CORPUS_THREADS), each run in a child process of its own so that its peak
// memory is its own. The word list gets the tag objects the script API gives
// it, so that the default text marker (the automatic end of sentence) and
// the default unwanted tags ("<...>") are run as in every user's run. A
// bare count of the same text (a hash map of ASCII-upper-cased runs of
// letters and digits, in a child process of its own too) gives a yardstick.
//
// Each corpus is run in rounds (the bare count, then each thread count).
// Printed for each run are the seconds, the CPU seconds (of the process and
// of its calling thread, which reads the texts and counts the chunks), the
// instructions (user space, when the kernel lets a process count its own),
// the peak memory, each word list's time over the bare count's, the speed-up
// of each thread count over one, and whether the ".lst" files (notes left
// out: they hold the run's time) are identical. Then come the medians and
// the best times over the rounds, with the ratios and speed-ups taken from
// them: load on the machine only ever adds to a run's time, so the best
// times are the steadiest figures, and the load average is printed beside
// each run.
//
//   bench_wordlists_parallel [MB [threads,threads,...]]   (default 200 1,8)
//   BENCH_CORPUS=one|folder  runs one of the two corpora only
//   BENCH_KEEP_LST=prefix    keeps each list file as prefix-<corpus>-<threads>.lst
//   BENCH_SETTINGS=numbers|tags|stop|lemma  numbers included, tags as
//                            prefixes, a stop list or a lemma list instead of
//                            the defaults (for the identity check)
//   BENCH_DIR=folder         works in that folder (texts of the same names each run)
//   BENCH_ROUNDS=n           rounds of every run (default 5): the medians and the
//                            best times are compared
//   BENCH_TEXTS=n            texts in the folder (default 200)
#include <linux/perf_event.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "lemmatix.h"
#include "setstore7.h"
#include "reader/TagHandler.h"
#include "reader/TagSwapLists.h"
#include "results/ResultNotes.h"
#include "support/real_text_corpus.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Outcome {
  double seconds = -1;
  double cpu = 0;  // user and system seconds of the process, every thread
  double calling_cpu = 0;  // those of the calling thread (it reads and counts)
  int64_t calling_faults = 0;  // minor page faults of the calling thread (fresh memory)
  int64_t faults = 0;          // those of the process, every thread
  double system_cpu = 0;       // the kernel's share of cpu (fresh pages, wake-ups)
  double peak_mb = 0;
  int64_t rows = 0;
  int64_t instructions = -1;  // user space, every thread; -1 not counted
  // The end of the run, in seconds from its start: the rows made, sorted,
  // and the list saved.
  double rows_made = 0, rows_sorted = 0, saved = 0;
};

// Counts the instructions the process runs in user space from now on
// (threads made later included); -1 when the kernel refuses.
int StartInstructionCount() {
  perf_event_attr a{};
  a.type = PERF_TYPE_HARDWARE;
  a.size = sizeof a;
  a.config = PERF_COUNT_HW_INSTRUCTIONS;
  a.exclude_kernel = 1;
  a.exclude_hv = 1;
  a.inherit = 1;
  const long fd = syscall(SYS_perf_event_open, &a, 0, -1, -1, 0);
  return static_cast<int>(fd);
}
int64_t ReadInstructionCount(int fd) {
  if (fd < 0) return -1;
  int64_t v = -1;
  if (read(fd, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) v = -1;
  close(fd);
  return v;
}
double SystemSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
}
double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
int64_t MinorFaults(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return ru.ru_minflt;
}
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return "load average " + a + " " + b + " " + c;
}

// The settings BENCH_SETTINGS names (see the top): numbers included, tags as
// prefixes, or a stop or lemma list of the word-list tool (written beside
// the list file).
void ApplySettings(const std::string& which, const std::string& lst) {
  using namespace qs;
  settings::TTextsett_rec32 ts{};
  GetTextSettings(&ts);
  if (which == "numbers") ts.numbers_included = 1;
  if (which == "tags") ts.tag_treatment = 1;
  SetTextSettings(&ts);
  if (which == "stop" || which == "lemma") {
    const std::string path = lst + "." + which + ".txt";
    std::ofstream(path, std::ios::binary)
        << (which == "stop" ? "THE\nOF\nAND\nTO\nA\nIN\nIS\nFOR\n"
                            : "BE -> IS, ARE, WAS, WERE, BEEN\nHAVE -> HAS, HAD\nFILE -> FILES\n");
    LoadedOne(0, rt::PathFromUtf8(path).c_str(), which == "stop" ? 2 : 0, nullptr, nullptr, nullptr, nullptr, 0x0409,
              0, 0);
    fs::remove(path);
  }
}

// What `run` gives, run in a child process of its own (an empty Outcome
// when the child fails).
template <class Run>
Outcome InChild(Run run) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Outcome o = run();
    if (write(fds[1], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  if (pid < 0 || read(fds[0], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) o = Outcome{};
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return o;
}

// One word list with `threads` threads, in a child process.
Outcome WordListInChild(const std::vector<std::string>& files, const std::string& lst, int threads) {
  return InChild([&] {
    using namespace qs;
    setenv("CORPUS_THREADS", std::to_string(threads).c_str(), 1);
    setenv("SETSTORE_SHM_SUFFIX", ("wlpar" + std::to_string(getpid())).c_str(), 1);
    SetupSetstoreSharing();
    SetAllDefaults();
    const std::string settings = std::getenv("BENCH_SETTINGS") != nullptr ? std::getenv("BENCH_SETTINGS") : "";
    ApplySettings(settings, lst);
    rt::SetCurrentTool(0);
    // The heap the parent freed (the corpus's lists) is still shared with it:
    // writing it would copy every page on first touch, and with several
    // threads each copy stops them all to flush their address caches. A
    // word list in a process of its own starts without that.
    malloc_trim(0);
    Outcome o;
    const int counter = StartInstructionCount();
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const double calling0 = CpuSeconds(RUSAGE_THREAD);
    const int64_t faults0 = MinorFaults(RUSAGE_THREAD);
    const int64_t process_faults0 = MinorFaults(RUSAGE_SELF);
    const double system0 = SystemSeconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    TSharedChosenFilesClass texts(false, nullptr, 0);
    for (const std::string& f : files) texts.ToolAddAFile(rt::PathFromUtf8(f));
    // The tag objects a word list of the script API is given: the text
    // markers (the automatic end of sentence) and the mark-up left out are
    // part of every user's run.
    settings::TTextsett_rec32 text_settings{};
    GetTextSettings(&text_settings);
    const auto lcid = static_cast<uint32_t>(text_settings.lang.lcid);
    TTagsToTranslateList translation(lcid, text_settings.lang.win_codepage);
    TTextTagHandler tags(lcid, text_settings.lang.win_codepage);
    tags.RefreshFromSettings(&translation);
    T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, &tags, &translation);
    holder.Using_Stoplist = settings == "stop";
    holder.Using_Lemmalist = settings == "lemma";
    int32_t converted = 0;
    bool ok = holder.MakeWordlist(texts, 0, lt_wordlist, converted);
    holder.MainNotes().clear();  // they hold the time the run took
    o.rows_made = GlobalProcessTimes()[lt_wordlist] / 1000;
    o.rows_sorted = GlobalProcessTimes()[42] / 1000;
    const double before_save = std::chrono::duration<double>(Clock::now() - t0).count();
    ok = ok && holder.SaveToFile(rt::PathFromUtf8(lst), 0, 0, 0);
    o.seconds = ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1;
    o.saved = o.seconds - before_save;
    o.rows = holder.WordList().Count();
    // Threads have ended (the holder's workers are joined by now).
    o.instructions = ReadInstructionCount(counter);
    o.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    o.calling_cpu = CpuSeconds(RUSAGE_THREAD) - calling0;
    o.calling_faults = MinorFaults(RUSAGE_THREAD) - faults0;
    o.faults = MinorFaults(RUSAGE_SELF) - process_faults0;
    o.system_cpu = SystemSeconds(RUSAGE_SELF) - system0;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    o.peak_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    return o;
  });
}

// The yardstick: every run of ASCII letters and digits, upper-cased, counted
// in a hash map; the seconds it takes over the files.
Outcome BareCount(const std::vector<std::string>& files, size_t* types) {
  const int counter = StartInstructionCount();
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  const auto t0 = Clock::now();
  std::unordered_map<std::string, int64_t> counts;
  std::vector<char> buf(size_t{1} << 20);
  std::string word;
  for (const std::string& f : files) {
    FILE* in = std::fopen(f.c_str(), "rb");
    if (in == nullptr) continue;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
      for (size_t i = 0; i < n; ++i) {
        char c = buf[i];
        const bool lower = c >= 'a' && c <= 'z';
        if (lower || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
          word += lower ? static_cast<char>(c - 32) : c;
        } else if (!word.empty()) {
          ++counts[word];
          word.clear();
        }
      }
    }
    std::fclose(in);
    if (!word.empty()) ++counts[word];
    word.clear();
  }
  *types = counts.size();
  Outcome o;
  o.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  o.instructions = ReadInstructionCount(counter);
  o.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  o.rows = static_cast<int64_t>(counts.size());
  return o;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Giga(int64_t instructions) {
  if (instructions < 0) return "instructions n/a";
  char b[48];
  std::snprintf(b, sizeof b, "%6.2f G instructions", static_cast<double>(instructions) / 1e9);
  return b;
}

double Ratio(int64_t a, int64_t b) { return a > 0 && b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0; }

// The bare count in a child process of its own, as each word list is: its
// heap starts as fresh as theirs, and the parent's stays untouched.
Outcome BareCountInChild(const std::vector<std::string>& files, size_t* types) {
  const Outcome o = InChild([&] {
    malloc_trim(0);
    size_t n = 0;
    Outcome counted = BareCount(files, &n);
    counted.rows = static_cast<int64_t>(n);
    return counted;
  });
  *types = static_cast<size_t>(std::max<int64_t>(o.rows, 0));
  return o;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 == 1 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// Rounds of the bare count and of a word list for each thread count, one
// after the other, so that a spell of load on the machine falls on every
// run of a round alike; the medians over the rounds are compared.
bool Compare(const char* label, const std::vector<std::string>& files, const std::string& dir,
             const std::vector<int>& thread_counts, int rounds) {
  size_t bare_types = 0;
  BareCountInChild(files, &bare_types);  // once to bring the files into the page cache
  double mb = 0;
  for (const std::string& f : files) mb += static_cast<double>(fs::file_size(f)) / (1 << 20);
  std::printf("== %s (%.1f MB)\n", label, mb);
  bool ok = true;
  std::string first_list;
  std::vector<double> bare_seconds;
  std::vector<std::vector<double>> seconds(thread_counts.size()), peaks(thread_counts.size());
  for (int round = 0; round < rounds; ++round) {
    const Outcome bare = BareCountInChild(files, &bare_types);
    ok = ok && bare.seconds > 0;
    bare_seconds.push_back(bare.seconds);
    std::printf("bare hash count %7.2f s  cpu %7.2f s  %s  (%zu types)  [%s]\n", bare.seconds, bare.cpu,
                Giga(bare.instructions).c_str(), bare_types, LoadAverage().c_str());
    std::fflush(stdout);
    Outcome first;
    for (size_t k = 0; k < thread_counts.size(); ++k) {
      const int n = thread_counts[k];
      const std::string lst = dir + "/list" + std::to_string(n) + ".lst";
      const Outcome o = WordListInChild(files, lst, n);
      const std::string bytes = FileBytes(lst);
      // BENCH_KEEP_LST=prefix keeps each list as prefix-<corpus>-<threads>.lst
      // (for comparing the lists of two builds).
      if (const char* keep = std::getenv("BENCH_KEEP_LST"); keep != nullptr && *keep != 0 && round == 0) {
        std::error_code ec;
        fs::copy_file(lst, std::string(keep) + "-" + (files.size() == 1 ? "one" : "folder") + "-" + std::to_string(n) + ".lst",
                      fs::copy_options::overwrite_existing, ec);
      }
      fs::remove(lst);
      if (k == 0) first = o;
      if (round == 0 && k == 0) first_list = bytes;
      // Every list of every round is compared with the first.
      const bool same = !bytes.empty() && bytes == first_list;
      ok = ok && o.seconds >= 0 && same;
      seconds[k].push_back(o.seconds);
      peaks[k].push_back(o.peak_mb);
      std::printf("%2d thread(s)    %7.2f s  cpu %7.2f s  %s  peak %7.1f MB  rows %lld  [%s]\n", n, o.seconds,
                  o.cpu, Giga(o.instructions).c_str(), o.peak_mb, static_cast<long long>(o.rows),
                  LoadAverage().c_str());
      std::printf("                calling thread cpu %.2f s, %lld page faults (process %lld, system cpu %.2f s); time %.2f x bare, cpu %.2f x bare",
                  o.calling_cpu, static_cast<long long>(o.calling_faults), static_cast<long long>(o.faults), o.system_cpu,
                  o.seconds / bare.seconds, o.cpu / bare.cpu);
      if (o.instructions > 0 && bare.instructions > 0)
        std::printf(", instructions %.2f x bare", Ratio(o.instructions, bare.instructions));
      std::printf("; %.1f cpu-ms/MB; rows made at %.2f s, sorted at %.2f s, saved in %.2f s", 1000 * o.cpu / mb,
                  o.rows_made, o.rows_sorted, o.saved);
      if (k > 0)
        std::printf("; speed-up %.2f over %d, peak memory %.2f times, list %s", first.seconds / o.seconds,
                    thread_counts[0], o.peak_mb / first.peak_mb, same ? "identical" : "DIFFERENT");
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  // The medians, and the best times: load on the machine only ever adds
  // to a run's time, so the best of each is the steadiest figure.
  for (const bool best : {false, true}) {
    const auto pick = [best](const std::vector<double>& v) {
      return best ? (v.empty() ? 0 : *std::min_element(v.begin(), v.end())) : Median(v);
    };
    const double bare = pick(bare_seconds);
    std::printf("%s of %d round(s): bare %.2f s", best ? "best" : "median", rounds, bare);
    for (size_t k = 0; k < thread_counts.size(); ++k) {
      const double t = pick(seconds[k]);
      std::printf("; %d thread(s) %.2f s, %.2f x bare", thread_counts[k], t, bare > 0 ? t / bare : 0);
      if (k > 0 && t > 0)
        std::printf(", speed-up %.2f, peak memory %.2f times", pick(seconds[0]) / t, Median(peaks[k]) / Median(peaks[0]));
    }
    std::printf("\n");
  }
  std::printf("list file of %zu bytes\n", first_list.size());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 200;
  std::vector<int> thread_counts;
  if (argc > 2) {
    for (const char* p = argv[2]; *p != 0;) {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      if (end == p) break;
      if (v >= 1 && v <= 64) thread_counts.push_back(static_cast<int>(v));
      p = *end == ',' ? end + 1 : end;
    }
  }
  if (thread_counts.empty()) thread_counts = {1, 8};
  const char* which = std::getenv("BENCH_CORPUS");
  const bool run_one = which == nullptr || std::string(which) != "folder";
  const bool run_folder = which == nullptr || std::string(which) != "one";
  // BENCH_DIR names the (new or emptied) working folder instead of a new
  // temporary one, so that the texts' names, which the list stores, are
  // the same from run to run.
  std::string dir;
  if (const char* fixed = std::getenv("BENCH_DIR"); fixed != nullptr && *fixed != 0) {
    dir = fixed;
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!fs::create_directories(dir, ec)) return 1;
  } else {
    char tmp[] = "/tmp/wlparallel_benchXXXXXX";
    if (mkdtemp(tmp) == nullptr) return 1;
    dir = tmp;
  }
  const std::string one = dir + "/real.txt";
  fs::create_directories(dir + "/folder");
  const char* texts_asked = std::getenv("BENCH_TEXTS");
  const int n_texts = texts_asked != nullptr ? std::clamp(std::atoi(texts_asked), 1, 100000) : 200;
  // The corpus is written by a child process, so that the texts it reads
  // never count in the peak memory of the word lists' processes.
  const pid_t writer = fork();
  if (writer == 0) {
    const bench::RealTexts real;
    std::printf("real text: %zu texts, %.1f MB on this machine, %.1f %% of tokens hold a digit; %u cores\n",
                real.Texts().size(), static_cast<double>(real.Bytes()) / (1 << 20), 100 * real.DigitTokenShare(),
                std::thread::hardware_concurrency());
    std::fflush(stdout);
    // The one text holds the folder's texts joined in path order: the same
    // bytes, so that the two runs differ only in how the bytes are split.
    const std::vector<std::string> texts = real.WriteTextFolder(dir + "/folder", n_texts, mb << 20);
    bool written = !texts.empty();
    if (FILE* out = written ? std::fopen(one.c_str(), "wb") : nullptr; out != nullptr) {
      std::vector<char> buffer(1 << 20);
      for (const std::string& t : texts) {
        FILE* in = std::fopen(t.c_str(), "rb");
        written = written && in != nullptr;
        for (size_t n = 0; written && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
          written = std::fwrite(buffer.data(), 1, n, out) == n;
        if (in != nullptr) std::fclose(in);
      }
      written = std::fclose(out) == 0 && written;
    } else {
      written = false;
    }
    _exit(written ? 0 : 1);
  }
  int status = 1;
  if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fs::remove_all(dir);
    return 1;
  }
  std::vector<std::string> folder;
  for (const auto& e : fs::directory_iterator(dir + "/folder")) folder.push_back(e.path().string());
  std::sort(folder.begin(), folder.end());
  bool ok = !folder.empty();
  const char* repeat = std::getenv("BENCH_ROUNDS");
  const int rounds = repeat != nullptr ? std::clamp(std::atoi(repeat), 1, 50) : 5;
  if (ok && run_one) ok = Compare("one text", {one}, dir, thread_counts, rounds) && ok;
  if (!folder.empty() && run_folder) ok = Compare(("a folder of " + std::to_string(n_texts) + " texts").c_str(), folder, dir, thread_counts, rounds) && ok;
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
