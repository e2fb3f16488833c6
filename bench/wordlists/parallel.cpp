// The whole word list (read, count, sort, save) over the machine's own
// documentation (support/real_text_corpus.h), as one text of about 200 MB
// and as a folder of 200 texts, with one thread and with eight
// (CORPUS_THREADS), each run in a child process of its own so that its peak
// memory is its own. In the same run a bare count of the same text (a hash
// map of ASCII-upper-cased runs of letters and digits) gives a yardstick:
// printed are the seconds, the peak memory, the speed-up of eight threads
// over one, each word list's time over the bare count's, and whether the two
// ".lst" files (notes left out: they hold the run's time) are identical.
//
//   bench_wordlists_parallel [MB]     (default 200)
#include <sys/resource.h>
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
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"
#include "texts/ChosenTextsList.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Outcome {
  double seconds = -1;
  double peak_mb = 0;
  int64_t rows = 0;
};

// One word list with `threads` threads, in a child process.
Outcome WordListInChild(const std::vector<std::string>& files, const std::string& lst, int threads) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    using namespace qs;
    close(fds[0]);
    setenv("CORPUS_THREADS", std::to_string(threads).c_str(), 1);
    setenv("SETSTORE_SHM_SUFFIX", ("wlpar" + std::to_string(getpid())).c_str(), 1);
    SetupSetstoreSharing();
    SetAllDefaults();
    rt::SetCurrentTool(0);
    Outcome o;
    const auto t0 = Clock::now();
    TSharedChosenFilesClass texts(false, nullptr, 0);
    for (const std::string& f : files) texts.ToolAddAFile(rt::PathFromUtf8(f));
    T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
    int32_t converted = 0;
    bool ok = holder.MakeWordlist(texts, 0, lt_wordlist, converted);
    holder.MainNotes().clear();  // they hold the time the run took
    ok = ok && holder.SaveToFile(rt::PathFromUtf8(lst), 0, 0, 0);
    o.seconds = ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1;
    o.rows = holder.WordList().Count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    o.peak_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;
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

// The yardstick: every run of ASCII letters and digits, upper-cased, counted
// in a hash map; the seconds it takes over the files.
double BareCount(const std::vector<std::string>& files, size_t* types) {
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
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Compare(const char* label, const std::vector<std::string>& files, const std::string& dir) {
  size_t bare_types = 0;
  BareCount(files, &bare_types);  // once to bring the files into the page cache
  const double bare = BareCount(files, &bare_types);
  const Outcome one = WordListInChild(files, dir + "/one.lst", 1);
  const Outcome eight = WordListInChild(files, dir + "/eight.lst", 8);
  const std::string a = FileBytes(dir + "/one.lst"), b = FileBytes(dir + "/eight.lst");
  std::printf("== %s\n", label);
  std::printf("bare hash count   %7.2f s  (%zu types)\n", bare, bare_types);
  std::printf("1 thread          %7.2f s  peak %7.1f MB  rows %lld  %.2f x the bare count\n", one.seconds,
              one.peak_mb, static_cast<long long>(one.rows), one.seconds / bare);
  std::printf("8 threads         %7.2f s  peak %7.1f MB  rows %lld  %.2f x the bare count\n", eight.seconds,
              eight.peak_mb, static_cast<long long>(eight.rows), eight.seconds / bare);
  std::printf("speed-up %.2f, peak memory %.2f times; list files of %zu bytes, %s\n", one.seconds / eight.seconds,
              eight.peak_mb / one.peak_mb, a.size(), a == b && !a.empty() ? "identical" : "DIFFERENT");
  std::fflush(stdout);
  fs::remove(dir + "/one.lst");
  fs::remove(dir + "/eight.lst");
  return one.seconds >= 0 && eight.seconds >= 0 && a == b;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 200;
  char tmp[] = "/tmp/wlparallel_benchXXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const std::string dir = tmp;
  const std::string one = dir + "/real.txt";
  fs::create_directories(dir + "/folder");
  // The corpus is written by a child process, so that the texts it reads
  // never count in the peak memory of the word lists' processes.
  const pid_t writer = fork();
  if (writer == 0) {
    const bench::RealTexts real;
    std::printf("real text: %zu texts, %.1f MB on this machine, %.1f %% of tokens hold a digit; %u cores\n",
                real.Texts().size(), static_cast<double>(real.Bytes()) / (1 << 20), 100 * real.DigitTokenShare(),
                std::thread::hardware_concurrency());
    std::fflush(stdout);
    const bool written = real.WriteOneText(one, mb << 20) && !real.WriteTextFolder(dir + "/folder", 200, mb << 20).empty();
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
  if (ok) ok = Compare("one text", {one}, dir) && ok;
  if (!folder.empty()) ok = Compare("a folder of 200 texts", folder, dir) && ok;
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
