// A word list made by the word-list holder over the texts named on the
// command line (one list over all texts, default settings), saved as a
// word-list file and read back. Without arguments it runs three corpora: a
// generated 100 MB English-like corpus of ten texts, and the machine's own
// documentation (support/real_text_corpus.h) as one text of about 200 MB and
// as a folder of 200 texts of about 1 MB each. Printed per corpus: running
// words, types, the first rows, and the MB/s of making, saving, reading and
// of the whole.
//
//   bench_wordlists_holder [text ...]
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "texts/ChosenTextsList.h"
#include "results/StatsList.h"
#include "platform/encodings.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"
#include "wordlists/WholeWordlistHolder.h"
#include "wordlists/WordList.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The position in this table is the word's rank, so "the" at index 0 becomes the most frequent
// word of the generated texts and later entries grow rarer.
const char* const kCommon[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on", "are", "with",
    "as", "I", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by", "word", "but",
    "what", "some", "we", "can", "out", "other", "were", "all", "there", "when", "up", "use", "your", "how",
    "said", "an", "each", "she", "which", "do", "their", "time", "if", "will", "way", "about", "many", "then",
    "them", "write", "would", "like", "so", "these", "her", "long", "make", "thing", "see", "him", "two",
    "has", "look", "more", "day", "could", "go", "come", "did", "number", "sound", "no", "most", "people"};
// WordOfRank uses these as the digits of a base-32 number, so the table must keep exactly 32
// entries, or the fixed 32 there must change with it.
const char* const kSyllables[] = {"ba", "con", "de", "ex", "fo", "gra", "hen", "ing", "ja", "ka", "lo",
                                  "men", "ni", "or", "pre", "qua", "ri", "st", "tion", "un", "ver", "wa",
                                  "xy", "yo", "ze", "ble", "ty", "al", "ous", "ment", "er", "ly"};

// Ranks 0 to 84 give the common words; higher ranks are spelled as base-32 numbers, lowest digit
// first. Rank 85 leaves r = 0 and gives "baba"; rank 117 leaves r = 32 and gives "ba" then "con",
// so "bacon".
std::string WordOfRank(int rank) {
  constexpr int common = sizeof(kCommon) / sizeof(kCommon[0]);
  if (rank < common) return kCommon[rank];
  auto r = static_cast<unsigned>(rank - common);
  std::string w = kSyllables[r % 32];
  r /= 32;
  // The body runs at least once, even with r at 0, so a made-up word has two syllables or more;
  // the highest rank of the corpus, 199999, gets four.
  do {
    w += kSyllables[r % 32];
    r /= 32;
  } while (r > 0);
  return w;
}

// Ten texts of about 10 MB each: Zipf-distributed words in sentences and
// paragraphs.
std::vector<std::string> MakeCorpus(const std::string& dir) {
  constexpr int kVocabulary = 200000;
  constexpr size_t kTextBytes = size_t{10} << 20;
  std::vector<std::string> vocab(kVocabulary);
  for (int i = 0; i < kVocabulary; ++i) vocab[static_cast<size_t>(i)] = WordOfRank(i);
  std::vector<double> cdf(kVocabulary);
  double sum = 0;
  // Each entry holds the running total of the weights 1 / (i + 1)^1.05 up to its rank. Rank 0
  // weighs 1 and rank 1 about 0.48, so the first word is drawn roughly twice as often as the
  // second.
  for (int i = 0; i < kVocabulary; ++i) cdf[static_cast<size_t>(i)] = sum += 1.0 / std::pow(i + 1.0, 1.05);
  // Dividing by the total makes the last entry 1, which matches the 0 to 1 range of the random
  // draws.
  for (double& v : cdf) v /= sum;
  // The fixed seed makes the draws repeat from run to run with the same standard library. One
  // generator serves all ten texts, so they differ from each other.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::string> files;
  for (int t = 0; t < 10; ++t) {
    const std::string path = dir + "/text" + std::to_string(t) + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::string buf;
    size_t written = 0;
    int in_sentence = 0, sentences = 0;
    // The bytes still waiting in buf count too, so a text ends within one word and its separators
    // of 10 MB, not a whole buffer later.
    while (written + buf.size() < kTextBytes) {
      // The first running total not below the draw picks the rank, so a rank's chance is the width
      // of its step in cdf. The search is binary, which matters with 200000 entries.
      const size_t r = static_cast<size_t>(std::lower_bound(cdf.begin(), cdf.end(), u(rng)) - cdf.begin());
      buf += vocab[std::min(r, vocab.size() - 1)];
      // Twelve words make a sentence and six sentences a paragraph, so an empty line comes after
      // every 72 words.
      if (++in_sentence == 12) {
        buf += ". ";
        in_sentence = 0;
        if (++sentences % 6 == 0) buf += "\n\n";
      } else {
        buf += ' ';
      }
      // Flushing at about 1 MB keeps memory small and the number of writes low.
      if (buf.size() > (1 << 20)) {
        written += std::fwrite(buf.data(), 1, buf.size(), f);
        buf.clear();
      }
    }
    // Closes the sentence that the size limit may have cut short.
    buf += ". ";
    std::fwrite(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    files.push_back(path);
  }
  return files;
}

// One run over the files: make, save, read back; printed under label.
bool RunOnce(const char* label, const std::string& dir, const std::vector<std::string>& files) {
  using namespace qs;
  TSharedChosenFilesClass texts(false, nullptr, 0);
  int64_t bytes = 0;
  for (const std::string& f : files) {
    // A text that can't be chosen is reported and skipped; its size stays out of bytes, so the
    // speeds refer only to the texts in the list.
    if (!texts.ToolAddAFile(rt::PathFromUtf8(f))) {
      std::fprintf(stderr, "cannot choose %s\n", f.c_str());
      continue;
    }
    bytes += static_cast<int64_t>(fs::file_size(f));
  }
  if (texts.FileCount() == 0) return false;
  const double mb = static_cast<double>(bytes) / (1 << 20);

  T_WholeWordlistHolder holder(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  int32_t converted = 0;
  const auto t0 = Clock::now();
  const bool made = holder.MakeWordlist(texts, 0, lt_wordlist, converted);
  const auto t1 = Clock::now();
  const std::string lst = dir + "/bench.lst";
  const bool saved = holder.SaveToFile(rt::PathFromUtf8(lst), 0, 0, 0);
  const auto t2 = Clock::now();
  // A second, empty holder takes the file, so the rows counted after reading come from the file
  // and not from the list just made. Its construction falls between t2 and t3 and counts as
  // reading time.
  T_WholeWordlistHolder back(nullptr, nullptr, nullptr, lt_wordlist, false, false, nullptr, nullptr);
  const bool read = back.ReadWholeFromFile(rt::PathFromUtf8(lst), 0).first;
  const auto t3 = Clock::now();
  // The size is asked only after a successful save, since file_size throws when the file does not
  // exist.
  const double lst_mb = saved ? static_cast<double>(fs::file_size(lst)) / (1 << 20) : 0;
  // Removed after t3, so the deletion is in none of the timings; remove does not throw if the file
  // is absent.
  fs::remove(lst);

  std::printf("== %s\n", label);
  std::printf("texts %d, %.1f MB; made %s, saved %s, read back %s\n", texts.FileCount(), mb, made ? "yes" : "no",
              saved ? "yes" : "no", read ? "yes" : "no");
  std::printf("running words %d, types %d (read back: %d rows)\n", holder.WordlistCounts.running_words,
              holder.WordList().Count(), back.WordList().Count());
  for (int32_t r = 0; r < std::min(10, holder.WordList().Count()); ++r) {
    const std::u16string w = holder.WordList().Get(r)->MainWordOnly();
    std::printf("  %-20s %d\n", rt::Utf16ToUtf8(w).c_str(), holder.WordList().Get(r)->MainWordFrequency());
  }
  std::printf("make   %7.2f s  %8.1f MB/s of text\n", Seconds(t0, t1), mb / Seconds(t0, t1));
  std::printf("save   %7.2f s  %8.1f MB/s of list file (%.1f MB)\n", Seconds(t1, t2), lst_mb / Seconds(t1, t2), lst_mb);
  std::printf("read   %7.2f s  %8.1f MB/s of list file\n", Seconds(t2, t3), lst_mb / Seconds(t2, t3));
  std::printf("overall %6.2f s  %8.1f MB/s of text\n", Seconds(t0, t3), mb / Seconds(t0, t3));
  std::fflush(stdout);
  return made && saved && read;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qs;
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char tmp[] = "/tmp/wlholder_benchXXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const std::string dir = tmp;
  // The process id gives benchmarks running at the same time different suffixes. It is put in the
  // environment before the sharing is set up.
  setenv("SETSTORE_SHM_SUFFIX", ("wlbench" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  rt::SetCurrentTool(0);

  bool ok = true;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (!files.empty()) {
    ok = RunOnce("texts named", dir, files);
  } else {
    std::printf("making a corpus of 100 MB in %s ...\n", dir.c_str());
    fs::create_directories(dir + "/generated");
    ok = RunOnce("generated, 10 texts", dir, MakeCorpus(dir + "/generated"));
    // Frees the disk space of the generated texts before the real ones, about 400 MB in two
    // copies, are written.
    fs::remove_all(dir + "/generated");

    // Both real-text corpora are written first, so that the texts read from
    // the machine are not held in memory during the runs.
    constexpr size_t kRealBytes = size_t{200} << 20;
    const std::string one = dir + "/real.txt";
    std::vector<std::string> folder;
    bool one_written = false;
    {
      // Lives only in this block: its destructor releases the texts before either run starts,
      // while the paths in folder and the flag one_written outlive it.
      const bench::RealTexts real;
      std::printf("real text: %zu texts, %.1f MB on this machine, %.1f %% of tokens hold a digit\n",
                  real.Texts().size(), static_cast<double>(real.Bytes()) / (1 << 20), 100 * real.DigitTokenShare());
      one_written = real.WriteOneText(one, kRealBytes);
      fs::create_directories(dir + "/folder");
      folder = real.WriteTextFolder(dir + "/folder", 200, kRealBytes);
    }
    // RunOnce stands before ok in the chain, so an earlier failure does not skip this corpus but
    // still makes the final result false. A corpus that could not be written counts as a failure
    // without being run.
    ok = one_written && RunOnce("real text, one text", dir, {one}) && ok;
    fs::remove(one);
    ok = !folder.empty() && RunOnce("real text, a folder of 200 texts", dir, folder) && ok;
  }
  // Only the temporary folder goes; texts named on the command line are read where they are.
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
