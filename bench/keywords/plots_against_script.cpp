// A keywords run with key-word plots, whole process, against a small Python
// script that computes the log-likelihood of every study word from the two
// word lists' exported text: both on the same lists, in one run, pinned to
// four cores. The study and reference texts are real text of the machine
// (one file each, given on the command line); their word lists are made
// first with the command-line host (not timed), each saved with its text
// export for the script.
//
//   bench_keywords_plots_against_script CORPUS STUDY_TEXT REFERENCE_TEXT [runs]
// CORPUS is the command-line host (build/bin/corpus). Printed: the lists'
// types, then for each side the median wall seconds and peak memory, and
// the ratio ours / script.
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

// The peer: the key words by log-likelihood from the exported lists (UTF-16,
// tab-separated, a heading row naming the columns).
const char kScript[] = R"PY(import math
import sys


def read(path):
    freq = {}
    with open(path, encoding="utf-16") as f:
        heading = f.readline().rstrip("\r\n").split("\t")
        w, n = heading.index("Word"), heading.index("Freq.")
        for line in f:
            cols = line.rstrip("\r\n").split("\t")
            if len(cols) > n and cols[n].isdigit():
                freq[cols[w]] = int(cols[n])
    return freq


def ll(a, b, c, d):
    e1 = c * (a + b) / (c + d)
    e2 = d * (a + b) / (c + d)
    s = a * math.log(a / e1)
    if b > 0:
        s += b * math.log(b / e2)
    return 2 * s


study, ref = read(sys.argv[1]), read(sys.argv[2])
c, d = sum(study.values()), sum(ref.values())
keys = []
for word, a in study.items():
    b = ref.get(word, 0)
    if a / c > b / d:
        score = ll(a, b, c, d)
        if score >= 23.93:  # p < 0.000001
            keys.append((score, word, a, b))
keys.sort(reverse=True)
for score, word, a, b in keys[:1000]:
    print(f"{word}\t{a}\t{b}\t{score:.2f}")
)PY";

int Types(const fs::path& exported) {
  // Rows of the UTF-16 export: line feeds less the heading.
  std::ifstream in(exported, std::ios::binary);
  int lines = 0;
  char pair[2];
  while (in.read(pair, 2))
    if (pair[0] == '\n' && pair[1] == 0) ++lines;
  return lines - 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s CORPUS STUDY_TEXT REFERENCE_TEXT [runs]\n", argv[0]);
    return 2;
  }
  const std::string corpus = fs::absolute(argv[1]).string();
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  char tmp[] = "/tmp/kwplots_benchXXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const fs::path dir = tmp;
  setenv("CORPUS_THREADS", "4", 1);
  setenv("SETSTORE_SHM_SUFFIX", ("kwplotsbench" + std::to_string(getpid())).c_str(), 1);
  std::ofstream(dir / "ll.py") << kScript;

  const std::string study = (dir / "study").string(), reference = (dir / "reference").string();
  for (const auto& [list, text] : {std::pair{study, fs::absolute(argv[2]).string()}, std::pair{reference, fs::absolute(argv[3]).string()}})
    if (!bench::RunChild({corpus, "wordlist", "-q", "-o", list, "--export", "txt", text}, 4).ok) {
      std::fprintf(stderr, "could not make the word list of %s\n", text.c_str());
      return 1;
    }
  std::printf("study list %d types, reference list %d types\n", Types(study + ".txt"), Types(reference + ".txt"));

  std::vector<bench::ChildRun> ours, peer;
  for (int k = 0; k < runs; ++k) {
    ours.push_back(bench::RunChild(
        {corpus, "keywords", "-q", "-o", (dir / "key").string(), study + ".lst", reference + ".lst"}, 4));
    peer.push_back(bench::RunChild({"python3", (dir / "ll.py").string(), study + ".txt", reference + ".txt"}, 4,
                                   (dir / "script-keys.txt").string()));
  }
  const bench::ChildRun a = bench::MedianRun(ours), b = bench::MedianRun(peer);
  std::printf("keywords with plots: %.2f s, %.0f MiB%s\n", a.seconds, a.peak_mib, a.ok ? "" : " (failed)");
  std::printf("log-likelihood script: %.2f s, %.0f MiB%s\n", b.seconds, b.peak_mib, b.ok ? "" : " (failed)");
  if (a.ok && b.ok) std::printf("ours / script: %.2f\n", a.seconds / b.seconds);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return a.ok && b.ok ? 0 : 1;
}
