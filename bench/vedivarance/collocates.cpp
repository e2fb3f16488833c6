// Collocates of a vedivarance of 1,000,000 lines of 1,000 characters,
// horizons 5/5, minimum frequency 1: the lines are running words of the
// machine's own texts (documentation and manual pages), the word nearest
// the middle of each line taken as the hit, so the words repeat as they do
// in real text. Target: 250,000 lines a second or more on one core, judged
// by the process's CPU time (the lines' words are taken on worker threads
// as well; the calling thread's CPU time and the wall time are printed too:
// on a busy machine the wall time also counts the time other processes held
// the cores). A digest of every row is printed, to compare two builds.
//
//   bench_vedivarance_collocates [lines]        (default 1,000,000)
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"
#include "vedivarance/Collocates.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kLineUnits = 1000;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qs;
  const size_t lines = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 1000000;
  setenv("SETSTORE_SHM_SUFFIX", ("vdcoll" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  rt::SetCurrentTool(1);
  rt::SetRunWithoutErrorMessages(true);
  SetConcSaveRecCollocatesStopAt(0);
  SetConcSaveRecCollocMinFreq(1);
  SetConcSaveRecCollocMinLength(1);

  std::vector<std::u16string> words;
  {
    const bench::RealTexts corpus(size_t{40} << 20);
    for (const std::string& w : corpus.Words(2000000)) words.emplace_back(w.begin(), w.end());
    std::printf("machine text: %zu texts, %zu bytes, %zu words\n", corpus.Texts().size(), corpus.Bytes(),
                words.size());
  }
  if (words.size() < 1000) return 1;

  T_WholeHitlinerHolder holder(nullptr, nullptr, nullptr, lt_vedivarance, false, false, nullptr, nullptr);
  holder.fSettings.CollocHorizons[0] = 5;
  holder.fSettings.CollocHorizons[1] = 5;
  holder.fSettings.CollocMinFreq = 1;
  holder.fSettings.CollocMinLength = 1;
  holder.fSettings.CollocMinTexts = 0;
  TVedivaranceList& list = holder.VedivaranceList();
  const Clock::time_point build_start = Clock::now();
  std::vector<int32_t> starts, lengths;
  for (size_t i = 0; i < lines; ++i) {
    // Running words from a place that moves on with i, cut at 1,000 units.
    std::u16string line;
    line.reserve(kLineUnits + 32);
    starts.clear();
    lengths.clear();
    for (size_t k = (i * 13) % (words.size() - 400); line.size() < kLineUnits; ++k) {
      if (!line.empty()) line += u' ';
      starts.push_back(static_cast<int32_t>(line.size()));
      lengths.push_back(static_cast<int32_t>(words[k].size()));
      line += words[k];
    }
    line.resize(kLineUnits);
    size_t hit = 0;
    while (hit + 1 < starts.size() && starts[hit + 1] <= static_cast<int32_t>(kLineUnits / 2)) ++hit;
    if (hit < 5 || hit + 6 >= starts.size()) continue;
    THitlinerEntryRec rec;
    rec.base.midpoint = static_cast<int16_t>(starts[hit]);
    rec.base.hit_characters = lengths[hit];
    rec.base.word_num = static_cast<int32_t>(i + 6);
    rec.base.byte_position = static_cast<uint32_t>(i * 8);
    rec.base.filename_num_original = static_cast<int32_t>(1 + i / 1000);  // 1,000 texts
    rec.base.conc_line_chars = static_cast<int32_t>(line.size());
    for (int k = 0; k < 11; ++k) {
      const size_t w = hit - 5 + static_cast<size_t>(k);
      rec.base.fixed_sort_positions[k].start_position = static_cast<int16_t>(starts[w] - starts[hit]);
      rec.base.fixed_sort_positions[k].coll_length = static_cast<int16_t>(lengths[w]);
    }
    rec.conc_line.reset(holder.NewWordFromString(line));
    list.AddLine(std::move(rec));
  }
  const double build = std::chrono::duration<double>(Clock::now() - build_start).count();

  const Clock::time_point start = Clock::now();
  const double cpu_start = ThreadCpuSeconds();
  const double process_start = ProcessCpuSeconds();
  const bool made = ComputeCollocateList(holder);
  const double thread_cpu = ThreadCpuSeconds() - cpu_start;
  const double cpu = ProcessCpuSeconds() - process_start;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  TCollocateList& colls = CollocateListOf(holder);
  int64_t counted = 0;
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](uint64_t v) { digest = (digest ^ v) * 1099511628211ull; };
  for (int32_t r = 0; r < colls.Count(); ++r) {
    const TCollocateEntryRec32 d = colls.CollocateData(r);
    counted += d.total;
    for (const std::u16string* t : {&d.wd, &d.prefix_or_tag, &d.search_w})
      for (char16_t c : *t) mix(c);
    for (int32_t f : d.freqs) mix(static_cast<uint32_t>(f));
    mix(static_cast<uint64_t>(d.n_texts) << 32 | static_cast<uint32_t>(d.sw_number));
  }
  const double rate = cpu > 0 ? list.Count() / cpu : 0;
  std::printf("%d lines of %zu units made in %.2f s; collocates 5/5 in %.3f s CPU (calling thread %.3f s, "
              "%.3f s wall): %.0f lines/s (%s 250,000); %d rows, %lld words counted, top row \"%s\" %d; digest %016llx\n",
              list.Count(), kLineUnits, build, cpu, thread_cpu, seconds, rate, rate >= 250000 ? "at or above" : "BELOW",
              colls.Count(),
              static_cast<long long>(counted), colls.Count() ? rt::Utf16ToUtf8(colls.CollocateData(0).wd).c_str() : "",
              colls.Count() ? colls.CollocateData(0).total : 0, static_cast<unsigned long long>(digest));
  return made && rate >= 250000 ? 0 : 1;
}
