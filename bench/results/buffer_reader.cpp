// Reading and classifying texts with the text buffer reader: a 1 GB plain
// text, reporting how much the peak resident memory grew while it was read
// (bounded by the chunk size: the chunk, its kinds, no more); and a 100 MB
// UTF-8 text (pre-processing on, no tags) through a chunk step that does
// nothing, reported in MB/s.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "results/BufferProcessor.h"
#include "reader/TagHandler.h"
#include "results/Textoriumholder.h"
#include "platform/encodings.h"
#include "platform/process_state.h"
#include "setstore7.h"

namespace {

namespace fs = std::filesystem;


// US English with the Windows Western code page; every other field is zero from the empty braces.
qs::settings::TTextsett_rec32 Settings() {
  qs::settings::TTextsett_rec32 ts{};
  ts.lang.lcid = 0x0409;
  ts.lang.win_codepage = 1252;
  return ts;
}

// Fixes the constructor arguments, so that each benchmark can declare a holder without any.
class Holder : public qs::TTextoriumholder {
 public:
  Holder() : TTextoriumholder(nullptr, nullptr, nullptr, Settings(), false, false, nullptr, nullptr) {}
};

// A chunk step that does nothing but count: the reading is what is measured.
class Reader : public qs::TBufferProcessor {
 public:
  using TBufferProcessor::TBufferProcessor;
  // Adds up the valid characters of each chunk. The result is false when there are no character
  // kinds, so a chunk that was not classified is not reported as a success.
  bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override {
    total_chars += static_cast<uint64_t>(ValidBufferCharacters());
    return Wchar_Kinds() != nullptr;
  }
  // Starts at zero in each Reader, and the benchmarks make a new Reader for each iteration, so the
  // total covers one reading of the text.
  uint64_t total_chars = 0;
};

// Cycles through the word tables until the size is reached, with a line end after every 13th word
// and a space after the others. With utf8 set, words 4, 13, 22, 31 and so on come from kWide,
// which takes each of its four entries in turn.
std::string MakeText(size_t bytes, bool utf8) {
  static const char* const kWords[] = {"the", "reader", "classifies", "every", "character", "of",
                                       "a", "corpus,", "chunk", "by", "chunk.", "Words"};
  // The literal for the third word is split before its "e" because a hex escape takes in every hex
  // digit that follows, and "e" is one.
  static const char* const kWide[] = {"na\xC3\xAFve", "\xC3\xA9t\xC3\xA9", "stra\xC3\x9F" "e",
                                      "\xE4\xB8\xAD\xE6\x96\x87"};
  std::string s;
  s.reserve(bytes + 64);
  size_t k = 0;
  while (s.size() < bytes) {
    s += (utf8 && k % 9 == 4) ? kWide[k % 4] : kWords[k % 12];
    s += (++k % 13 == 0) ? "\r\n" : " ";
  }
  // The loop overshoots by part of a word, so the text is cut to the exact size. The cut may fall
  // inside a word or a multi-byte character.
  s.resize(bytes);
  return s;
}

fs::path WriteText(const std::string& name, size_t bytes, bool utf8) {
  const fs::path p = fs::temp_directory_path() / ("qs_bench_" + std::to_string(::getpid()) + "_" + name);
  // A file of the right size is used again without looking at its contents; one of another size is
  // overwritten.
  if (!fs::exists(p) || fs::file_size(p) != bytes) {
    std::ofstream out(p, std::ios::binary);
    // Written in pieces so that making a 1 GB text never holds it in memory.
    const std::string piece = MakeText(std::min<size_t>(bytes, 16u << 20), utf8);
    // The last piece is shortened to fit: 1 GiB takes 64 pieces of 16 MiB, while 100 MiB takes six
    // and then 4 MiB of a seventh.
    for (size_t done = 0; done < bytes; done += piece.size())
      out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), bytes - done)));
  }
  return p;
}

qs::TChosenFileDetailsFullRec Record(const fs::path& p) {
  qs::TChosenFileDetailsFullRec d;
  d.folder = qs::rt::Utf8ToUtf16(p.parent_path().string());
  d.short_name = qs::rt::Utf8ToUtf16(p.filename().string());
  return d;
}

// The high-water mark of the whole process, which Linux gives in KiB. It never falls, so a
// difference shows only growth beyond the earlier peak.
long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The benchmark library may call a benchmark function several times, so the set-up is guarded to
// run once in the process.
void SetUpBlock() {
  static bool done = false;
  if (done) return;
  const std::string suffix = "bench" + std::to_string(::getpid());
  ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
  SetupSetstoreSharing();
  done = true;
}

void BM_ReadOneGigabyteWithBoundedMemory(benchmark::State& state) {
  SetUpBlock();
  const size_t bytes = size_t{1} << 30;
  const fs::path p = WriteText("plain.txt", bytes, false);
  Holder h;
  h.SetUnicode(false);
  // Taken after the text is written, so the memory used to make it is already in the starting
  // figure and is not counted as growth by the reading.
  const long before = PeakRssKiB();
  for (auto _ : state) {
    Reader r(&h, true, false, false, qs::lt_wordlist, Record(p), nullptr, nullptr, nullptr);
    // The buffer must be set up before reading; if that fails, the || skips the reading.
    if (!r.SetupTheBuffer() || !r.ReadAndProcess(1)) state.SkipWithError("reading failed");
  }
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(PeakRssKiB() - before) / 1024.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024.0;
  // Decimal megabytes over all iterations, which kIsRate divides by the elapsed time. One reading
  // of 1 GiB counts as about 1,074 MB.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  fs::remove(p);
}
// Registered before the UTF-8 benchmark, so in a full run that one's memory cannot raise the peak
// beforehand.
BENCHMARK(BM_ReadOneGigabyteWithBoundedMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadUtf8Text(benchmark::State& state) {
  SetUpBlock();
  // The argument is in MiB: 100 gives 104,857,600 bytes.
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  const fs::path p = WriteText("utf8.txt", bytes, true);
  Holder h;
  qs::TTextTagHandler tags(0x0409, 1252, qs::settings::TIgnore_tag_type{});
  uint64_t letters = 0;
  for (auto _ : state) {
    Reader r(&h, true, false, false, qs::lt_wordlist, Record(p), &tags, nullptr, nullptr);
    if (!r.SetupTheBuffer() || !r.ReadAndProcess(1)) state.SkipWithError("reading failed");
    letters = r.total_chars;
  }
  benchmark::DoNotOptimize(letters);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  fs::remove(p);
}
BENCHMARK(BM_ReadUtf8Text)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
