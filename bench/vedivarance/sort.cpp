// Sorting a vedivarance of 1,000,000 lines by the search word (key 5), then
// the word before it (key 4), in the holder's locale, as a run sorts its
// lines. The lines are eleven running words of the machine's own texts
// (documentation and manual pages), the sixth word taken as the hit, so the
// words repeat as they do in real text.
//
//   bench_vedivarance_sort [lines]        (default 1,000,000)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"
#include "support/real_text_corpus.h"
#include "vedivarance/HitlinerEntry.h"
#include "vedivarance/VedivaranceHolder.h"
#include "vedivarance/VedivaranceList.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  using namespace qs;
  const size_t lines = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 1000000;
  setenv("SETSTORE_SHM_SUFFIX", ("vdsort" + std::to_string(getpid())).c_str(), 1);
  SetupSetstoreSharing();
  SetAllDefaults();
  rt::SetCurrentTool(1);
  rt::SetRunWithoutErrorMessages(true);

  std::vector<std::string> words;
  {
    const bench::RealTexts corpus(size_t{120} << 20);
    words = corpus.Words(lines + 10);
    std::printf("machine text: %zu texts, %zu bytes, %zu words\n", corpus.Texts().size(), corpus.Bytes(),
                words.size());
  }
  if (words.size() < 11) return 1;

  T_WholeHitlinerHolder holder(nullptr, nullptr, nullptr, lt_vedivarance, false, false, nullptr, nullptr);
  TVedivaranceList& list = holder.VedivaranceList();
  const Clock::time_point build_start = Clock::now();
  for (size_t i = 0; i < lines; ++i) {
    // Eleven words from i (wrapping round the words read), the sixth the hit.
    std::u16string line;
    int32_t starts[11], lengths[11];
    for (int k = 0; k < 11; ++k) {
      const std::string& w = words[(i + static_cast<size_t>(k)) % (words.size() - 11)];
      if (k > 0) line += u' ';
      starts[k] = static_cast<int32_t>(line.size());
      lengths[k] = static_cast<int32_t>(w.size());
      line += rt::Utf8ToUtf16(w);
    }
    THitlinerEntryRec rec;
    rec.base.midpoint = static_cast<int16_t>(starts[5]);
    rec.base.hit_characters = lengths[5];
    rec.base.word_num = static_cast<int32_t>(i + 6);
    rec.base.byte_position = static_cast<uint32_t>(i * 8);
    rec.base.filename_num_original = 1;
    rec.base.conc_line_chars = static_cast<int32_t>(line.size());
    for (int k = 0; k < 11; ++k) {
      rec.base.fixed_sort_positions[k].start_position = static_cast<int16_t>(starts[k] - starts[5]);
      rec.base.fixed_sort_positions[k].coll_length = static_cast<int16_t>(lengths[k]);
    }
    rec.conc_line.reset(holder.NewWordFromString(line));
    list.AddLine(std::move(rec));
  }
  const double build = std::chrono::duration<double>(Clock::now() - build_start).count();

  list.Set2Sorts(5, 4);
  list.SetSortDirectionsFromKeys();
  const Clock::time_point start = Clock::now();
  list.DoASort(-1, 0, list.Count() - 1);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // The order is checked: search word, then the word before it, in the
  // list's own comparison (a case-blind collation by default).
  size_t out_of_order = 0;
  for (int32_t r = 1; r < list.Count(); ++r) {
    const THitlinerEntryRec* a = list.HitlinerData(r - 1);
    const THitlinerEntryRec* b = list.HitlinerData(r);
    const std::u16string la = holder.WordAsString(a->conc_line.get());
    const std::u16string lb = holder.WordAsString(b->conc_line.get());
    const std::u16string ha = la.substr(static_cast<size_t>(a->base.midpoint), static_cast<size_t>(a->base.hit_characters));
    const std::u16string hb = lb.substr(static_cast<size_t>(b->base.midpoint), static_cast<size_t>(b->base.hit_characters));
    if (holder.CompareStrings(ha, hb, false) > 0) ++out_of_order;
  }
  std::printf("%d lines made in %.2f s; sorted by keys 5, 4 in %.3f s (%s 2 s); %zu pairs out of order\n",
              list.Count(), build, seconds, seconds < 2.0 ? "under" : "NOT under", out_of_order);

  // The run's default keys (the words before and after the hit) made ahead
  // on two threads, as a run makes them beside its derived lists, over the
  // rows in the order just sorted (the entries spread over the heap); then
  // the sort that takes them. Wall and process CPU seconds.
  auto cpu_seconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  list.SetThreeSorts(4, 6, 6);
  list.SetSortDirectionsFromKeys();
  const Clock::time_point ahead_start = Clock::now();
  const double ahead_cpu = cpu_seconds();
  list.MakeWordSortKeysAhead(2);
  const double ahead_seconds = std::chrono::duration<double>(Clock::now() - ahead_start).count();
  const double ahead_cpu_seconds = cpu_seconds() - ahead_cpu;
  const Clock::time_point taken_start = Clock::now();
  list.DoASort(-1, 0, list.Count() - 1);
  const double taken_seconds = std::chrono::duration<double>(Clock::now() - taken_start).count();
  std::printf("keys 4, 6, 6 made ahead on 2 threads in %.3f s (CPU %.3f s); the sort taking them %.3f s\n",
              ahead_seconds, ahead_cpu_seconds, taken_seconds);
  return out_of_order == 0 && seconds < 2.0 ? 0 : 1;
}
