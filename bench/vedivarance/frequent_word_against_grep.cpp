// A vedivarance of a frequent word over one large file of real text (every
// line made, sorted and counted into the derived lists; none printed), whole
// process, against a grep-like hit counter (ripgrep counting the word's
// matches, else GNU grep), both pinned to four cores, in one run. The file
// is the caller's (real English text of the machine: licences, package
// change logs, manual pages); memory is the peak resident set of each.
//
//   bench_vedivarance_frequent_word_against_grep CORPUS TEXT [word [runs]]
// CORPUS is the command-line host (build/bin/corpus); word defaults to "the".
// Printed: MB of text, then for each side the median wall seconds, MB/s and
// peak memory, the hits each counted, and the ratio ours / peer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  for (size_t start = 0; start <= p.size();) {
    const size_t colon = std::min(p.find(':', start), p.size());
    if (fs::exists(fs::path(p.substr(start, colon - start)) / program)) return true;
    start = colon + 1;
  }
  return false;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CORPUS TEXT [word [runs]]\n", argv[0]);
    return 2;
  }
  const std::string corpus = fs::absolute(argv[1]).string();
  const std::string text = fs::absolute(argv[2]).string();
  const std::string word = argc > 3 ? argv[3] : "the";
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  char tmp[] = "/tmp/frequent_word_benchXXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const fs::path dir = tmp;
  setenv("CORPUS_THREADS", "4", 1);
  setenv("SETSTORE_SHM_SUFFIX", ("frequentbench" + std::to_string(getpid())).c_str(), 1);
  const double mb = static_cast<double>(fs::file_size(text)) / 1e6;

  const bool rg = OnPath("rg");
  const std::vector<std::string> peer_argv =
      rg ? std::vector<std::string>{"rg", "--count-matches", "-i", "-w", word, text}
         : std::vector<std::string>{"sh", "-c", "grep -o -w -i -- \"$0\" \"$1\" | wc -l", word, text};
  const fs::path peer_out = dir / "peer.txt";
  std::vector<bench::ChildRun> ours, peer;
  for (int k = 0; k < runs; ++k) {
    ours.push_back(
        bench::RunChild({corpus, "vedivarance", "-q", "-w", word, "--top", "0", text}, 4));
    peer.push_back(bench::RunChild(peer_argv, 4, peer_out.string()));
  }
  const bench::ChildRun a = bench::MedianRun(ours), b = bench::MedianRun(peer);
  std::printf("%.0f MB of text, the word \"%s\"\n", mb, word.c_str());
  std::printf("vedivarance: %.2f s, %.0f MB/s, %.0f MiB%s\n", a.seconds, mb / a.seconds, a.peak_mib,
              a.ok ? "" : " (failed)");
  std::printf("%s: %.2f s, %.0f MB/s, %.0f MiB, %s hits%s\n", rg ? "ripgrep" : "grep", b.seconds, mb / b.seconds,
              b.peak_mib, FirstLine(peer_out).c_str(), b.ok ? "" : " (failed)");
  if (a.ok && b.ok) std::printf("ours / peer: %.2f\n", a.seconds / b.seconds);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return a.ok && b.ok ? 0 : 1;
}
