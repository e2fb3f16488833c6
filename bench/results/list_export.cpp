// Exporting a word list of 1,000,000 rows (nine standard columns) as UTF-16
// text, XML, RTF and a workbook. Reports the time of one export each and the
// process's peak resident size afterwards (the workbook keeps every cell in
// memory until it is written).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/encodings.h"
#include "results/StandardHeadings.h"
#include "results/Textoriumholder.h"
#include "setstore7.h"
#include "tests/results/english_holder.h"
#include "wordlists/WordList.h"

namespace {

using namespace qs;


// The odd multiplier scatters the numbers over 32 bits without two of them meeting. Seven base-26
// letters can hold any 32-bit value (26^7 is about 8.0e9, 2^32 about 4.3e9), so every row gets a
// different word, and they are not in alphabetical order.
std::u16string WordOf(uint32_t i) {
  std::u16string w;
  for (uint32_t v = i * 2654435761u; w.size() < 7; v /= 26) w += static_cast<char16_t>(u'a' + v % 26);
  return w;
}

struct Fixture {
  Fixture() {
    static bool mapped = [] {
      const std::string suffix = "bench_export_" + std::to_string(::getpid());
      ::setenv("SETSTORE_SHM_SUFFIX", suffix.c_str(), 1);
      SetupSetstoreSharing();
      return true;
    }();
    (void)mapped;
    list.SetCapacity(kRows);
    // Integer division: row 0 has frequency 100,001 and row 1 has 50,001, while from row 100,000
    // on the quotient is 0 and the frequency is 1.
    for (int i = 0; i < kRows; ++i) list.AddWordRow(WordOf(static_cast<uint32_t>(i)), 1 + 100000 / (1 + i), 1);
    list.SetGridHeadings(StandardGridHeadings(lt_wordlist));
  }
  static constexpr int kRows = 1000000;
  // Must stay declared before list, whose initialiser takes its address.
  test::EnglishHolder holder;
  TQSWordList list{&holder, &MakeEntryOf<TWordlistEntry>, 1, lt_wordlist};
};

// Built on first use, before the timed loop of whichever export runs first, then shared by the
// others. It is never deleted, so no destructor runs at exit.
Fixture& Shared() {
  static Fixture* f = new Fixture;
  return *f;
}

double PeakResidentMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The save method is a template argument, so one body serves all four formats; only the method and
// the file extension differ.
template <bool (TTextoriumholder::*Save)(TQSBaseLemmaMatchCapableList*, const std::u16string&)>
void BM_Export(benchmark::State& state, const char* ext) {
  Fixture& f = Shared();
  const std::string path = "/tmp/qs_bench_export_" + std::to_string(::getpid()) + ext;
  for (auto _ : state) {
    if (!(f.holder.*Save)(&f.list, rt::Utf8ToUtf16(path))) state.SkipWithError("export failed");
  }
  // Outside the timed loop. If the file cannot be opened, the size counter is simply left out.
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file) {
    std::fseek(file, 0, SEEK_END);
    state.counters["file_MiB"] = static_cast<double>(std::ftell(file)) / 1048576.0;
    std::fclose(file);
  }
  std::remove(path.c_str());
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void BM_Text(benchmark::State& s) { BM_Export<&TTextoriumholder::SaveListAsTXT>(s, ".txt"); }
void BM_Xml(benchmark::State& s) { BM_Export<&TTextoriumholder::SaveListAsXML>(s, ".xml"); }
void BM_Rtf(benchmark::State& s) { BM_Export<&TTextoriumholder::SaveListAsRTF>(s, ".rtf"); }
void BM_Workbook(benchmark::State& s) { BM_Export<&TTextoriumholder::SaveListAsExcel>(s, ".xlsx"); }

// The peak resident size never falls, so each figure also includes the exports run before it. The
// workbook comes last, so its memory does not show in the other three.
BENCHMARK(BM_Text)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Xml)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Rtf)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Workbook)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
